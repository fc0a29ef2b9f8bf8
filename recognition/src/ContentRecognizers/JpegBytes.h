#pragma once
// Small helpers shared by the JPEG recognizers.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "fileinf/DataView.h"
#include "ContentRecognizers/JpegDecodeCheck.h"
#include "fileinf/JPEGParser.h"
#include "recognition/ContentAnalysisResult.h"
#include "recognition/ContentRecognizer.h"

namespace ContentRecognition::JpegBytes {

// Room past a type's maximum size that a bounded JPEG walk may still read, so
// that a slightly oversized file is sized (and then refused by the limits)
// rather than cut.
inline constexpr uint64_t parseMargin = 1 << 20;

inline uint32_t be16(const uint8_t* p) { return uint32_t(p[0]) << 8 | p[1]; }

inline bool isAppMarker(uint8_t code) { return code >= 0xE0 && code <= 0xEF; }

// A start of frame, SOF0 to SOF15 (C4, C8 and CC are other markers).
inline bool isFrameMarker(uint8_t code) { return code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC; }

inline uint64_t alignUp(uint64_t value, uint64_t alignment) {
    return (value + alignment - 1) / alignment * alignment;
}

// The end of a bounded walk from offset 0: the view's size, but no more than
// the limit.
inline uint64_t boundedEnd(Utils::DataView& view, uint64_t limit) {
    const uint64_t size = view.getSize();
    return size < limit ? size : limit;
}

// Where a walk of `parser` over `view` that found no EOI was cut short, when
// that is why it ended: where its data ran out (a byte that could not be
// read, or the view's end inside the walk's range), or where it stopped on a
// broken structure after the view served unreadable blocks as zeros since
// `defectsBefore` (the zeros may be what broke it). 0 when the walk stopped on
// a broken structure of readable bytes or at its range's limit (a file larger
// than its type allows).
inline uint64_t cutShortEnd(const FileInf::JPEGParser& parser, Utils::DataView& view, uint64_t defectsBefore) {
    const uint64_t end = parser.getDataEnd();
    if (end != 0) return end < parser.getSize() || parser.getBegin() + parser.getSize() >= view.getSize() ? end : 0;
    return view.getDefectiveBlocksServed() != defectsBefore ? parser.getStopOffset() : 0;
}

// A JPEG whose walk ended at `read` before its image data (no scan entered)
// is kept as the header it read, cut there, or where another JPEG starts at a
// sector inside it (the next file's header, written between its clusters);
// 0 when that JPEG's first sector is this one's (a header repeated over the
// medium).
inline uint64_t headerOnlyEnd(Utils::DataView& view, uint64_t read) {
    constexpr uint64_t sector = 512;
    // Two photos' headers differ early (segment lengths, dates): a copy is
    // told by its first bytes.
    constexpr uint64_t head = 64;
    if (read <= 4) return 0;
    uint8_t first[head];
    const uint64_t compared = read < head ? read : head;
    for (uint64_t at = sector; at + 3 <= read; at += sector) {
        const uint8_t* b = Utils::DataView::fetch(view, 3, at);
        if (b == nullptr) return 0;
        if (b[0] != 0xFF || b[1] != 0xD8 || b[2] != 0xFF) continue;
        const uint8_t* own = Utils::DataView::fetch(view, uint32_t(compared), 0);
        if (own == nullptr) return 0;
        std::memcpy(first, own, compared);
        const uint8_t* other = Utils::DataView::fetch(view, uint32_t(compared), at);
        if (other == nullptr || std::memcmp(first, other, compared) == 0) return 0;
        return at;
    }
    return read;
}

// Where a photo whose scan data broke at `from` on readable bytes (a block
// of it overwritten in place) still ends: the end marker its own data
// resumes to. The bytes that are no scan data must lie within `damageSpan`
// of `from`, and at least `cleanRun` bytes of scan data (with the table and
// scan headers between progressive scans) must lead to the marker: random
// bytes hold a stray marker every few hundred bytes. 0 when there is none:
// another image starts, bytes that are no scan data lie past the damage, or
// `limit` or the view's end comes first.
inline uint64_t laterEndMarker(Utils::DataView& view, uint64_t from, uint64_t limit) {
    constexpr uint64_t damageSpan = 65536;
    constexpr uint64_t cleanRun = 4096;
    const uint64_t end = std::min(limit, view.getSize());
    const uint32_t chunk = std::min<uint32_t>(65536, view.getMaxDataLength());
    if (chunk < 4) return 0;
    uint64_t cleanFrom = from;
    for (uint64_t at = from; at + 1 < end;) {
        const uint32_t length = uint32_t(std::min<uint64_t>(chunk, end - at));
        const uint8_t* b = Utils::DataView::fetch(view, length, at);
        if (b == nullptr) return 0;
        // A marker whose code lies in the next chunk is read from there.
        const void* found = std::memchr(b, 0xFF, length - 1);
        if (found == nullptr) {
            at += length - 1;
            continue;
        }
        at += uint64_t(static_cast<const uint8_t*>(found) - b);
        const uint8_t code = static_cast<const uint8_t*>(found)[1];
        if (code == 0xFF) {  // a fill byte
            at += 1;
            continue;
        }
        if (code == 0x00 || (code >= 0xD0 && code <= 0xD7)) {  // a stuffed byte, a restart marker
            at += 2;
            continue;
        }
        if (code == 0xD8) {  // another image's start
            const uint8_t* start = at + 3 <= end ? Utils::DataView::fetch(view, 3, at) : nullptr;
            if (start != nullptr && start[2] == 0xFF) return 0;
        }
        if (code == 0xD9 && at - cleanFrom >= cleanRun) return at + 2;
        // A table or scan header between scans, a comment or APPn before the
        // end: its payload is read on as data (a length in damaged bytes
        // could jump anywhere).
        if (code == 0xC4 || code == 0xCC || code == 0xDA || code == 0xDB || code == 0xDD || code == 0xFE ||
            isAppMarker(code)) {
            at += 2;
            continue;
        }
        // No scan data: damage, or past it, not this photo's.
        if (at >= from + damageSpan) return 0;
        at += 2;
        cleanFrom = at;
    }
    return 0;
}

// Where a walk that found no EOI leaves a photo: cut short where its data ran
// out (cutShortEnd); else, where readable bytes broke its structure, broken
// there (inside its image data, or before it as headerOnlyEnd allows). 0 (and
// `how` untouched) when none applies.
inline uint64_t unendedScanEnd(const FileInf::JPEGParser& parser, Utils::DataView& view, uint64_t defectsBefore,
                               ContentRecognition::FileEnd& how) {
    if (const uint64_t cut = cutShortEnd(parser, view, defectsBefore)) {
        // Unreadable blocks (zeros) broke its image data: it still ends at its
        // own end marker where its data resumes after them, as one that read
        // through them would (its unreadable blocks make it partial).
        if (view.getDefectiveBlocksServed() != defectsBefore && parser.getScanCount() != 0 && cut < view.getSize()) {
            const uint64_t later = laterEndMarker(view, cut, parser.getBegin() + parser.getSize());
            if (later != 0) {
                how = ContentRecognition::FileEnd::marked;
                return later;
            }
        }
        how = ContentRecognition::FileEnd::cutShort;
        return cut;
    }
    // A walk that reached its range's limit found a file larger than its type
    // allows: no file.
    if (parser.getDataEnd() != 0 || parser.getStopOffset() == 0) return 0;
    uint64_t end = headerOnlyEnd(view, parser.getStopOffset());
    if (parser.getScanCount() != 0) {
        // Broken inside its image data: it holds every byte up to its own
        // end marker where its data resumes after the damage.
        const uint64_t later = laterEndMarker(view, parser.getStopOffset(), parser.getBegin() + parser.getSize());
        end = later != 0 ? later : parser.getStopOffset();
    }
    if (end != 0) how = ContentRecognition::FileEnd::broken;
    return end;
}

// After a walk that found the EOI of a stream with image data: 0 when its
// scans decode whole or the decode proves nothing (the recognizer's end is
// then unproven), else where its data stops belonging to it; the decode is
// the recognizer's proof (run now, or deferred). Unreadable blocks served as
// zeros since `defectsBefore` leave it undecided (0): the find is then kept
// as damaged, at its full size.
inline uint64_t undecodableEnd(const FileInf::JPEGParser& parser, Utils::DataView& view, uint64_t defectsBefore,
                               ContentRecognizer& recognizer, bool now) {
    if (parser.getScanCount() == 0 || view.getDefectiveBlocksServed() != defectsBefore) return 0;
    std::unique_ptr<JpegDecodeProof> proof = JpegDecodeProof::copy(view, parser.getImageStart(), parser.getEndOffset());
    if (!proof) return 0;
    const ProofVerdict verdict = now ? recognizer.proveNow(std::move(proof)) : recognizer.prove(std::move(proof));
    return verdict.kind == ProofVerdict::Kind::broken ? verdict.at : 0;
}

// Sizes the stream at the view's start, walking no further than `limit`: its
// end marker's end, where glued scans or other bytes break it, or where its
// data runs out; 0 when it is no JPEG stream. `how` tells which. The decode
// check is `recognizer`'s proof; `now`: run at once, never deferred (a stream
// inside the recognizer's find, whose offsets are not the find's).
inline uint64_t sizeStream(Utils::DataView& view, uint64_t limit, FileEnd& how, ContentRecognizer& recognizer,
                           bool now = false) {
    const uint64_t defectsBefore = view.getDefectiveBlocksServed();
    FileInf::JPEGParser parser(&view, 0, boundedEnd(view, limit));
    const int parsed = parser.parse(FileInf::Parser::pfEndOffset);
    if (parsed == FileInf::Parser::prEndFound) {
        // Scans glued from other data reach an end marker too.
        if (const uint64_t broken = undecodableEnd(parser, view, defectsBefore, recognizer, now)) {
            how = FileEnd::broken;
            return broken;
        }
        how = FileEnd::marked;
        return parser.getEndOffset();
    }
    if (parsed == FileInf::Parser::prNotThisFormat) return 0;
    // No end-of-image marker: cut short where the data ran out, unreadable
    // blocks or other bytes broke the walk inside the image data, else no file.
    how = FileEnd::walkStops;
    return unendedScanEnd(parser, view, defectsBefore, how);
}

}  // namespace ContentRecognition::JpegBytes
