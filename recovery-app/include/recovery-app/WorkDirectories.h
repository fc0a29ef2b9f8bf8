#pragma once
// Where the work files of a scan live: one entry per fixed volume (the temp
// folder's volume first by priority), a hidden work folder in each, made only
// when a work file goes there, and work files with random names "KX" + 16
// upper-case hex digits, created new and pre-sized on a location with at
// least 1 GiB free: of a priority's locations, the one with the most room. A
// location's folder that does not exist yet is made, with the room of the
// nearest folder on its way; a file there or on its way makes it no place.
// Nothing is ever made on the disk being scanned, nor in a folder that
// belongs to another user.
//
// Work folders are private: each object makes its own under a fresh name
// (the entry's stem + "-" + six random characters, mode 0700), so no other
// user can read the finds or take the name first; work files are 0600.
//
// Threads: createWorkFile runs on the scan thread with getLock() held; every
// other operation runs on the UI thread while no scan or save thread exists.
// Paths are UTF-8 with "/" separators.
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "framework/CriticalSection.h"
#include "framework/ResultCode.h"
#include "recovery-app/WorkDirectory.h"

namespace Files {
class File;
}
namespace KX {
class Source;
}

class WorkDirectories {
public:
    // Free space a location needs to take a work file.
    static constexpr uint64_t minimumFreeBytes = 1073741824;

    // The mount points of one fixed volume, as the device reports them.
    struct FixedVolume {
        std::vector<std::string> mountPoints;
    };

    WorkDirectories();
    ~WorkDirectories();
    WorkDirectories(const WorkDirectories&) = delete;
    WorkDirectories& operator=(const WorkDirectories&) = delete;

    // Reads the OEM text "Settings/ScratchDir" once, while the name is empty.
    void loadScratchName();
    void setScratchName(const std::string& name) { m_scratchName = name; }
    const std::string& getScratchName() const { return m_scratchName; }

    // The list from the temp folder's volume and the fixed-disk volumes among
    // `volumes` (other kinds are left out), every entry with its defaults.
    void rebuild(const std::vector<const KX::Source*>& volumes);
    void rebuildFromMounts(const std::vector<FixedVolume>& fixedVolumes);
    // Applies a stored list "vol|path|true|prio;..." to the current entries;
    // unusable items are ignored, entries without an item get defaults.
    void load(const std::string& text);
    std::string save() const;

    using PathTest = std::function<bool(const std::string&)>;

    // Marks the entries whose work folder would lie on the disk `scanned`
    // lies on (every volume of it); they take no work file. No folder is made.
    void prepareForScan(const KX::Source* scanned = nullptr);
    // The same, with the scanned medium given as a test of a work folder path.
    void prepareForScanAvoiding(const PathTest& onScannedMedium);
    // Every enabled entry lies on the scanned medium (and one does): no work
    // file can be made anywhere.
    bool isOnlyOnScannedMedium() const;
    bool isOnScannedMedium(const WorkDirectory& entry) const;
    // The entry is a place createWorkFile tries: enabled, with a work folder
    // stem, not on the scanned medium and not in another user's folder.
    bool takesWorkFiles(const WorkDirectory& entry) const;
    // A new, open work file of `size` bytes, never replacing a file, never on
    // the disk `scanned` lies on; the caller owns it. Null with resOutOfSpace
    // when no place that takes work files has room, resAccessDenied when one
    // with room could not be written, resNotFound when entries are enabled but
    // none takes work files (resOK when no entry is enabled). Caller holds
    // getLock().
    std::unique_ptr<Files::File> createWorkFile(uint64_t size, ResultCode& result,
                                                const KX::Source* scanned = nullptr);
    // The same, with the scanned medium given as a test of a work folder path.
    std::unique_ptr<Files::File> createWorkFileAvoiding(uint64_t size, ResultCode& result,
                                                        const PathTest& onScannedMedium);
    // Deletes the work files (names "KX" + 16 upper-case hex digits) in the
    // work folders this object made; nothing else is touched and no link is
    // followed.
    void deleteWorkFiles();
    // deleteWorkFiles, then removes the work folders that are left empty;
    // later calls make new ones.
    void cleanup();

    CriticalSection& getLock() { return m_lock; }
    // Makes createWorkFile fail now and then (1 in 100 each for space and access).
    void setPretendScratchErrors(bool on) { m_pretendErrors = on; }

    size_t size() const { return m_list.size(); }
    const WorkDirectory& at(size_t position) const { return *m_list.at(position); }
    // The stem of an entry's work folders: its path + "/." + the scratch name
    // (empty when the scratch name could leave the path).
    std::string getWorkFolder(const WorkDirectory& entry) const;
    // The work folder this object made for an entry; empty when none yet.
    std::string getMadeWorkFolder(const WorkDirectory& entry) const;

    // Editing (positions must be inside the list).
    void resetToDefaults(const std::vector<const KX::Source*>& volumes);
    // Accepted only for a folder on the entry's own volume; one trailing "/" is dropped.
    bool setPath(size_t position, const std::string& folder);
    void resetPath(size_t position);
    void setEnabled(size_t position, bool enabled);
    void setPriority(size_t position, int32_t priority);
    void rebuildIndex();

    // "KX" followed by exactly 16 characters 0-9 or A-F.
    static bool isWorkFileName(const std::string& name);

    // Why an entry takes no work file, or usable. notAFolder: something other
    // than a folder stands at its path. Also from the UI thread while a scan
    // thread is paused, with getLock() held.
    enum class Place { disabled, noFolder, onScannedMedium, othersFolder, notAFolder, usable };
    Place placeOf(const WorkDirectory& entry, const PathTest& onScannedMedium = nullptr) const;
    // The file that stands at `path` or on its way to it (what makes a place
    // notAFolder); empty when there is none.
    static std::string blockingFile(const std::string& path);
    // Whether createWorkFile could make a work file now, as far as can be
    // told without making one: a place that takes work files has at least
    // minimumFreeBytes free where its folder is or will be made, and may be
    // written there. Caller holds getLock().
    bool canTakeWorkFileNow(const PathTest& onScannedMedium = nullptr) const;
    // Work files made so far by this object; any thread.
    uint64_t getMadeFileCount() const { return m_madeFiles; }

private:
    void applyDefaults(WorkDirectory& entry) const;
    // The work folder made for `stem`, made now when missing; empty when it
    // cannot be made.
    std::string ensureWorkFolder(const std::string& stem);

    CriticalSection m_lock;
    std::string m_scratchName;
    std::deque<std::unique_ptr<WorkDirectory>> m_list;
    std::map<int32_t, std::vector<size_t>> m_index;
    // Stem -> the work folder made for it.
    std::map<std::string, std::string> m_madeFolders;
    // Stems on the scanned medium, and the medium they were found for.
    std::set<std::string> m_onScannedMedium;
    const KX::Source* m_preparedFor = nullptr;
    // Folders of other users told in the log this scan.
    std::set<std::string> m_refusedFolders;
    bool m_pretendErrors = false;
    std::atomic<uint64_t> m_madeFiles{0};
};
