/*
 * Joins the device lists, the operations, the settings and the icons behind one controller. start
 * sets up the search folders, the device manager, the icons and the saved language, and after that
 * timer ticks drive the operations. Operations may run in a worker that uses the device wrappers,
 * so refreshing is refused meanwhile and the destructor ends the run before it frees them. Paths
 * for settings, recent files and the debug log are checked against the cards of the current run.
 */
#include "diagnosticsapp/QZMController.h"

#include <wx/app.h>
#include <wx/window.h>

#include "devices/DeviceManager.h"
#include "diagnosticsapp/ChooserStoreCheck.h"
#include "diagnosticsapp/DeviceFilter.h"
#include "diagnosticsapp/QZMControllerEventHandler.h"
#include "diagnosticsapp/RecentFilesHold.h"
#include "framework/ConfigNode.h"
#include "framework/ConfigValue.h"
#include "framework/Group.h"
#include "framework/LogEntry.h"
#include "gui/ShutdownWatch.h"
#include "framework/TranslationManager.h"
#include "uiwindows/ShowMessage.h"

QZMController* QZMController::s_controller = nullptr;

QZMController::QZMController(std::string oemFileName, std::string debugBasePath,
                             DeviceManagerFactory makeDeviceManager)
    : GUIController(std::move(oemFileName), std::move(debugBasePath)),
      m_operations(*this),
      m_makeDeviceManager(std::move(makeDeviceManager)) {
    s_controller = this;
    m_shutdownWatch = std::make_unique<Application::ShutdownWatch>([] {
        // A logout: a forced close of the main window cancels a run and waits
        // for it; the settings are saved as at any normal end. The watch runs
        // while a message box is open too.
        if (wxWindow* main = wxTheApp != nullptr ? wxTheApp->GetTopWindow() : nullptr) main->Close(true);
    });
}

QZMController::~QZMController() {
    // A running worker uses the wrappers: it ends before they go.
    m_operations.cancel();
    // Removed after the cancel, so the watch is still registered while the run ends.
    m_operations.removeEventHandler(&m_runWatch);
    // Judged while the cards are still known; the settings are written after.
    if (areSettingsOnCardOfRun()) holdConfiguration(true);
    // The wrappers in m_devices refer to device objects obtained from the manager, so the manager
    // is released after them.
    m_icons.reset();
    m_devices.clear();
    m_deviceManager.reset();
    // Another controller may have registered itself since; its entry is then left alone.
    if (s_controller == this) s_controller = nullptr;
}

void QZMController::start() {
    // The folders are added ahead of the base class's start, so that they are in place while it
    // runs.
    addSearchFolder(getApplicationResourcePath());
    addSearchFolder(getApplicationExecutablePath());
    addSearchFolder(getApplicationRootPath());
    GUIController::start();
    // A factory passed to the constructor replaces the platform's device manager.
    m_deviceManager = m_makeDeviceManager ? m_makeDeviceManager() : Devices::DeviceManager::create();
    // Built aside and moved in once complete: build throws on an invalid pattern, and m_icons then
    // stays null, which the image getters allow for.
    auto icons = std::make_unique<QZMIcons::DeviceIcons>();
    icons->build(getOEMRoot().getGroup("UI/Config/DeviceList/Icons"));
    m_icons = std::move(icons);
    if (getConfiguration() != nullptr && getConfiguration()->hasValue("Language") && hasTranslationManager())
        getTranslationManager()->selectLanguage(getConfiguration()->getValue("Language").getString());
    setTimerInterval(20);
    m_operations.addEventHandler(&m_runWatch);
    // The callback looks up the current controller instead of capturing this, so it can still be
    // called after this one is destroyed; it then answers true.
    holdRecentFiles([](const std::string& path) {
        QZMController* controller = QZMController::get();
        return controller == nullptr || !controller->isOnCardOfRun(path);
    });
}

void QZMController::notifyTranslationChanged() {
    GUIController::notifyTranslationChanged();
    // Stored under the same key that start reads, so the choice comes back at the next run.
    if (getConfiguration() != nullptr && hasTranslationManager())
        getConfiguration()->getValue("Language").setString(getTranslationManager()->getCurrentLanguageID());
}

void QZMController::onTimer() {
    GUIController::onTimer();
    m_operations.update();
}

bool QZMController::refreshDeviceList() {
    // A refresh replaces the device objects behind the wrappers, which a running worker may be
    // using. False means that the lists are unchanged.
    if (!m_deviceManager || m_operations.hasWorker()) return false;
    // A card hidden by the options is still there for the operations queued on it.
    m_devices.refresh(
        *m_deviceManager, [this](const Devices::Device& device) { return isDeviceIncluded(device); },
        [this](const Devices::Device& device) {
            // Both switches are passed as true, so this filter ignores the options. Devices that
            // it accepts and the first filter rejects go to the hidden lists.
            return QZMDevices::isDeviceIncluded(device, getOEMRoot(), true, true);
        });
    return true;
}

bool QZMController::isDeviceIncluded(const Devices::Device& device) const {
    return QZMDevices::isDeviceIncluded(device, getOEMRoot(), getShowPhysicalDevices(), getShowLogicalDevices());
}

QZMPhysicalDevice* QZMController::findPhysicalDevice(const std::string& identifier) {
    QZMPhysicalDevice* listed = m_devices.findPhysicalDevice(identifier);
    // The hidden list is the fallback, so an operation still finds its device after the options
    // have hidden it.
    return listed != nullptr ? listed : m_devices.findHiddenPhysicalDevice(identifier);
}

QZMLogicalDevice* QZMController::findLogicalDevice(const std::string& identifier) {
    QZMLogicalDevice* listed = m_devices.findLogicalDevice(identifier);
    return listed != nullptr ? listed : m_devices.findHiddenLogicalDevice(identifier);
}

std::string QZMController::getDeviceImageKey(const QZMDevice& device) {
    return m_icons ? m_icons->getImageKey(device) : std::string();
}

wxBitmap QZMController::getDeviceImage(const QZMDevice& device) {
    return m_icons ? m_icons->getImage(device) : wxNullBitmap;
}

bool QZMController::getShowPhysicalDevices() const {
    // Shown unless the configuration says otherwise, as the default is 1.
    return getConfigInt("ShowPhysicalDevices", 1) != 0;
}

bool QZMController::getShowLogicalDevices() const {
    return getConfigInt("ShowLogicalDevices", 1) != 0;
}

void QZMController::setShowPhysicalDevices(bool show) {
    setShow("ShowPhysicalDevices", show, getShowPhysicalDevices());
}

void QZMController::setShowLogicalDevices(bool show) {
    setShow("ShowLogicalDevices", show, getShowLogicalDevices());
}

void QZMController::setShow(const char* key, bool show, bool current) {
    // An unchanged value is neither written nor announced, so listeners don't rebuild for nothing.
    // A change is announced even when there is no configuration to store it in.
    if (show == current) return;
    if (getConfiguration() != nullptr) getConfiguration()->getValue(key).setInt(show ? 1 : 0);
    notifyDevicesChanged();
}

void QZMController::notifyDevicesChanged() {
    notifyEach([](Application::ControllerEventHandler& handler) {
        // Handlers are registered by their base type; those that don't implement
        // QZMControllerEventHandler are passed over.
        if (auto* listener = dynamic_cast<QZMControllerEventHandler*>(&handler)) listener->onDevicesChanged();
    });
}

void QZMController::addSearchFolder(const std::string& folder) {
    if (!folder.empty()) addSearchPath(folder);
}

int QZMController::showMessageWindow(const wxString& message, const wxString& caption, int flags,
                                     wxWindow* parent) {
    return UIWindows::showMessageWindow(parent, message, caption, flags);
}

bool QZMController::isOnCardOfRun(const std::string& path) {
    // PathPlace::untold counts as being on a card, so a path that can't be placed is treated with
    // the same caution.
    return placeOnCardsOfRun(path) != PathPlace::elsewhere;
}

PathPlace QZMController::placeOnCardsOfRun(const std::string& path) {
    PathPlace found = PathPlace::elsewhere;
    if (path.empty()) return found;
    for (const QZMDevice* card : cardsOfRun(m_operations, *this)) {
        const PathPlace place = placeOfPath(path, *card);
        // One card that holds the path settles the answer. An undecided card is remembered while
        // the search goes on: elsewhere, untold, elsewhere gives untold, but a later onDevice
        // still wins.
        if (place == PathPlace::onDevice) return place;
        if (place == PathPlace::untold) found = place;
    }
    return found;
}

bool QZMController::areSettingsOnCardOfRun() {
    const std::string location = getConfigurationLocation();
    // Used by the destructor to decide whether the settings file may be written at the end.
    return hasConfiguration() && isOnCardOfRun(location);
}

bool QZMController::isDebugLogHeld() const {
    // Held means that the log is switched on and has a file name, yet no sink is open for it.
    return hasConfiguration() && isDebugLogEnabled() && !getDebugLogFile().empty() && getDebugLogSink() == nullptr;
}

bool QZMController::mayWriteDebugLog(const std::string& path) {
    if (!isOnCardOfRun(path)) return true;
    KX_LOG(Log::llInfo) << "The debug log " << path << " lies on a card of this run: not written there";
    return false;
}
