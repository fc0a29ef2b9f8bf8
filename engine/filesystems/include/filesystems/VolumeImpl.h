#pragma once
// A rebuilt FAT volume: its file-system record, its root directory when it
// was found, and the directories nothing placed under the root. The volume
// owns the root and the detached directories with their subtrees.
//
// Filled by the directory scanner on one thread, then only read until the
// volume analysis ends.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "filesystems/FATCopyChoice.h"
#include "filesystems/FileSystemInfo.h"
#include "filesystems/VolumeObjectImpl.h"

namespace FileSystems {

// Whether the volume's FAT gave the chains: not when no copy could be read, or
// when what was read does not hold together.
enum class FATUse { used, unreadable, implausible };

class VolumeImpl {
public:
    // A stable reference to the volume for the engine's walk.
    struct Handle {
        VolumeImpl* volume;
    };

    explicit VolumeImpl(const FileSystemInfo& fileSystem);
    VolumeImpl(const VolumeImpl&) = delete;
    VolumeImpl& operator=(const VolumeImpl&) = delete;
    ~VolumeImpl();

    const FileSystemInfo& getFileSystem() const { return m_fileSystem; }
    const Handle* getHandle() const { return m_handle.get(); }

    VolumeObjectImpl* getRoot() const { return m_root.get(); }
    void setRoot(std::unique_ptr<VolumeObjectImpl> root) { m_root = std::move(root); }
    const std::vector<std::unique_ptr<VolumeObjectImpl>>& getDetachedDirectories() const { return m_detached; }
    void addDetachedDirectory(std::unique_ptr<VolumeObjectImpl> directory);

    // Every file node, breadth first from the root and then from each detached
    // directory in turn (the order the engine collects them in).
    void forEachFile(const std::function<void(const VolumeObjectImpl&)>& visit) const;
    // Every directory node, in the same order.
    void forEachDirectory(const std::function<void(const VolumeObjectImpl&)>& visit) const;

    FATUse getFATUse() const { return m_fatUse; }
    void setFATUse(FATUse use) { m_fatUse = use; }
    // Sectors of the FAT used that no copy could give: the links they hold
    // are unknown.
    uint64_t getFATSectorsUnread() const { return m_fatSectorsUnread; }
    void setFATSectorsUnread(uint64_t sectors) { m_fatSectorsUnread = sectors; }
    // The copy the chains were read from and the copies passed over (with the
    // FAT used).
    const FATCopyChoice& getFATCopyChoice() const { return m_fatCopyChoice; }
    void setFATCopyChoice(FATCopyChoice choice) { m_fatCopyChoice = std::move(choice); }
    // The entries the search of free clusters kept when it stopped at its
    // budget (the clusters past it not read); 0 when it reached the end.
    uint64_t getFreeSearchStoppedAt() const { return m_freeSearchStoppedAt; }
    void setFreeSearchStoppedAt(uint64_t entries) { m_freeSearchStoppedAt = entries; }

    // The tree as debug log lines between a begin and an end line.
    void dump() const;

private:
    void forEachNode(const std::function<void(const VolumeObjectImpl&)>& visit) const;

    FileSystemInfo m_fileSystem;
    std::unique_ptr<Handle> m_handle;
    std::unique_ptr<VolumeObjectImpl> m_root;
    std::vector<std::unique_ptr<VolumeObjectImpl>> m_detached;
    FATUse m_fatUse = FATUse::used;
    uint64_t m_fatSectorsUnread = 0;
    FATCopyChoice m_fatCopyChoice;
    uint64_t m_freeSearchStoppedAt = 0;
};

}  // namespace FileSystems
