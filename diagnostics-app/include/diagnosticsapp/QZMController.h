#pragma once
// The card program's application controller: the framework's start-up and tick
// (every 20 ms once started), the operation manager, the device manager with
// the two filtered wrapper lists, the device icons, the device filter settings
// and the stored language. One exists while the program runs (get()).
//
// Construction runs the framework start-up (a fatal failure there ends the
// process with exit code 1); start() must follow. start() throws OEM::OEMError
// when the definition lacks what it needs. UI thread only.
#include <functional>
#include <memory>
#include <string>

#include <wx/bitmap.h>

#include "diagnosticsapp/QZMDeviceIcons.h"
#include "diagnosticsapp/QZMDeviceLists.h"
#include "diagnosticsops/DeviceFileCheck.h"
#include "diagnosticsops/OperationManager.h"
#include "gui/GUIController.h"
#include "gui/ShutdownWatch.h"

namespace Devices {
class DeviceManager;
}

class QZMController : public Application::GUIController, public QZMDeviceFinder {
public:
    using DeviceManagerFactory = std::function<std::unique_ptr<Devices::DeviceManager>()>;

    // `makeDeviceManager` empty: the machine's device manager.
    explicit QZMController(std::string oemFileName = "QZM.OEM", std::string debugBasePath = std::string(),
                           DeviceManagerFactory makeDeviceManager = nullptr);
    ~QZMController() override;

    static QZMController* get() { return s_controller; }

    // Search folders, the framework start, the device manager, the icon rules
    // of "UI/Config/DeviceList/Icons", the stored language, the 20 ms tick.
    void start() override;
    // Also stores the language now in force as "Language".
    void notifyTranslationChanged() override;
    // The framework tick, then the operation manager's while a worker exists.
    void onTimer() override;

    // Rescans and rebuilds the wrapper lists. Refused (false) while a run uses them.
    bool refreshDeviceList();
    bool isDeviceIncluded(const Devices::Device& device) const;

    // QZMDeviceFinder: the listed devices, then those the options hide.
    QZMPhysicalDevice* findPhysicalDevice(const std::string& identifier) override;
    QZMLogicalDevice* findLogicalDevice(const std::string& identifier) override;
    QZMDeviceWrapper* findDevice(const std::string& identifier) const { return m_devices.findDevice(identifier); }
    const QZMDeviceLists& getDevices() const { return m_devices; }
    int getDeviceCount() const { return m_devices.getDeviceCount(); }
    QZMDeviceWrapper* getDevice(int index) const { return m_devices.getDevice(index); }

    std::string getDeviceImageKey(const QZMDevice& device);
    wxBitmap getDeviceImage(const QZMDevice& device);

    // "ShowPhysicalDevices" / "ShowLogicalDevices": the user's value, else the
    // definition's default, else shown.
    bool getShowPhysicalDevices() const;
    bool getShowLogicalDevices() const;
    // Store 1 or 0 and notify onDevicesChanged, only when the value changes.
    void setShowPhysicalDevices(bool show);
    void setShowLogicalDevices(bool show);
    void notifyDevicesChanged();

    void addSearchFolder(const std::string& folder);
    // The modal message window over `parent`; the pressed button's flag.
    int showMessageWindow(const wxString& message, const wxString& caption, int flags, wxWindow* parent);

    OperationManager& getOperationManager() { return m_operations; }
    Devices::DeviceManager* getDeviceManager() const { return m_deviceManager.get(); }

    // The program's own files (settings, debug log, report and its pictures)
    // are never written on a card of this run (cardsOfRun, each with its
    // volumes, as isPathOnDevice tells; a place whose storage cannot be told
    // counts as on one): whether a file at `path` would lie there.
    bool isOnCardOfRun(const std::string& path);
    // The same, told apart: onDevice where the walk shows the path on one of
    // them, untold where only a place it cannot see through may put it there.
    PathPlace placeOnCardsOfRun(const std::string& path);
    // Whether the settings file lies there: they stay in memory at the end.
    bool areSettingsOnCardOfRun();
    // Whether the debug log is on but not written, its file lying on a card
    // of this run (it is written anew, with the whole run's log, once no
    // operation on that card is listed).
    bool isDebugLogHeld() const;

protected:
    // No while the file lies on a card of this run; asked again whenever an
    // operation is added or removed.
    bool mayWriteDebugLog(const std::string& path) override;

private:
    // Applies the debug log again as operations come and go.
    class RunWatch : public OperationManagerEventHandler {
    public:
        explicit RunWatch(QZMController& controller) : m_controller(controller) {}
        void onOperationAdded(const std::string&) override { m_controller.applyDebugLog(); }
        void onOperationRemoved(const std::string&) override { m_controller.applyDebugLog(); }
        void onOperationProgress(const std::string&) override {}
        bool onOperationCompleted(const std::string&) override { return true; }
        bool onOperationStarted(const std::string&) override { return true; }
        void onAllOperationsCompleted() override {}

    private:
        QZMController& m_controller;
    };

    void setShow(const char* key, bool show, bool current);

    static QZMController* s_controller;

    // Declared first: destroyed after the wrappers and the device manager.
    OperationManager m_operations;
    DeviceManagerFactory m_makeDeviceManager;
    std::unique_ptr<Devices::DeviceManager> m_deviceManager;
    QZMDeviceLists m_devices;
    std::unique_ptr<QZMIcons::DeviceIcons> m_icons;
    std::unique_ptr<Application::ShutdownWatch> m_shutdownWatch;
    RunWatch m_runWatch{*this};
};
