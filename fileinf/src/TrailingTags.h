#pragma once
// The tags MPEG audio and ADTS streams carry: an ID3 tag read at a position of
// the stream, and the search for the tags that may follow the last frame (an
// ID3 version-2.4 footer "3DI", a Lyrics3 block, an ID3 version-1 "TAG").
#include <cstdint>
#include <memory>

#include "fileinf/ID3Parser.h"

namespace FileInf {

// Reads the tag at `position` of `stream` with `flags`. On success the tag
// replaces `held` and `position` moves past it; otherwise `held` is emptied,
// `position` stays and the result is false.
bool readTagAt(Utils::DataView& stream, uint64_t& position, uint32_t flags, std::unique_ptr<ID3Parser>& held);

// Looks for trailing tags near the last frame, which began at `lastStart` and
// ended at `walkEnd`: within three lengths of that last step, or 64 bytes
// after a footer. Returns where the stream ends (walkEnd when nothing was
// found) and sets `tagFailed` when a tag was found but cannot be read. A
// Lyrics3 end mark that cannot be read throws DataAccessError.
uint64_t scanTrailingTags(Utils::DataView& stream, uint64_t lastStart, uint64_t walkEnd, uint32_t flags,
                          std::unique_ptr<ID3Parser>& held, bool& tagFailed);

// After a frame walk of at least the minimum of frames: the end offset is the
// walk's end, or with the end-offset flag the end of the trailing tags
// (`position` is left there either way). 1 when a trailing tag cannot be
// read, else 0.
int finishStream(Utils::DataView& stream, uint64_t lastStart, uint64_t walkEnd, uint32_t flags,
                 std::unique_ptr<ID3Parser>& held, uint64_t& position, uint64_t& endOffset);

}  // namespace FileInf
