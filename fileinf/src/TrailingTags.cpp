/*
 * Works out where an audio stream ends once its frames have been walked. finishStream runs
 * scanTrailingTags, which looks for a footer, then lyrics, then a version-1 tag, and reads tags
 * through readTagAt. One position passes through the three searches, so each starts behind what
 * the last one stepped over. A later tag replaces an earlier one in `held`, and a failed read
 * empties it.
 */
#include "TrailingTags.h"

#include <cstring>

#include "fileinf/FindPattern.h"

namespace FileInf {

namespace {

uint64_t find(Utils::DataView& stream, const char* pattern, uint64_t from, uint64_t to) {
    return Utils::findPattern(stream, reinterpret_cast<const uint8_t*>(pattern), uint32_t(std::strlen(pattern)),
                              from, to);
}

}  // namespace

bool readTagAt(Utils::DataView& stream, uint64_t& position, uint32_t flags, std::unique_ptr<ID3Parser>& held) {
    held.reset();
    auto tag = std::make_unique<ID3Parser>(&stream, position);
    if (tag->parse(flags) != Parser::prEndFound) return false;
    position += tag->getEndOffset();
    held = std::move(tag);
    return true;
}

uint64_t scanTrailingTags(Utils::DataView& stream, uint64_t lastStart, uint64_t walkEnd, uint32_t flags,
                          std::unique_ptr<ID3Parser>& held, bool& tagFailed) {
    uint64_t position = lastStart;
    // The search starts at the last frame, not behind it, so a tag that frame's length runs over
    // is still met. With lastStart 1000 and walkEnd 1400 it covers 1000 to 2200.
    uint64_t window = 3 * (walkEnd - lastStart);
    bool found = false;
    tagFailed = false;

    const uint64_t footer = find(stream, "3DI", position, position + window);
    if (footer != Utils::patternNotFound) {
        found = true;
        position = footer;
        if (!readTagAt(stream, position, flags, held)) tagFailed = true;
        window = 64;
    }
    const uint64_t lyrics = find(stream, "LYRICS", position, position + window);
    if (lyrics != Utils::patternNotFound) {
        found = true;
        // One byte on, so the opening mark does not match itself.
        const uint64_t endMark = find(stream, "LYRICS", lyrics + 1, lyrics + 8192);
        if (endMark != Utils::patternNotFound) {
            const uint8_t* mark = Utils::DataView::fetchExact(stream, 9, endMark);
            if (std::memcmp(mark, "LYRICS200", 9) == 0 || std::memcmp(mark, "LYRICSEND", 9) == 0)
                position = endMark + 9;
        }
    }
    const uint64_t version1 = find(stream, "TAG", position, position + window);
    if (version1 != Utils::patternNotFound) {
        position = version1;
        if (!readTagAt(stream, position, flags, held)) tagFailed = true;
    } else if (!found) {
        // The position is still lastStart here; left so, the last frame would be cut off.
        position = walkEnd;
    }
    return position;
}

int finishStream(Utils::DataView& stream, uint64_t lastStart, uint64_t walkEnd, uint32_t flags,
                 std::unique_ptr<ID3Parser>& held, uint64_t& position, uint64_t& endOffset) {
    // Set before the scan, so it holds even when the scan throws.
    endOffset = walkEnd;
    bool tagFailed = false;
    position = scanTrailingTags(stream, lastStart, walkEnd, flags, held, tagFailed);
    if (flags & Parser::pfEndOffset) endOffset = position;
    return tagFailed ? Parser::prNoEndMark : Parser::prEndFound;
}

}  // namespace FileInf
