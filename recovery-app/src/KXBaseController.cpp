/*
 * Holds the part of the application that outlives a single window: engine, OEM settings, scan
 * result, brands and the user's choices. start creates the engine, the scan result and the device
 * icons, so it has to run before they are used. onTimer then polls the scan and save threads and
 * hands image data to the caches. The choices live in the configuration; their setters store the
 * new value first and then call a change method such as onBrandChanged.
 */
#include "recovery-app/KXBaseController.h"

#include <algorithm>

#include "engine/Kestrix.h"
#include "fileinf/FileTypes.h"
#include "framework/ConfigNode.h"
#include "framework/ConfigValue.h"
#include "framework/FileSystem.h"
#include "framework/Group.h"
#include "framework/LogEntry.h"
#include "framework/TextUtils.h"
#include "framework/TimeUtils.h"
#include "framework/TranslationManager.h"
#include "framework/Utf.h"
#include "imaging/ImageCache.h"
#include "imaging/ImageLoader.h"
#include "platform/UserFolders.h"
#include "recovery-app/BrandDefinition.h"
#include "recovery-app/DeviceIcons.h"
#include "recovery-app/DeviceProperties.h"
#include "recovery-app/BitmapLoader.h"
#include "recovery-app/SaveThread.h"
#include "recovery-app/ScanResult.h"
#include "recovery-app/ScanThread.h"
#include "recovery-app/WorkDirectories.h"

namespace KXApp {

// Only one controller may live at a time: the constructor overwrites this pointer and the
// destructor clears it.
KXBaseController* KXBaseController::s_baseController = nullptr;

namespace {

// An OEM value's 32-bit integer; -1 for a value of another type. A missing
// value throws OEM::OEMError.
int32_t oemInt(const Group& oem, const std::string& path) {
    return oem.getValue(path).getVariant().getInt();
}

// True only for a set bool value; a missing value throws OEM::OEMError.
bool oemSwitch(const Group& oem, const std::string& path) {
    const Variant& value = oem.getValue(path).getVariant();
    return value.getType() == vtBool && value.getBool();
}

}  // namespace

KXBaseController::KXBaseController(std::string oemFileName, std::string debugBasePath)
    : GUIController(std::move(oemFileName), std::move(debugBasePath)),
      m_workDirectories(std::make_unique<WorkDirectories>()) {
    s_baseController = this;
}

KXBaseController::~KXBaseController() {
    // Threads should be gone (the windows refuse to close while one runs); a
    // leftover one is stopped before anything it uses goes away.
    m_saveThread.reset();
    m_scanThread.reset();
    // Nothing is written onto the medium being searched, the settings
    // included: they stay in memory.
    if (areSettingsOnSearchedMedium()) holdConfiguration(true);
    // Skipped if the list was never built: saving it then would overwrite the stored folders with
    // a list that had not loaded them.
    if (m_workDirectoriesBuilt) writeSettingText("WorkDirectories", m_workDirectories->save());
    // Work files of discarded finds still being deleted would keep their
    // folders from going.
    if (m_scanResult) m_scanResult->waitForWorkFileDeletion();
    if (m_scanStarted) m_workDirectories->cleanup();
    m_scanResult.reset();
    // The engine is created in start, so it may be null here. The scan result is gone before the
    // engine is destroyed.
    if (m_engine) KX::Kestrix::destroy(m_engine);
    m_brands.clear();
    m_deviceIcons.reset();
    s_baseController = nullptr;
}

void KXBaseController::addSearchFolder(const std::string& folder) {
    if (!folder.empty()) addSearchPath(folder);
}

void KXBaseController::start() {
    // The folders are added before the base class starts, so they are already known while it runs.
    addSearchFolder(getApplicationResourcePath());
    addSearchFolder(getApplicationExecutablePath());
    addSearchFolder(getStartupPath());
    GUIController::start();

    // Needed before loadExcludedFileTypes, which looks the excluded names up among the engine's
    // file types.
    m_engine = KX::Kestrix::create();

    const Group& oem = getOEMRoot();
    m_scanResult = std::make_unique<ScanResult>(
        oemInt(oem, "Settings/ThumbCacheMB"), oemInt(oem, "UI/Config/Thumbnails/ImageWidth"),
        oemInt(oem, "UI/Config/Thumbnails/ImageHeight"), oemInt(oem, "Settings/PreviewCacheMB"),
        oemInt(oem, "UI/Config/Previews/MaxWidth"), oemInt(oem, "UI/Config/Previews/MaxHeight"),
        getApplicationExecutablePath() + Image::ImageLoader::kProgramName);

    if (hasConfiguration() && getConfiguration()->hasValue("Language")) setLanguage(readSettingText("Language"));
    loadExcludedFileTypes();
    loadMetaInfo();
    loadBrands();
    applyFileTypeFilter();

    m_pretendSaveErrors = oemSwitch(getOEMRoot(), "Settings/PretendSaveErrors");
    m_pretendScratchErrors = oemSwitch(getOEMRoot(), "Settings/PretendScratchErrors");
    m_workDirectories->setPretendScratchErrors(m_pretendScratchErrors);

    // The icon rules throw on an invalid regex, which ends start. The exporter captures this; that
    // holds because the controller owns the icons and drops them in its destructor.
    m_deviceIcons = std::make_unique<DeviceIcons>(
        getOEMRoot().getGroup("UI/Config/DeviceList/Icons"),
        [this](Translation::Variables& variables, const KX::Source& source) {
            exportDeviceProperties(variables, &source);
        });
}

void KXBaseController::loadExcludedFileTypes() {
    m_excluded.clear();
    const Group& oem = getOEMRoot();
    if (!oem.hasValue("Settings/ExcludedFileTypes")) return;
    std::vector<std::string> pieces;
    Utils::split(oem.getValue("Settings/ExcludedFileTypes").getVariant().getString(), ";, ", " ", pieces);
    for (const std::string& piece : pieces) {
        // "a, b" splits into "a", "" and "b": the empty piece names nothing.
        if (piece.empty()) continue;
        // The inner loop goes on after a match: if several engine types share a name, they are all
        // excluded.
        bool found = false;
        for (uint32_t index = 0; index < m_engine->getFileTypeCount(); ++index) {
            const uint32_t type = m_engine->getFileTypeAt(index);
            if (piece == FileInf::getFileTypeName(type)) {
                m_excluded.insert(type);
                found = true;
            }
        }
        if (!found)
            KX_LOG(Log::llError) << "Filetype " << piece << " in exclusion list, but filetype doesn't exist";
    }
}

void KXBaseController::loadBrands() {
    m_brands.clear();
    const Group& oem = getOEMRoot();
    if (!oem.hasGroup("Settings/Brands")) return;
    const Group& group = oem.getGroup("Settings/Brands");
    // Pointers into the OEM group, so sorting moves no values. The sort is stable: values of equal
    // names keep their order in the file.
    std::vector<const Value*> values;
    for (int32_t index = 0; index < group.getValueCount(); ++index) values.push_back(&group.getValueAt(index));
    std::stable_sort(values.begin(), values.end(),
                     [](const Value* a, const Value* b) { return a->getName() < b->getName(); });
    for (const Value* value : values) m_brands.push_back(std::make_unique<BrandDefinition>(*value, m_fileTypeList));
}

// The threads are polled here: a running scan has its events drained, and one that has stopped is
// passed to endScan at the next tick. The caches are served with or without a thread, so images
// still arrive after a scan.
void KXBaseController::onTimer() {
    GUIController::onTimer();
    if (m_scanThread) {
        if (m_scanThread->isRunning()) {
            drainScanEvents(true);
        } else {
            endScan();
        }
    }
    if (m_saveThread) drainSaveEvents();
    if (m_scanResult) {
        m_scanResult->getThumbnailCache().handleImageData();
        m_scanResult->getPreviewCache().handleImageData();
    }
}

// --- User choices ------------------------------------------------------------------------

std::string KXBaseController::readSettingText(const std::string& key) {
    // Without a configuration the read helpers give an empty text or 0 and the write helper does
    // nothing, so callers need no test of their own.
    ConfigNode* configuration = getConfiguration();
    return configuration != nullptr ? configuration->getValue(key).getString() : std::string();
}

void KXBaseController::writeSettingText(const std::string& key, const std::string& text) {
    if (ConfigNode* configuration = getConfiguration()) configuration->getValue(key).setString(text);
}

int32_t KXBaseController::readSettingInt(const std::string& key) {
    ConfigNode* configuration = getConfiguration();
    return configuration != nullptr ? configuration->getValue(key).getInt() : 0;
}

void KXBaseController::setLanguage(const std::string& id) {
    Translation::TranslationManager* translations = getTranslationManager();
    if (translations == nullptr || id == translations->getCurrentLanguageID()) return;
    // The manager drops its selection when asked for a language it lacks;
    // an unknown id must leave the current language in place.
    const std::string language = id.substr(0, id.find('/'));
    // For "en/US" the language part is "en", and knowing either is enough to go on. An id without
    // a slash is its own language part, since substr then keeps the whole text.
    if (translations->findTranslation(id) == nullptr && translations->findTranslation(language) == nullptr) return;
    // The manager tells the listeners through the controller.
    if (translations->selectLanguage(id)) writeSettingText("Language", id);
}

void KXBaseController::setSelectedDevice(const std::string& name) {
    // The device stays fixed as long as a scan thread exists. Choosing the same device again does
    // nothing, so onDeviceChanged isn't called for it.
    if (m_scanThread || name == readSettingText("SelectedDevice")) return;
    // Stored first, so that applyDebugLog and onDeviceChanged already find the new device in the
    // settings.
    writeSettingText("SelectedDevice", name);
    // Held while its file lies on the medium being searched (mayWriteDebugLog).
    applyDebugLog();
    onDeviceChanged();
}

const BrandDefinition* KXBaseController::findBrand(const std::string& name) const {
    for (const auto& brand : m_brands)
        if (brand->getName() == name) return brand.get();
    return nullptr;
}

void KXBaseController::setSelectedBrand(const std::string& name) {
    // An unknown name is stored as an empty text, which means no brand.
    writeSettingText("SelectedBrand", findBrand(name) != nullptr ? name : std::string());
    onBrandChanged();
}

std::string KXBaseController::getSelectedBrand() {
    const std::string name = readSettingText("SelectedBrand");
    if (findBrand(name) != nullptr) return name;
    // The stored brand may be missing from the current OEM file. It is then cleared, so this
    // getter can change the configuration.
    writeSettingText("SelectedBrand", std::string());
    return std::string();
}

wxBitmap KXBaseController::getBrandBitmap(const std::string& name) const {
    const std::string path = "UI/Graphics/Brands/" + name;
    if (findBrand(name) == nullptr || !getOEMRoot().hasValue(path)) return wxBitmap();
    return loadOEMBitmap(getOEMRoot().getValue(path));
}

std::string KXBaseController::getDefaultSaveDirectory() {
    const std::string documents = Platform::userDocumentsFolder();
    // The fallback has a fixed folder name. The usual one is translated, so the default folder can
    // change with the language.
    if (documents.empty()) return getUserHomePath() + "/Recovered";
    return documents + "/" + Utils::toUTF8(translate("Generic.SaveDirectory", Translation::Variables()));
}

std::string KXBaseController::getSaveDirectory() {
    // With a customer name set, the stored SaveDir isn't read: the folder is the customer's name
    // below the default one, unless setSaveDirectory chose another for this same customer. The
    // name kept with that choice stops it from being used for the next customer.
    if (!customerName.empty()) {
        // A folder chosen for this customer (the forced one refused) is the one used.
        if (customerName == m_customerFolder.first && !m_customerFolder.second.empty()) return m_customerFolder.second;
        return getDefaultSaveDirectory() + "/" + Utils::toUTF8(customerName);
    }
    const std::string stored = readSettingText("SaveDir");
    return stored.empty() ? getDefaultSaveDirectory() : stored;
}

void KXBaseController::setSaveDirectory(const std::string& path) {
    if (!customerName.empty()) m_customerFolder = {customerName, path};
    // The default is stored as an empty text, which getSaveDirectory turns back into the default
    // of that moment. It so keeps following the language and the documents folder.
    writeSettingText("SaveDir", path == getDefaultSaveDirectory() ? std::string() : path);
    onSaveDirectoryChanged();
}

std::string KXBaseController::getScanDirectory() {
    std::string path = getSaveDirectory() + "/" + m_scanName;
    Files::normalizePath(path);
    return path;
}

bool KXBaseController::isCategoryEnabled(int32_t category) {
    // Each category is one bit of the stored number. With 10 (binary 1010), category 3 gives 10 >>
    // 3 = 1 and is on; category 2 gives 10 >> 2 = 2, whose lowest bit is 0, and is off. The
    // remainder keeps the shift below 32, so category 33 shares the bit of category 1.
    return ((uint32_t(readSettingInt("EnabledDataTypeCategories")) >> (uint32_t(category) % 32)) & 1) != 0;
}

bool KXBaseController::hasEnabledCategory() { return readSettingInt("EnabledDataTypeCategories") != 0; }

void KXBaseController::setCategoryEnabled(int32_t category, bool on) {
    // Worked on unsigned, since category 31 uses the sign bit of the stored integer.
    uint32_t mask = uint32_t(readSettingInt("EnabledDataTypeCategories"));
    const uint32_t bit = 1u << (uint32_t(category) % 32);
    // From 10, switching category 2 on gives 10 | 4 = 14, and switching category 1 off gives 8.
    // The other bits stay as they are.
    mask = on ? (mask | bit) : (mask & ~bit);
    if (ConfigNode* configuration = getConfiguration())
        configuration->getValue("EnabledDataTypeCategories").setInt(int32_t(mask));
    onCategoriesChanged();
}

}  // namespace KXApp
