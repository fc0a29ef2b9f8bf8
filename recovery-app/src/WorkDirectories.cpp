/*
 * Decides where the work files of a scan go, creates them and deletes them again. Fixed volumes
 * become entries with a path, a priority and an enabled flag; defaults fill them, stored text
 * overrides them, and an index groups their positions by priority. Entries on the scanned medium
 * are noted before a scan, and creation then goes through the index group by group, trying the
 * entry with the most room first. Folders are made under random names and remembered, so that
 * deletion keeps to them. The index must be rebuilt when the list or a priority changes.
 */
#include "recovery-app/WorkDirectories.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include <sys/stat.h>
#include <unistd.h>

#include "devices/LogicalDevice.h"
#include "engine/Source.h"
#include "framework/Controller.h"
#include "framework/DirectoryIterator.h"
#include "framework/File.h"
#include "framework/FileSystem.h"
#include "framework/Group.h"
#include "framework/Log.h"
#include "framework/TextUtils.h"
#include "platform/LastError.h"
#include "platform/PosixFileSystem.h"
#include "platform/SystemInfo.h"
#include "platform/WinError.h"

namespace {

// A mount point or folder without one trailing "/", the root staying "/".
std::string withoutTrailingSeparator(std::string path) {
    Files::normalizePath(path);
    if (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

std::string tempFolder() { return withoutTrailingSeparator(Platform::tempFolder()); }

// Trimmed like the mount points, so the two can be compared as plain text. Empty when no volume is
// found.
std::string volumeOf(const std::string& path) {
    const std::string volume = Files::getVolumePath(path);
    return volume.empty() ? std::string() : withoutTrailingSeparator(volume);
}

// The scratch name as one hidden folder name; empty when it could leave the
// folder it is appended to ("", ".", "..", separators).
std::string hiddenFolderName(const std::string& scratchName) {
    if (scratchName.empty() || scratchName.find_first_of("/\\") != std::string::npos ||
        scratchName.find('\0') != std::string::npos || scratchName == "." || scratchName == "..")
        return {};
    // "work" becomes ".work", while ".work" stays as it is.
    return scratchName[0] == '.' ? scratchName : "." + scratchName;
}

// Strict C integer with automatic base, the whole text used.
bool parsePriority(const std::string& text, int32_t& value) {
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    // Base 0 follows the prefix: "10" is 10, "0x10" is 16 and "010" is 8.
    const long parsed = std::strtol(text.c_str(), &end, 0);
    // The end test refuses "5x". The range test is needed where long is wider than 32 bits; errno
    // tells of numbers too big even for long.
    if (errno != 0 || end != text.c_str() + text.size() || parsed < INT32_MIN || parsed > INT32_MAX) return false;
    value = static_cast<int32_t>(parsed);
    return true;
}

// A work folder is ours alone: not a link, and not a folder someone else made
// under our name in a shared temporary folder (they could read or swap the
// recovered data).
bool isRealFolder(const std::string& path) {
    // Asked again before a remembered folder is reused, emptied or removed, as it may have been
    // replaced since it was made.
    Platform::FileAttributes attributes;
    return Platform::getLinkAttributes(path, attributes) && attributes.isDirectory && !attributes.isSymlink &&
           attributes.ownedByCaller;
}

// `path` itself when it exists, else its nearest existing parent, with what
// stat says of it; empty when nothing on the way exists.
std::string nearestExisting(std::string path, struct stat& info) {
    for (;;) {
        if (::stat(path.c_str(), &info) == 0) return path;
        const size_t slash = path.find_last_of('/');
        if (slash == std::string::npos || path == "/") return {};
        // "/a/b" is cut to "/a" and that to "/": with the slash at position 0 one character is
        // kept, or the root would be lost.
        path.erase(slash == 0 ? 1 : slash);
    }
}

// A folder (or, when missing, its nearest existing parent) that belongs to
// another user than the caller and the system: a volume someone else mounted.
bool isOtherUsersFolder(const std::string& path) {
    struct stat info {};
    // A folder owned by user 0 passes, and a path with nothing existing on its way gives false.
    return !nearestExisting(path, info).empty() && info.st_uid != ::geteuid() && info.st_uid != 0;
}

// The free bytes where the entry's folder is or will be made: a folder not
// made yet has the room of the nearest folder that exists on its way.
bool freeBytesAt(const std::string& path, uint64_t& freeBytes) {
    struct stat info {};
    const std::string existing = nearestExisting(path, info);
    // When the nearest existing thing is a file, no folder can be made below it, so no room is
    // told.
    if (existing.empty() || !S_ISDIR(info.st_mode)) return false;
    return Files::getFreeBytes(existing.back() == '/' ? existing : existing + "/", freeBytes);
}

}  // namespace

WorkDirectories::WorkDirectories() = default;
WorkDirectories::~WorkDirectories() = default;

// Read once: a name already there is kept. While it is empty, getWorkFolder() gives nothing and no
// entry can take files.
void WorkDirectories::loadScratchName() {
    if (!m_scratchName.empty() || !Application::Controller::hasController()) return;
    const Group& oem = Application::Controller::getController()->getOEMRoot();
    if (oem.hasValue("Settings/ScratchDir")) m_scratchName = oem.getValue("Settings/ScratchDir").getVariant().getString();
}

// Gives the stem, such as "/tmp/.work", not the folder on disk, which gets a random ending. The
// stem is the key for the made folders and for the places on the scanned medium, so both must be
// looked up through this method.
std::string WorkDirectories::getWorkFolder(const WorkDirectory& entry) const {
    const std::string name = hiddenFolderName(m_scratchName);
    if (name.empty() || entry.path.empty()) return {};
    std::string folder = entry.path + "/" + name;
    Files::normalizePath(folder);
    return folder;
}

void WorkDirectories::rebuild(const std::vector<const KX::Source*>& volumes) {
    std::vector<FixedVolume> fixed;
    for (const KX::Source* source : volumes) {
        const auto* device = source ? dynamic_cast<const Devices::LogicalDevice*>(source->getDevice()) : nullptr;
        // Null sources and devices other than fixed disks get no entry.
        if (!device || device->getDeviceType() != Devices::ldtFixedDisk) continue;
        FixedVolume volume;
        for (uint32_t i = 0; i < device->getMountCount(); ++i) {
            const char* mountPoint = device->getMountPoint(i);
            if (mountPoint) volume.mountPoints.emplace_back(mountPoint);
        }
        fixed.push_back(std::move(volume));
    }
    rebuildFromMounts(fixed);
}

// Starts the list anew, one entry per volume. The map sorts them by volume and lets a later
// duplicate replace an earlier one, so positions from before the call no longer hold.
void WorkDirectories::rebuildFromMounts(const std::vector<FixedVolume>& fixedVolumes) {
    m_list.clear();
    const std::string tempVolume = volumeOf(tempFolder());
    std::map<std::string, std::unique_ptr<WorkDirectory>> collected;
    for (const FixedVolume& volume : fixedVolumes) {
        std::string chosen;
        bool haveChoice = false;
        // Without the temporary volume among them, "/data", "/mnt/x" and "/home" give "/home": it
        // is no longer than "/data" and comes later.
        for (size_t i = 0; i < volume.mountPoints.size(); ++i) {
            KX_LOG(Log::llDebug) << "MP " << i << ": " << volume.mountPoints[i];
            const std::string mountPoint = withoutTrailingSeparator(volume.mountPoints[i]);
            // This one ends the search, because applyDefaults() gives the temporary folder only to
            // an entry whose volume equals it.
            if (mountPoint == tempVolume) {
                chosen = mountPoint;
                haveChoice = true;
                break;
            }
            // The shortest mount point; of equal ones the later.
            if (!haveChoice || mountPoint.size() <= chosen.size()) chosen = mountPoint;
            haveChoice = true;
        }
        // A volume with no mount point cannot hold files.
        if (!haveChoice) continue;
        auto entry = std::make_unique<WorkDirectory>();
        entry->volume = chosen;
        applyDefaults(*entry);
        collected[chosen] = std::move(entry);
    }
    for (auto& [volume, entry] : collected) m_list.push_back(std::move(entry));
    rebuildIndex();
}

// Overwrites everything but the volume, which must be set before. The temporary volume gets
// priority 1 and others 2, so they land in different groups.
void WorkDirectories::applyDefaults(WorkDirectory& entry) const {
    entry.enabled = true;
    const std::string temp = tempFolder();
    if (entry.volume == volumeOf(temp)) {
        entry.path = temp;
        entry.priority = 1;
        return;
    }
    entry.priority = 2;
    entry.path = entry.volume;
    // A volume root is no place a user may write; on the home volume the
    // user's own data folder is.
    const char* home = std::getenv("HOME");
    if (home && *home && volumeOf(home) == entry.volume) {
        const std::string data = Platform::systemInfo().localAppDataFolder();
        if (!data.empty()) entry.path = withoutTrailingSeparator(data);
    }
}

// Reads what save() writes, such as "/|/tmp|true|1", with ";" between records. Volumes in the list
// without a usable record get their defaults, so an empty text resets them all. Records of volumes
// not in the list are ignored.
void WorkDirectories::load(const std::string& text) {
    std::vector<std::string> items;
    Utils::split(text, ";", "", items);
    std::map<std::string, WorkDirectory> stored;
    for (const std::string& item : items) {
        std::vector<std::string> fields;
        Utils::split(item, "|", "", fields);
        // A malformed record is dropped alone; the others still count.
        if (fields.size() != 4 || (fields[2] != "true" && fields[2] != "false")) continue;
        WorkDirectory entry;
        if (!parsePriority(fields[3], entry.priority)) continue;
        entry.volume = fields[0];
        entry.path = fields[1];
        entry.enabled = fields[2] == "true";
        // Of two records for one volume the later wins.
        stored[entry.volume] = entry;
    }
    for (auto& entry : m_list) {
        const auto found = stored.find(entry->volume);
        if (found != stored.end()) {
            entry->path = found->second.path;
            entry->enabled = found->second.enabled;
            entry->priority = found->second.priority;
        } else {
            applyDefaults(*entry);
        }
    }
    rebuildIndex();
}

std::string WorkDirectories::save() const {
    std::string text;
    for (const auto& entry : m_list) {
        if (!text.empty()) text += ";";
        text += entry->volume + "|" + entry->path + "|" + (entry->enabled ? "true" : "false") + "|" +
                std::to_string(entry->priority);
    }
    return text;
}

// The index holds positions in m_list, so it goes stale when the list is refilled or a priority
// changes. Within a group the positions keep the order of the list.
void WorkDirectories::rebuildIndex() {
    // Paths may have changed: the scanned medium is looked for again.
    m_preparedFor = nullptr;
    m_index.clear();
    for (size_t i = 0; i < m_list.size(); ++i) m_index[m_list[i]->priority].push_back(i);
}

// Empty until a folder has really been made for the entry.
std::string WorkDirectories::getMadeWorkFolder(const WorkDirectory& entry) const {
    const auto made = m_madeFolders.find(getWorkFolder(entry));
    return made == m_madeFolders.end() ? std::string() : made->second;
}

// Returns the folder made earlier for this stem if it is still ours, else makes a new one and
// remembers it in its place. Empty on failure.
std::string WorkDirectories::ensureWorkFolder(const std::string& stem) {
    if (stem.empty()) return {};
    const auto made = m_madeFolders.find(stem);
    if (made != m_madeFolders.end() && isRealFolder(made->second)) return made->second;
    // The entry's folder may not exist yet (the user's data folder).
    Files::createDirectories(Files::getDirectory(stem));
    // A fresh name of our own (mkdtemp: 0700, never an existing name or a link).
    std::string folder = stem + "-XXXXXX";
    // Replaces the six X in the string itself, so `folder` holds the real name afterwards.
    if (::mkdtemp(folder.data()) == nullptr) {
        KX_LOG(Log::llError) << "Could not create a work folder at " << stem << ": " << std::strerror(errno);
        return {};
    }
    m_madeFolders[stem] = folder;
    return folder;
}

void WorkDirectories::prepareForScan(const KX::Source* scanned) {
    prepareForScanAvoiding([scanned](const std::string& folder) {
        return scanned != nullptr && scanned->sharesDiskWithPath(folder.c_str());
    });
    // Set last, since the call above clears it.
    m_preparedFor = scanned;
}

// Tests each stem once and notes those on the scanned medium, so that later finds need a set
// lookup only. Disabled entries are tested too, as they may be enabled during the scan.
void WorkDirectories::prepareForScanAvoiding(const PathTest& onScannedMedium) {
    loadScratchName();
    m_onScannedMedium.clear();
    // Lets each refused folder be logged once more for the new scan.
    m_refusedFolders.clear();
    m_preparedFor = nullptr;
    for (const auto& entry : m_list) {
        const std::string stem = getWorkFolder(*entry);
        if (!stem.empty() && onScannedMedium && onScannedMedium(stem)) {
            KX_LOG(Log::llDebug) << "No work files on the scanned medium: " << stem;
            m_onScannedMedium.insert(stem);
        }
    }
}

bool WorkDirectories::isOnScannedMedium(const WorkDirectory& entry) const {
    return m_onScannedMedium.count(getWorkFolder(entry)) != 0;
}

// The first reason that applies is returned. Disabled comes first, so that an entry switched off
// is not mistaken for one that cannot be used.
WorkDirectories::Place WorkDirectories::placeOf(const WorkDirectory& entry, const PathTest& onScannedMedium) const {
    if (!entry.enabled) return Place::disabled;
    const std::string stem = getWorkFolder(entry);
    if (stem.empty()) return Place::noFolder;
    // The medium being scanned is only ever read.
    if (m_onScannedMedium.count(stem) != 0 || (onScannedMedium && onScannedMedium(stem)))
        return Place::onScannedMedium;
    if (isOtherUsersFolder(entry.path)) return Place::othersFolder;
    // A file there or on the way: no folder can be made (a missing one is).
    if (!blockingFile(entry.path).empty()) return Place::notAFolder;
    return Place::usable;
}

// With a plain file at "/data/x", the path "/data/x/y" gives "/data/x". A folder that is merely
// missing gives an empty result, because it can still be made.
std::string WorkDirectories::blockingFile(const std::string& path) {
    struct stat info {};
    const std::string existing = nearestExisting(path, info);
    return existing.empty() || S_ISDIR(info.st_mode) ? std::string() : existing;
}

// Goes by the same place and room rules as the creation of a file, but makes nothing: the rights
// on the nearest existing folder stand in for the attempt.
bool WorkDirectories::canTakeWorkFileNow(const PathTest& onScannedMedium) const {
    for (const auto& entry : m_list) {
        if (placeOf(*entry, onScannedMedium) != Place::usable) continue;
        uint64_t freeBytes = 0;
        if (!freeBytesAt(entry->path, freeBytes) || freeBytes < minimumFreeBytes) continue;
        struct stat info {};
        const std::string existing = nearestExisting(entry->path, info);
        // Making an entry in a folder takes both the write and the search right.
        if (::access(existing.c_str(), W_OK | X_OK) == 0) return true;
    }
    return false;
}

bool WorkDirectories::takesWorkFiles(const WorkDirectory& entry) const {
    // Without a test of its own it relies on what was noted when the scan was prepared.
    return placeOf(entry, nullptr) == Place::usable;
}

// True only if at least one entry is enabled and each enabled one was noted as lying on the
// medium. One without a work folder makes it false.
bool WorkDirectories::isOnlyOnScannedMedium() const {
    bool onMedium = false;
    for (const auto& entry : m_list) {
        if (!entry->enabled) continue;
        const std::string stem = getWorkFolder(*entry);
        if (stem.empty() || m_onScannedMedium.count(stem) == 0) return false;
        onMedium = true;
    }
    return onMedium;
}

std::unique_ptr<Files::File> WorkDirectories::createWorkFile(uint64_t size, ResultCode& result,
                                                             const KX::Source* scanned) {
    // The disk test reads the system's tables: once per scanned medium, not per find.
    if (scanned != nullptr && scanned != m_preparedFor) prepareForScan(scanned);
    return createWorkFileAvoiding(size, result, nullptr);
}

// Returns a new file of the wanted size, owned by the caller, or null with the reason in `result`.
// One failing location does not end the search: the next candidate is tried, then the next
// priority group.
std::unique_ptr<Files::File> WorkDirectories::createWorkFileAvoiding(uint64_t size, ResultCode& result,
                                                                     const PathTest& onScannedMedium) {
    std::lock_guard<CriticalSection> guard(m_lock);
    result = resOK;
    bool pretendOutOfSpace = false;
    bool pretendAccessDenied = false;
    if (m_pretendErrors) {
        // Draws 0 to 99: 0 fakes a full disk and 1 a denied access, each in about one call of a
        // hundred and for all locations of that call.
        const uint64_t draw = Utils::random64() % 100;
        if (draw == 0) {
            pretendOutOfSpace = true;
            KX_LOG(Log::llError) << "Faking out of space";
        } else if (draw == 1) {
            pretendAccessDenied = true;
            KX_LOG(Log::llError) << "Faking access denied";
        }
    }
    // "Full" is told only when no location had room; a location with room
    // that could not be written is told as such. Places never used (another
    // user's folder, the scanned medium) count only when no other is left.
    bool denied = false;
    bool full = false;
    bool unusable = false;
    for (const auto& [priority, positions] : m_index) {
        struct Candidate {
            const WorkDirectory* entry;
            std::string stem;
            uint64_t freeBytes;
        };
        // Gathered for one priority at a time, so free room decides only among equal priorities.
        // The sort is stable: entries with equal room keep the order of the list.
        std::vector<Candidate> candidates;
        for (const size_t position : positions) {
            const WorkDirectory& entry = *m_list[position];
            const Place place = placeOf(entry, onScannedMedium);
            // Not counted as unusable, since the user switched it off.
            if (place == Place::disabled) continue;
            if ((place == Place::othersFolder || place == Place::notAFolder) && m_refusedFolders.insert(entry.path).second) {
                // Logged once a scan: this runs for every find.
                KX_LOG(Log::llWarning) << "Not a work folder: " << entry.path
                                       << (place == Place::othersFolder ? " belongs to another user" : " is no folder");
            }
            if (place != Place::usable) {
                unusable = true;
                continue;
            }
            const std::string stem = getWorkFolder(entry);
            uint64_t freeBytes = 0;
            // Room that cannot be determined counts as too little.
            if (!freeBytesAt(entry.path, freeBytes) || freeBytes < minimumFreeBytes) {
                full = true;
                continue;
            }
            candidates.push_back({&entry, stem, freeBytes});
        }
        // The most room first.
        std::stable_sort(candidates.begin(), candidates.end(),
                         [](const Candidate& a, const Candidate& b) { return a.freeBytes > b.freeBytes; });
        for (const Candidate& candidate : candidates) {
            if (pretendAccessDenied) {
                denied = true;
                continue;
            }
            const std::string folder = ensureWorkFolder(candidate.stem);
            if (folder.empty()) {
                KX_LOG(Log::llError) << "No work folder at " << candidate.stem;
                denied = true;
                continue;
            }
            // A new name is taken only by creating it: an existing file is never replaced.
            std::unique_ptr<Files::File> file;
            // Further attempts are made only while the name is already taken; another error ends
            // the loop at once.
            constexpr int kNameAttempts = 100;
            for (int attempt = 0; attempt < kNameAttempts && !file; ++attempt) {
                // The slash, "KX", 16 hex digits and the closing zero take 20 characters. Without
                // the slash that leaves the 18 that isWorkFileName() expects.
                char name[24];
                std::snprintf(name, sizeof name, "/KX%016llX", static_cast<unsigned long long>(Utils::random64()));
                std::string path = folder + name;
                Files::normalizePath(path);
                auto made = std::make_unique<Files::File>(path);
                if (made->createPrivate(false)) {
                    file = std::move(made);
                } else if (made->getLastError() != Platform::Error::AlreadyExists) {
                    KX_LOG(Log::llError) << "Could not create " << path << ": " << made->getLastError();
                    break;
                }
            }
            if (!file) {
                denied = true;
                continue;
            }
            // The full size is asked for at once, so a refusal shows here and not while data is
            // written. The file just made is removed again, so that a failed try leaves nothing
            // behind.
            if (pretendOutOfSpace || !file->setSize(size)) {
                if (!pretendOutOfSpace)
                    KX_LOG(Log::llError) << "Could not resize " << file->getPath() << ": " << file->getLastError();
                full = true;
                file->close();
                file->remove();
                continue;
            }
            result = resOK;
            ++m_madeFiles;
            return file;
        }
    }
    // Denied outweighs full, and full outweighs unusable. With no entry enabled the code stays
    // resOK although the pointer is null, so callers must test the pointer.
    result = denied ? resAccessDenied : full ? resOutOfSpace : unusable ? resNotFound : resOK;
    return nullptr;
}

// Has to match the names that createWorkFileAvoiding() makes: "KX00000000000000FF" passes, the
// same with small letters does not. A change of one needs a change of the other.
bool WorkDirectories::isWorkFileName(const std::string& name) {
    if (name.size() != 18 || name.compare(0, 2, "KX") != 0) return false;
    for (size_t i = 2; i < name.size(); ++i) {
        const char c = name[i];
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) return false;
    }
    return true;
}

void WorkDirectories::deleteWorkFiles() {
    for (const auto& [stem, folder] : m_madeFolders) {
        if (!isRealFolder(folder)) continue;
        // Collected first and deleted after the loop, so the folder does not change while it is
        // being read.
        std::vector<std::string> doomed;
        for (Files::DirectoryIterator it(folder); it.isValid(); it.next()) {
            // Links are never followed nor removed: they are not ours.
            if (it.isDirectory() || it.isReparsePoint() || !isWorkFileName(it.getName())) continue;
            doomed.push_back(it.getPath());
        }
        for (const std::string& path : doomed) Files::deleteFile(path);
    }
}

// The files go first, as a folder that still holds them could not be removed. Folders that stay
// are forgotten too, so a later scan makes new ones.
void WorkDirectories::cleanup() {
    loadScratchName();
    deleteWorkFiles();
    // Only an empty folder goes: foreign files keep theirs.
    for (const auto& [stem, folder] : m_madeFolders)
        if (isRealFolder(folder)) Files::removeDirectory(folder);
    m_madeFolders.clear();
}

void WorkDirectories::resetToDefaults(const std::vector<const KX::Source*>& volumes) {
    loadScratchName();
    rebuild(volumes);
    // An empty text gives each entry its defaults and rebuilds the index.
    load(std::string());
}

// The folder must lie on the entry's own volume, which stays its key in the stored text; otherwise
// nothing changes. A position outside the list throws.
bool WorkDirectories::setPath(size_t position, const std::string& folder) {
    WorkDirectory& entry = *m_list.at(position);
    const std::string path = withoutTrailingSeparator(folder);
    if (path.empty() || volumeOf(path) != entry.volume) return false;
    entry.path = path;
    // Makes the next find test the new path against the scanned medium.
    m_preparedFor = nullptr;
    return true;
}

// applyDefaults() overwrites the flag and the priority as well, so both are kept and put back.
// With the priority unchanged, the index stays right.
void WorkDirectories::resetPath(size_t position) {
    WorkDirectory& entry = *m_list.at(position);
    const bool enabled = entry.enabled;
    const int32_t priority = entry.priority;
    applyDefaults(entry);
    entry.enabled = enabled;
    entry.priority = priority;
}

// The index does not hold the flag; it is read at each use, so no rebuild is needed.
void WorkDirectories::setEnabled(size_t position, bool enabled) { m_list.at(position)->enabled = enabled; }

void WorkDirectories::setPriority(size_t position, int32_t priority) {
    m_list.at(position)->priority = priority;
    // Without this the entry would still be tried in its old group.
    rebuildIndex();
}
