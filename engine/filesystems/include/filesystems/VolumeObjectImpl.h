#pragma once
// One file or directory of a rebuilt FAT volume. A node owns its children;
// deleting a node deletes its subtree (iteratively: a damaged medium decides
// how deep directories nest). Positions are bytes from the volume's first byte.
//
// Nodes are built and linked by the directory scanner on one thread and only
// read afterwards; the volume pointer and the parent are not owned.
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace FileSystems {

class VolumeImpl;

// Why a file's runs give less than its size.
enum class ChainBreak : uint8_t {
    none,         // they do not, or for no reason of the chain (the medium ends)
    ended,        // an end mark before the size
    loop,         // back to a cluster it holds
    freeLink,     // a free entry after the first cluster
    badLink,      // a link outside the volume, reserved or a bad-cluster mark
    fatUnread,    // a FAT sector no copy could give
    notFollowed,  // the volume's chain steps were spent: its first cluster only
    notCompared,  // a live file the FAT copies' chain steps were spent for: its first cluster only
    freeFirst,    // a live file whose first cluster's entry reads free: its first cluster only
    overwritten,  // deleted, and a cluster read for it belongs to a live file or folder: cut before it
    // deleted, and a deleted file written later, or a deleted folder, claims a
    // cluster read for it: cut before it
    overwrittenByDeleted,
    // deleted, and read on over another entry's first cluster, that entry not
    // written later: another file's chain starts there; cut before it
    anotherStartsThere,
    // a live file whose chain the FAT copies give apart, no copy shown right by
    // what was read: the clusters up to where they part only
    copiesDisagree,
};

// Where two FAT copies give a live file's chain apart (ChainBreak::copiesDisagree).
struct CopiesApart {
    uint32_t copy = 0;     // the copy read, 0-based
    uint32_t other = 0;    // the copy that gives another chain, 0-based
    uint32_t cluster = 0;  // the last cluster both give: its link differs
};

// Why the rest of a folder was not read.
enum class FolderTail : uint8_t {
    read,           // to its end
    linkUnknown,    // its chain's next link is free, marked bad or outside the volume
    fatUnread,      // its chain's next link lies in a sector of the FAT no copy gave
    pastTheVolume,  // its chain runs past the volume's end
    notFollowed,    // the volume's chain steps were spent
    entryLimit,     // read without a chain, cut at 65,536 entries
    intoAnother,    // its chain runs into clusters read as another folder's
};

struct DataRun {
    uint64_t position = 0;  // bytes from the volume's first byte
    uint64_t length = 0;    // bytes
};

class VolumeObjectImpl {
public:
    // A stable reference to a node for the engine's walk; lives with the node.
    struct Handle {
        VolumeObjectImpl* object;
    };

    VolumeObjectImpl(VolumeImpl* volume, bool directory);
    VolumeObjectImpl(const VolumeObjectImpl&) = delete;
    VolumeObjectImpl& operator=(const VolumeObjectImpl&) = delete;
    ~VolumeObjectImpl();

    // Appends a child and makes this node its parent.
    VolumeObjectImpl* addChild(std::unique_ptr<VolumeObjectImpl> child);
    // Moves all of `other`'s children, in order, to the end of this node's,
    // and its counts of entries passed over and sectors unread, and what it
    // tells of its chain's tail.
    void adoptChildren(VolumeObjectImpl& other);
    // Takes a child out (null when it is not a child of this node).
    std::unique_ptr<VolumeObjectImpl> removeChild(VolumeObjectImpl* child);

    // "'name'[/'second']" Size .. Type D|F Deleted .. Score .. ContainerSector ..
    // DataSector .. [ [Duplicate of ...]]
    void describe(std::ostream& out) const;
    std::string describe() const;
    // This node at 2 x depth blanks, then its subtree one level deeper, each a
    // debug log line.
    void dump(uint32_t depth) const;

    VolumeImpl* getVolume() const { return m_volume; }
    const Handle* getHandle() const { return m_handle.get(); }
    VolumeObjectImpl* getParent() const { return m_parent; }
    const std::vector<std::unique_ptr<VolumeObjectImpl>>& getChildren() const { return m_children; }
    bool isDirectory() const { return m_directory; }
    bool isFile() const { return !m_directory; }

    std::string name;        // long name when one was collected, else the short name
    std::string secondName;  // the short name when there is a long name
    bool Deleted = false;
    uint64_t Size = 0;
    uint64_t dataPosition = 0;       // first cluster's byte position, 0 for none
    uint64_t containerPosition = 0;  // byte position of the holding directory
    float Score = 0.0f;
    VolumeObjectImpl* duplicateOf = nullptr;  // not owned
    std::vector<DataRun> runs;                // files only
    ChainBreak chainBreak = ChainBreak::none;  // files only
    CopiesApart copiesApart;                   // files only, where chainBreak is copiesDisagree
    // A deleted file that keeps clusters another deleted file claims as
    // strongly and at the same stamp (see ClusterClaims): that file (not
    // owned; in the same tree), and the lowest cluster both keep.
    const VolumeObjectImpl* overlapsWith = nullptr;
    uint32_t overlapCluster = 0;
    // Read from the first cluster on, not along a chain the FAT gives (a
    // deleted file, or a file of more than one cluster on a volume whose FAT
    // is not used); and passing over clusters in use on the way.
    bool readWithoutChain = false;
    bool passesClustersInUse = false;
    // When the entry's file was last written: the later of its creation and
    // last-write stamps, each FAT date << 16 | time (so they compare as
    // numbers); 0 when the entry holds none.
    uint32_t writtenAt = 0;
    uint64_t entriesPassedOver = 0;           // directories: entries read that named nothing
    uint64_t sectorsUnreadable = 0;           // directories: sectors of the chain not read
    bool tailNotRead = false;                 // directories: the chain breaks off, or a cut
    FolderTail tailWhy = FolderTail::read;    // directories: why, where tailNotRead
    // Directories whose chain runs into another folder's: the first byte of
    // that folder, which was given the rest of the chain; 0 for none.
    uint64_t tailReadAs = 0;

private:
    VolumeImpl* m_volume;
    std::unique_ptr<Handle> m_handle;
    VolumeObjectImpl* m_parent = nullptr;
    std::vector<std::unique_ptr<VolumeObjectImpl>> m_children;
    bool m_directory;
};

}  // namespace FileSystems
