#pragma once
// Decides whether data begins a stream of AAC audio in ADTS framing and finds
// where it ends, with an ID3 tag in front and ID3, Lyrics3 and ID3 version-1
// tags behind. The walk reads 7-byte frame headers only; within one stream
// profile, sampling frequency and channel configuration stay fixed.
//
// The view is not owned and must outlive the parser. One thread at a time.
#include <cstdint>
#include <memory>

#include "fileinf/ID3Parser.h"
#include "fileinf/Parser.h"

namespace FileInf {

// The 13-bit frame length of an ADTS header (7 bytes), header included.
uint16_t getADTSFrameLength(const uint8_t* header);

class AACParser : public Parser {
public:
    static constexpr uint32_t minimumFrames = 100;

    // A parser over the whole view.
    explicit AACParser(Utils::DataView* view);
    ~AACParser() override;

    // Syncword, layer 0, sampling index below 13, a non-zero length; from the
    // second frame on the same profile, sampling index and channels as the
    // last accepted frame.
    bool isValidHeader(const uint8_t* header) const;
    // Reads one frame header at or near the cursor (1 or 2 bytes back, 1 to 3
    // forward) and steps over the frame. False, with the cursor unchanged,
    // when none is found; false too when the cursor did not move forward.
    bool nextFrame();
    // Reads one tag at the cursor and steps over it.
    bool readTag();

    uint32_t getFrameCount() const { return m_frameCount; }
    // The last tag read, or null.
    const ID3Parser* getTag() const { return m_tagParser.get(); }

protected:
    // 0 stream walked (end offset set: the end of the trailing tags with the
    // end-offset flag, else the last frame's end); 1 a trailing tag was found
    // but cannot be read; 2 fewer than 100 frames, or a leading tag that
    // cannot be read.
    int doParse() override;
    void reset() override;

private:
    uint64_t m_cursor = 0;
    uint32_t m_frameCount = 0;
    uint8_t m_lastHeader[7] = {};
    std::unique_ptr<ID3Parser> m_tagParser;
};

}  // namespace FileInf
