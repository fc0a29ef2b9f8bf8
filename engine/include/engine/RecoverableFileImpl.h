#pragma once
// The record of one find of a recovery pass. Content finds (made by the
// signature pass) have no name, path or file-system name and count as deleted;
// file-system finds carry the directory entry's data and file type 0.
//
// Texts are owned by the record and valid while it lives. Only the engine marks a
// record partial, before the application hears of the find's end; after that any
// thread may read it.
#include <cstdint>
#include <string>
#include <utility>

namespace KX {

class RecoverableFileImpl {
public:
    // A find of the content-signature pass: size = end - start of the recognised
    // file, fileType its FileType id.
    static RecoverableFileImpl makeContentFind(uint64_t size, uint32_t fileType);
    // A find of the file-system pass. `fileSystemName` is a static text (or null);
    // `path` is the ancestor directories, each followed by "/".
    static RecoverableFileImpl makeFileSystemFind(std::string name, const char* fileSystemName,
                                                  std::string path, bool deleted, uint64_t size);

    bool isContentFind() const { return m_contentFind; }
    bool isFileSystemFind() const { return !m_contentFind; }
    const char* getName() const { return m_name.c_str(); }
    const char* getFileSystemName() const { return m_fileSystemName; }
    const char* getPath() const { return m_path.c_str(); }
    bool isDeleted() const { return m_deleted; }
    uint64_t getSize() const { return m_size; }
    uint32_t getFileType() const { return m_fileType; }
    // Not saved whole: its copy met blocks the medium could not give (read as
    // zeros), its runs fall short of its size, or it is cut short.
    bool isPartial() const { return m_partial; }
    // The unreadable blocks inside the find's data (zeros in the copy).
    uint64_t getDefectCount() const { return m_defects; }
    void markPartial(uint64_t defects) {
        m_partial = true;
        m_defects += defects;
    }
    // Why a content find's end was not found: its data ran out where the
    // medium ends, where it stopped answering, or at bytes that could not be
    // read, or its structure breaks off before its end. The find is partial,
    // cut short there.
    // mixedData: a file read on from its first cluster (deleted, or its FAT not used: no chain)
    // whose bytes do not hold together as its content type.
    // unproven: nothing in its bytes proves where it ends (a type without an
    // end of its own, a recorded size its structure does not confirm, a check
    // the format carries that could not be made); kept as far as it was sized.
    // checkTooCostly: the check that would prove it went past the time or
    // memory its bytes allow (a header claiming a huge picture); kept whole in
    // size, named partial.
    // readAfterCheck: blocks that read as zeros when its content was judged
    // were read at a later try; every byte is there, but the check made again
    // over them sized the file otherwise (or could not be made).
    enum class Cut {
        none,
        mediumEnded,
        mediumStopped,
        unreadable,
        structureBroken,
        mixedData,
        unproven,
        checkTooCostly,
        readAfterCheck
    };
    Cut getCut() const { return m_cut; }
    void markCut(Cut cut) {
        m_partial = true;
        m_cut = cut;
    }
    // Its content, checked again over blocks read at a later try, ends at
    // `size` bytes (more than it was found with only where that check proved
    // it whole there and the bytes after were written too).
    void resize(uint64_t size) { m_size = size; }
    // Judged again once every unreadable block of it was read at a later try:
    // `cut` replaces what the first check found (none: its bytes prove it).
    // Only for a find whose cut alone made it partial.
    void rejudge(Cut cut) {
        m_partial = cut != Cut::none;
        m_cut = cut;
    }
    // Why a file-system find's cluster chain gives less than its size: an end
    // mark, a loop back, a free cluster, a link outside the volume (or
    // reserved, or a bad-cluster mark), a FAT sector no copy could give, or
    // the chain was not followed (its first cluster only); a live file whose
    // first cluster the FAT gives as free (its first cluster only); a deleted
    // file whose clusters a live file or folder now holds (what lay before
    // them only); a deleted file whose clusters a deleted file written later
    // claims (what lay before them only); a live file whose chain two FAT
    // copies give apart, no copy shown right (what lies up to where they part
    // only: see getCopiesApart); a deleted file that keeps clusters another
    // deleted file written at the same stamp claims as strongly (which holds
    // them is not known: every byte kept, and named whole only where its type
    // proves its bytes; see getOverlap).
    enum class ChainBreak {
        none,
        ended,
        loop,
        freeLink,
        badLink,
        fatUnread,
        notFollowed,
        notCompared,
        freeFirst,
        overwritten,
        overwrittenByDeleted,
        anotherStartsThere,
        copiesDisagree,
        overlapsSameStamp
    };
    ChainBreak getChainBreak() const { return m_chainBreak; }
    void setChainBreak(ChainBreak why) { m_chainBreak = why; }
    // With copiesDisagree: the copy read and the other (1-based), and the last
    // cluster both give the file, whose next link they give differently.
    struct CopiesApart {
        uint32_t copy = 0;
        uint32_t other = 0;
        uint64_t cluster = 0;
    };
    const CopiesApart& getCopiesApart() const { return m_copiesApart; }
    void setCopiesApart(CopiesApart apart) { m_copiesApart = apart; }
    // With overlapsSameStamp: the other file's path on its volume (folders
    // each followed by "/", then its name), and the lowest cluster both keep.
    struct Overlap {
        std::string other;
        uint64_t cluster = 0;
    };
    const Overlap& getOverlap() const { return m_overlap; }
    void setOverlap(Overlap overlap) { m_overlap = std::move(overlap); }
    // Its bytes were judged by their content: a content find, a file read
    // from clusters its FAT does not give it, or one whose clusters another
    // file of its stamp claims as strongly.
    bool isJudgedByContent() const {
        return m_contentFind || m_readWithoutChain || m_chainBreak == ChainBreak::overlapsSameStamp;
    }
    void markReadWithoutChain() { m_readWithoutChain = true; }
    // The scan was cancelled before the find was saved.
    bool isScanCanceled() const { return m_scanCanceled; }
    void markScanCanceled() { m_scanCanceled = true; }

private:
    RecoverableFileImpl() = default;

    bool m_contentFind = true;
    std::string m_name;
    const char* m_fileSystemName = nullptr;
    std::string m_path;
    bool m_deleted = true;
    uint64_t m_size = 0;
    uint32_t m_fileType = 0;
    bool m_partial = false;
    uint64_t m_defects = 0;
    Cut m_cut = Cut::none;
    ChainBreak m_chainBreak = ChainBreak::none;
    CopiesApart m_copiesApart;
    Overlap m_overlap;
    bool m_scanCanceled = false;
    bool m_readWithoutChain = false;
};

}  // namespace KX
