#pragma once
// The product core of the recovery program's one controller: owns the recovery
// engine, the scan-result model with its image caches, the work directories,
// the camera brands, the device-icon rules and the meta-information lists;
// keeps the user's choices (language, categories, brand, device, save folder)
// in the user configuration tree; runs one scan or one save at a time on a
// worker thread and turns the workers' events into model changes on its tick.
//
// Construct, then start() once (the most derived controller does both). All
// operations belong to the UI thread. Sources handed out (KX::Source pointers)
// belong to the engine and stay valid until the next rescanDevices or
// openImageFile; keep names and find them again after a rescan.
//
// While a scan or save thread exists (isBusy) rescans, device changes, new
// scans and new save runs are refused. The destructor expects both threads
// gone (the windows refuse to close while one exists).
#include <cstdint>
#include <memory>
#include <functional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <wx/bitmap.h>

#include "framework/ResultCode.h"
#include "framework/TranslationVariables.h"
#include "gui/GUIController.h"
#include "recovery-app/ScanMode.h"
#include "recovery-app/UnreadableAreaTally.h"

class BrandDefinition;
class DeviceIcons;
class FileInfo;
class ScanResultItem;
class WorkDirectories;

namespace KX {
class Kestrix;
class Source;
}  // namespace KX

namespace KXApp {

class SaveEventHandler;
class SaveThread;
class SaveThreadEvent;
class SaveThreadEventFileSaveFailed;
class ScanResult;
class ScanThread;

class KXBaseController : public Application::GUIController {
public:
    // (label, value) of one meta-information line.
    using MetaInfoPair = std::pair<std::u16string, std::u16string>;

    explicit KXBaseController(std::string oemFileName, std::string debugBasePath = std::string());
    ~KXBaseController() override;

    // Search folders, the GUI start, then engine, model, language, excluded
    // types, meta information, brands, the file-type filter, the fault switches
    // and the device icons. Missing required OEM values throw OEM::OEMError.
    void start() override;
    // The framework tick, then the scan thread's events (the scan's end once it
    // has ended), the save thread's events and the image caches' deliveries.
    void onTimer() override;

    // Refreshes the engine's sources and rebuilds the device list (filtered,
    // sorted) and the list of all sources. Nothing while busy.
    virtual void rescanDevices();
    // Raised by the setters below; empty here, the program controller redraws.
    virtual void onCategoriesChanged() {}
    virtual void onSaveDirectoryChanged() {}
    virtual void onBrandChanged() {}
    virtual void onDeviceChanged() {}

    // The one base controller of the process (null before construction and
    // after destruction).
    static KXBaseController* getBaseController() { return s_baseController; }

    // --- User choices ---------------------------------------------------------------
    // An id equal to the current language changes nothing; a refused id leaves
    // "Language" alone and notifies nobody.
    void setLanguage(const std::string& id);
    // Nothing while a scan thread exists or when the name is stored already.
    void setSelectedDevice(const std::string& name);
    // The first brand of that exact name, or null.
    const BrandDefinition* findBrand(const std::string& name) const;
    // Stores the name when it is a known brand, else "".
    void setSelectedBrand(const std::string& name);
    // "SelectedBrand" when it names a known brand; otherwise clears it and gives "".
    std::string getSelectedBrand();
    // "UI/Graphics/Brands/" + name of a known brand; an invalid bitmap otherwise.
    wxBitmap getBrandBitmap(const std::string& name) const;
    // The user's documents folder (never made here) + "/" + the translated
    // "Generic.SaveDirectory"; the home folder + "/Recovered" when there is none.
    std::string getDefaultSaveDirectory();
    // With a customer name: the folder set for that name in this run, else the
    // default save directory + "/" + that name; otherwise "SaveDir", or the
    // default when it is empty.
    std::string getSaveDirectory();
    // Stores "" for the default save directory (so it follows the language).
    // With a customer name, the folder is also the one of that customer.
    void setSaveDirectory(const std::string& path);
    // The save directory + "/" + the scan name, normalised.
    std::string getScanDirectory();
    // `path` lies on the medium being searched: the selected source (for a
    // disk, any volume on it; also a loop volume whose backing file lies
    // there, or any name of a file whose bytes lie there: see
    // Devices::MediaBeneath). False when no source is selected or known.
    // A place whose storage cannot be told counts as on it, unless the user
    // agreed to it (agreeToUntoldPlace).
    bool isOnSearchedMedium(const std::string& path);
    // Why it cannot be told where the bytes of `path` go (the places the walk
    // cannot see through, on the path's side or, for an image searched, on
    // the side of what stores the image), when that is all that puts the
    // path on the medium searched: for the question whether to write there
    // all the same. "" when told, or when the path is shown on the medium.
    std::string whyPlaceUntold(const std::string& path);
    // The user agreed to write into `folder` (and below it) for the medium
    // searched now although where its bytes go cannot be told: it no longer
    // counts as on that medium while that stays so. One shown on the medium
    // stays refused.
    void agreeToUntoldPlace(const std::string& folder);
    // Whether a file may be made at `path`: not when it lies on the medium
    // searched; where that cannot be told, `ask` (with the file's folder and
    // why) decides, and a Yes (true) agrees to that folder.
    using UntoldPlaceQuestion = std::function<bool(const std::string& folder, const std::string& why)>;
    bool mayWriteFileAt(const std::string& path, const UntoldPlaceQuestion& ask);
    // Where a save folder stands. A folder on the medium being searched is
    // never used (saving there overwrites what is being recovered), and
    // nothing is made there to find out; otherwise checkSaveFolder's answer
    // (`why`, when given, gets the reason of notWritable). placeUntold: only
    // because where its bytes go cannot be told (whyPlaceUntold); usable once
    // the user agreed (agreeToUntoldPlace).
    enum class SaveFolderVerdict { usable, onSearchedMedium, notWritable, placeUntold };
    // The settings' file lies on the medium being searched: the settings are
    // not saved at the end (the destructor holds them in memory) unless
    // another medium is selected by then.
    bool areSettingsOnSearchedMedium();
    // The toolkit's file chooser makes and writes the user's configuration,
    // data and cache folders (Platform::chooserStoreFolders) as it opens and
    // closes: one of them lies on the medium being searched, or, until the
    // devices were first listed, a medium is remembered from an earlier run
    // (where it lies is not known yet).
    bool isChooserStoreOnSearchedMedium();
    SaveFolderVerdict judgeSaveFolder(const std::string& folder, ResultCode* why = nullptr);
    bool isCategoryEnabled(int32_t category);
    bool hasEnabledCategory();
    // Sets or clears bit (category modulo 32) of "EnabledDataTypeCategories".
    void setCategoryEnabled(int32_t category, bool on);
    // The customer name of the Welcome page; empty at start, never cleared here.
    std::u16string customerName;

    // --- Owned parts ----------------------------------------------------------------
    // Null before start.
    KX::Kestrix* getEngine() const { return m_engine.get(); }
    ScanResult* getScanResult() const { return m_scanResult.get(); }
    WorkDirectories& getWorkDirectories() const { return *m_workDirectories; }
    // The work folders finds may be written to (the entries that take work
    // files): the folders made for this run, where they exist.
    std::vector<std::string> getWorkFolders() const;
    // The same, one a line.
    std::string getWorkFoldersText() const;
    // The brands in the order of their OEM value names.
    const std::vector<std::unique_ptr<BrandDefinition>>& getBrands() const { return m_brands; }
    const std::set<uint32_t>& getExcludedFileTypes() const { return m_excluded; }
    // The engine's content file types ordered by category and name.
    const std::vector<uint32_t>& getFileTypeList() const { return m_fileTypeList; }
    // Both set during start; the save thread gets its own copy of the first.
    bool getPretendSaveErrors() const { return m_pretendSaveErrors; }
    bool getPretendScratchErrors() const { return m_pretendScratchErrors; }

    // --- Device list ----------------------------------------------------------------------
    uint32_t getDeviceCount() const { return uint32_t(m_deviceList.size()); }
    // Throws std::out_of_range past the end.
    const KX::Source* getDevice(uint32_t index) const;
    const std::vector<const KX::Source*>& getDeviceList() const { return m_deviceList; }
    uint32_t getSourceCount() const { return uint32_t(m_allSources.size()); }
    const KX::Source* getSource(uint32_t index) const;
    // Listed sources first, then all sources of the last rescan; null when none
    // has exactly that name.
    const KX::Source* findDevice(const std::string& name) const;
    // Adds the file as a 512-byte-block image of the whole file (when no pass
    // runs), rescans and finds it; null when it could not be opened.
    const KX::Source* openImageFile(const std::string& path);
    // "SelectedDevice": the source the next scan reads.
    std::string getSelectedDevice();
    // A selected source that names an image file the engine does not know (one
    // chosen in an earlier run) is opened again; true when the selected source
    // is known afterwards. Nothing while busy.
    bool reopenSelectedImage();
    // Not ready: "Settings/Devices/NotReadyVisible"; images listed; otherwise
    // the OEM switch "Settings/Devices/Include" + Physical|Logical + type.
    bool isDeviceListed(const KX::Source& source) const;
    std::string makeDeviceSortKey(const KX::Source& source) const;
    void exportDeviceProperties(Translation::Variables& variables, const KX::Source* source) const;
    // The icon the OEM rules give; a null source matches as an image file.
    wxBitmap getDeviceIcon(const KX::Source* source) const;
    wxBitmap getImageFileIcon() const { return getDeviceIcon(nullptr); }

    // --- Meta information -------------------------------------------------------------
    // Builds the file-type list and the per-type element lists from
    // "Settings/MetaInfo" (OEM::OEMError when missing), without the elements
    // identification cannot read from the type (FileInf::canReadElement).
    void loadMetaInfo();
    // Appends one translated (label, value) pair per element configured for the
    // information's file type.
    void getMetaInfo(const FileInfo& information, std::vector<MetaInfoPair>& out);
    // The same for a find, as shownFileInfo gives it; a damaged find's pair
    // ("MetaInfo.Damaged", variables UnreadableBlocks and Reason, the text
    // "MetaInfo.DamagedReason.<its damage reason>": the blocks when there are
    // any, else the reason) comes first.
    void getMetaInfo(const ScanResultItem& item, std::vector<MetaInfoPair>& out);
    // A find's information as it is shown: its own type and size where its
    // information has none, and a picture's width and height as they appear
    // once its EXIF orientation turned it (reads the find's file).
    static FileInfo shownFileInfo(const ScanResultItem& item);
    // One variable per file-information element, named after the element,
    // holding the element's text, and the readable forms FileTypeDescription,
    // FileTypeExtension (in capitals), FileSizeText, DurationText and
    // TimeStampText.
    static void exportFileInfoVariables(const FileInfo& information, Translation::Variables& variables);
    // "10 Width" gives "Width"; a name whose first word is not a whole decimal
    // number is kept.
    static std::string stripSortPrefix(const std::string& valueName);
    // The element numbers configured for a file type (empty past 257).
    const std::vector<uint32_t>& getMetaInfoElements(uint32_t fileType) const;

    // --- Scan -----------------------------------------------------------------------------
    // Names the scan after its start minute (unique among existing scan folders),
    // logs the enabled types, prepares the work folders, sets the engine options
    // of the scan mode and starts the scan thread over "SelectedDevice".
    // Nothing while busy.
    void startScan();
    // The types of the ticked categories, less the excluded ones; among the
    // photos and videos a brand narrows, only the brand's types.
    void applyFileTypeFilter();
    // Scan mode 1 (ContentOverlapping) unless a scan thread exists.
    void setDefaultScanMode();
    int32_t getScanMode() const { return m_scanMode; }
    void setScanMode(int32_t mode) { m_scanMode = mode; }
    // Layout advice for the selected device.
    void checkSelectedDeviceLayout();
    bool isScanModeAvailable(int32_t mode) const;
    int32_t getRecommendedScanMode() const;
    // The user pause; resumeScan clears all three pause flags.
    void pauseScan();
    void resumeScan();
    // Cancels the engine's pass; pause flags stay (call resumeScan). The
    // first stops its search and lets it finish the finds it took; a second
    // ends that finishing at once.
    void cancelScan();
    // The scan was cancelled and its thread is finishing the finds it took.
    bool isScanFinishing() const;
    bool isScanPaused() const;
    // 0 not paused or paused by the user, 1 out of space, 2 access denied,
    // 3 no enabled work place is one the program uses.
    int32_t getScanPauseReason() const;
    // The running scan's progress; after its end, where it ended.
    float getScanProgress() const;
    uint32_t getCurrentRate() const;
    uint32_t getAverageRate() const;
    uint64_t getLastBlockRead() const;
    // The running thread's count, else the count of the last scan.
    uint64_t getErrorBlockCount() const;
    // Likewise the unreadable areas met.
    UnreadableAreaTally getUnreadableAreas() const;
    // Likewise the finds the engine did not offer (see ScanThread).
    uint64_t getFindsNotOffered() const;
    bool hasScanThread() const { return m_scanThread != nullptr; }
    // The last scan was not started: every work folder lies on the medium
    // to be scanned, which is only ever read.
    bool isScanRefusedForWorkFolders() const { return m_scanRefusedForWorkFolders; }
    bool isBusy() const { return m_scanThread != nullptr || m_saveThread != nullptr; }
    // The running scan thread, or null (also once the tick has deleted it).
    ScanThread* getScanThread() const { return m_scanThread.get(); }
    // Hands waiting scan events to the model in order: when limited only those
    // that waited when the call began; none while the thread is paused.
    void drainScanEvents(bool limited);
    const std::string& getScanName() const { return m_scanName; }
    // Microseconds since 1970 UTC; 0 until set.
    int64_t getScanStartTime() const { return m_scanStartTime; }
    int64_t getScanEndTime() const { return m_scanEndTime; }

    // --- Save -----------------------------------------------------------------------------
    // Not owned; null allowed.
    void setSaveEventHandler(SaveEventHandler* handler) { m_saveEventHandler = handler; }
    SaveEventHandler* getSaveEventHandler() const { return m_saveEventHandler; }
    // Creates the scan folder (when there is something to save) and the save
    // thread and queues every selected item not saved yet (by an earlier run
    // into another folder); resOK. Nothing while busy (resBusy), nor when
    // there is something to save and the save folder lies on the medium
    // being searched (resAccessDenied: nothing is made there).
    ResultCode startSaving();
    void queueSave();
    // Holds back the end of the run; resumeSaving releases it.
    void pauseSaving();
    void resumeSaving();
    // The next queueSave ends the run with resCancelled.
    void cancelSaving();
    bool hasSaveThread() const { return m_saveThread != nullptr; }
    SaveThread* getSaveThread() const { return m_saveThread.get(); }
    // (saved + failed) / total; 0 when total is 0.
    float getSaveProgress() const;
    void drainSaveEvents();
    void finishSaving();
    void abortSaving(ResultCode code);
    // Selected items at the start of the run, saved and failed files.
    uint32_t getSaveTotalCount() const { return m_totalCount; }
    uint32_t getSaveSavedCount() const { return m_savedCount; }
    // Of this run's saved files, the damaged ones and those whose end is
    // only not checked (ScanResultItem::isEndUnchecked); both were saved
    // under their partial names.
    uint32_t getSaveSavedDamagedCount() const { return m_savedDamagedCount; }
    uint32_t getSaveSavedUncheckedCount() const { return m_savedUncheckedCount; }
    uint32_t getSaveFailedCount() const { return m_failedCount; }
    int64_t getSaveStartTime() const { return m_saveStartTime; }
    int64_t getSaveEndTime() const { return m_saveEndTime; }
    // Selected items no save run of this scan has saved yet.
    uint32_t countUnsaved() const;
    // Items some save run of this scan has saved.
    uint32_t countSaved() const;
    // Of those, the damaged ones and those only not checked, as above.
    uint32_t countSavedDamaged() const;
    uint32_t countSavedUnchecked() const;
    // The folders this scan's save runs put files into, in the order of
    // their first file.
    const std::vector<std::string>& getSavedFolders() const { return m_savedFolders; }
    // The debug log is held rather than written to `path` now
    // (mayWriteDebugLog says no).
    bool isDebugLogHeldFor(const std::string& path) { return !mayWriteDebugLog(path); }

protected:
    // A function any thread may call that wakes the UI thread (none: the next
    // tick notices). The scan thread calls it as its last step, so that the
    // scan's end is handled at once.
    void setWakeUp(void (*wakeUp)()) { m_wakeUp = wakeUp; }

    void addSearchFolder(const std::string& folder);
    void loadBrands();
    void loadExcludedFileTypes();

    void handleFileSaveStarted(const SaveThreadEvent& event);
    void handleFileSaveProgress(const SaveThreadEvent& event);
    void handleFileSaveCompleted(const SaveThreadEvent& event);
    void handleFileSaveFailed(const SaveThreadEventFileSaveFailed& event);

    // No while the file lies on the medium being searched, and, until the
    // devices were first listed, while a source is remembered from an earlier
    // run (the medium it stands for is not known yet). The log's history is
    // written once it may be.
    bool mayWriteDebugLog(const std::string& path) override;

private:
    // The user configuration's value, created empty when missing; null
    // without a configuration tree.
    std::string readSettingText(const std::string& key);
    void writeSettingText(const std::string& key, const std::string& text);
    int32_t readSettingInt(const std::string& key);
    void endScan();
    void buildWorkDirectoryList();
    // Makes the scan folder (and the save folder above it) without following
    // a link planted at its name; a name taken by anything but a folder of
    // ours moves the scan name on to the next free " (N)".
    void makeScanDirectory();
    void stopSaveThread();
    // Counts a file the thread saved or failed and tells the listener.
    void recordFileSaved(const SaveThreadEvent& event);
    void recordFileFailed(const SaveThreadEventFileSaveFailed& event);
    // Stops the save thread after the file in its hands and records the
    // files it reports until it has ended, without asking or queueing more.
    void collectStoppingSaveEvents();
    void applyScanModeOptions();

    static KXBaseController* s_baseController;

    bool m_pretendScratchErrors = false;
    bool m_pretendSaveErrors = false;
    std::unique_ptr<KX::Kestrix> m_engine;
    std::unique_ptr<DeviceIcons> m_deviceIcons;
    int32_t m_scanMode = ScanMode::None;
    std::vector<std::unique_ptr<BrandDefinition>> m_brands;
    std::vector<const KX::Source*> m_deviceList;
    std::vector<const KX::Source*> m_allSources;
    std::vector<uint32_t> m_fileTypeList;
    std::vector<std::vector<uint32_t>> m_metaInfo;
    uint64_t m_keptErrorBlockCount = 0;
    UnreadableAreaTally m_keptUnreadableAreas;
    uint64_t m_keptFindsNotOffered = 0;
    float m_keptScanProgress = 0.0f;
    int32_t m_certainFileSystems = 0;
    int32_t m_otherFileSystems = 0;
    std::unique_ptr<ScanThread> m_scanThread;
    void (*m_wakeUp)() = nullptr;
    std::unique_ptr<ScanResult> m_scanResult;

    ResultCode m_abortCode = resOK;
    bool m_savePaused = false;
    uint32_t m_nextItemIndex = 0;
    uint32_t m_pendingCount = 0;
    uint32_t m_queuedCount = 0;
    std::unique_ptr<SaveThread> m_saveThread;
    SaveEventHandler* m_saveEventHandler = nullptr;
    uint32_t m_savedCount = 0;
    uint32_t m_savedDamagedCount = 0;
    uint32_t m_savedUncheckedCount = 0;
    uint32_t m_totalCount = 0;
    uint32_t m_failedCount = 0;
    std::vector<std::string> m_savedFolders;
    // (customer name, folder) chosen while that name was set.
    std::pair<std::u16string, std::string> m_customerFolder;

    std::unique_ptr<WorkDirectories> m_workDirectories;
    bool m_workDirectoriesBuilt = false;
    bool m_devicesListed = false;
    // Folders agreed to although their place cannot be told, by medium.
    std::set<std::pair<std::string, std::string>> m_untoldPlacesAgreed;
    bool m_scanStarted = false;
    bool m_scanRefusedForWorkFolders = false;
    std::string m_scanName;
    std::set<uint32_t> m_excluded;
    int64_t m_scanStartTime = 0;
    int64_t m_scanEndTime = 0;
    int64_t m_saveStartTime = 0;
    int64_t m_saveEndTime = 0;
};

}  // namespace KXApp
