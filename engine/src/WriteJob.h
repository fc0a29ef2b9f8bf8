#pragma once
// One accepted find on its way from the pass to the writer thread and back:
// the byte ranges to copy (in file order, offsets of the view the pass scanned),
// the find and the application's writer. Engine-internal.
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <vector>

#include "engine/RecoverableFile.h"

namespace DeviceUtils {
class BlockReaderCacheView;
}

namespace KX {

// Checks a find's content again over the medium as it reads now (on the pass
// thread): true with the size the check gives the file from the find's start
// (`size` holds the find's on entry; more only where its bytes prove it whole
// there) and its cut there (none: its bytes prove it); false where the check
// sizes it longer without proof, finds it no more, or was stopped.
using Recheck =
    std::function<bool(DeviceUtils::BlockReaderCacheView& medium, RecoverableFileImpl::Cut& cut, uint64_t& size)>;

class FileWriter;

struct WriteRun {
    uint64_t offset = 0;
    uint64_t length = 0;
};

struct WriteJob {
    std::vector<WriteRun> runs;
    std::unique_ptr<RecoverableFile> file;
    FileWriter* writer = nullptr;  // the application's; not owned
    bool canceled = false;         // set by the writer thread when data was not all written
    // Cut off by the writer's cancel (an aborted pass): what was written is
    // kept as partial, the find marked as stopped by the cancel.
    bool aborted = false;
    // All data written, but the find is not whole (the pass found so, or the
    // copy met unreadable blocks); the find ends canceled.
    bool partial = false;
    // Unreadable blocks the copy met (zeros written in their place), and where
    // they went: view bytes [offset, offset + length) at `fileOffset` of the file.
    struct ZeroSpan {
        uint64_t offset = 0;
        uint64_t fileOffset = 0;
        uint64_t length = 0;
    };
    uint64_t defects = 0;
    std::vector<ZeroSpan> zeros;
    // The blocks written again since, with the bytes read at a later try, and
    // how many of the unreadable blocks served that makes (a block served in
    // two runs counts in `defects` twice).
    std::set<uint64_t> patched;
    uint64_t patchedServes = 0;
    // Its copy fell short of its size (a cut chain, the medium's end).
    bool shortCopy = false;
    // For a find whose content was judged with zeros: how to judge it again
    // once every unreadable block of it was read; and that judgement.
    Recheck recheck;
    bool rechecked = false;
    RecoverableFileImpl::Cut recheckedCut = RecoverableFileImpl::Cut::none;
    uint64_t recheckedSize = 0;
    // The copy was made longer, to the size the check proved (see recheckHeld).
    bool grown = false;
};

}  // namespace KX
