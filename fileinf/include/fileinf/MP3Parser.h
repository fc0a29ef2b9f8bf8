#pragma once
// Decides whether data is an MPEG audio stream (layers I to III of MPEG-1,
// MPEG-2 and MPEG 2.5) by walking its frame headers, and finds where the
// audio and its trailing tags (ID3 version 2.4 footer, Lyrics3, ID3 version 1)
// end. A leading ID3 version-2 tag is stepped over; tags are read through
// ID3Parser and the last one read is kept for its metadata.
//
// Within one walk version, layer, protection, sample rate, channel mode and
// the private bit stay fixed; the bit rate may change from frame to frame
// (variable bit-rate files). An encoder's header frame (Xing, Info, VBRI) at
// the start needs to match the audio after it only in version, layer and
// sample rate; one later in the walk opens another stream. A stream ends
// where its frames stop following each other, or at the count its header
// frame gives where frames like its own run on past it (a stream written
// right behind): what follows is no part of it. Only frame headers are read (a
// 4-byte read per frame and the place a header frame's text would be), and
// the last frame's bytes, where the next stream may start when it was cut,
// and, for a walk cut at its count, the audio its encoder's checksum covers.
// The view is not owned and must outlive the parser. One thread at a time.
#include <cstdint>
#include <memory>
#include <string>

#include "fileinf/ID3Parser.h"
#include "fileinf/Parser.h"

namespace FileInf {

class MP3Parser : public Parser {
public:
    // Frames a walk must accept before the data counts as MPEG audio, unless
    // its encoder's header frame declares the number of frames walked.
    static constexpr uint32_t minimumFrames = 100;
    // Frames a shorter walk must accept when the stream says it runs on (its
    // header frame counts more audio frames, or a leading ID3 tag opens it),
    // or when it is bare (no tag, no header frame) and its frames follow each
    // other exactly from a stream's first frame, at the start of the data.
    // Such a stream is cut, damaged or short (isEndConfirmed is false).
    static constexpr uint32_t minimumCutFrames = 20;
    // Behind bytes that are no frames, how far the walk looks for frames like
    // its own following each other again (getResumeOffset).
    static constexpr uint64_t resumeWindow = 256 * 1024;

    // A parser over the whole view.
    explicit MP3Parser(Utils::DataView* view);
    ~MP3Parser() override;

    uint32_t getChannels() const { return m_channels; }      // of the first frame; 0 = none
    uint32_t getBitRate() const { return m_bitRate; }        // highest of the frames, bits/s
    uint32_t getSampleRate() const { return m_sampleRate; }  // Hz, of the first frame
    uint32_t getFrameCount() const { return m_frameCount; }
    // Audio frames the encoder's header frame counts; 0 = no such count.
    uint32_t getDeclaredFrameCount() const { return m_declaredFrames; }
    // After a parse: the frames' end is told by the data, not only by bytes
    // that are no frame: tags follow them (with pfEndOffset), or the walk met
    // the encoder's declared count.
    // Never for a short walk or one cut by the next stream.
    // Never for a bare stream whose first frame takes audio data from frames
    // before it: its head is missing.
    // Never where the walk ran on past the count unless the audio up to the
    // count holds the length and checksum its encoder's tag records, nor where
    // the walk ran on past it too little for the rest to stand alone.
    bool isEndConfirmed() const {
        return !m_shortWalk && !m_cutByNext && !m_headless && !m_countOverrun &&
               (walkMatchesDeclaredCount() || m_endOffset > m_walkEnd);
    }
    // After a parse where the data goes on: where the stream's frames, or
    // other frames behind it, start again. With its end not confirmed, where
    // frames like its own follow each other again within resumeWindow behind
    // its end, passing over any other stream met on the way (one that starts
    // inside its last frame, a tag, an encoder's header frame: another file,
    // walked to its end). With its walk cut at its count, the count's end. 0
    // when none. Such frames are no part of this stream's find: another may
    // start there.
    uint64_t getResumeOffset() const { return m_resumeAt; }
    // After a parse: the stream breaks off before its end. Another stream
    // (a tag, or a run of frames) starts inside its last frame, or its
    // frames stop before the count its header frame gives.
    bool isBrokenOff() const {
        return m_cutByNext || (m_infoFrame && m_declaredFrames > 0 && m_declaredFrames + 1 > m_frameCount);
    }

    // Seconds of audio: the audio frames walked (not an encoder's header
    // frame) at the first frame's samples per frame and sample rate; the last
    // tag's length when no frame was walked.
    float getDuration() const;
    // From the last tag read; 0 or empty when none is held.
    uint64_t getTimeStamp() const;
    std::string getTitle() const;
    std::string getArtist() const;
    std::string getAlbum() const;
    std::string getGenre() const;
    std::string getCopyright() const;
    std::string getOriginalFileName() const;
    int32_t getTrackNumber() const;

protected:
    // 0 frames walked and trailing tags read; 1 a trailing ID3 tag was found
    // but cannot be read, the walk is short, or another stream starts inside
    // the last frame (the end is then where it starts); 2 not MPEG audio (fewer than
    // 100 frames, not the count the header frame declares and not a short
    // walk as minimumCutFrames tells; a leading ID3 tag that cannot be read, unreadable data
    // at offset 0). With 0 and 1 the type is MP3 and the end
    // offset is set: the end of the trailing tags with the end-offset flag,
    // else the end of the last frame.
    int doParse() override;
    void reset() override;

private:
    struct Frame {
        uint32_t bitRate = 0;     // bits/s
        uint32_t sampleRate = 0;  // Hz
        uint32_t length = 0;      // bytes, header included
    };

    // A frame header like the walk's last (see the class comment).
    bool acceptHeader(const uint8_t* h, Frame& frame) const;
    // Whether `h` is a frame header of its own (sync bits, fields that
    // exist), with the frame's rates and length.
    static bool decodeHeader(const uint8_t* h, Frame& frame);
    bool frameStep();
    // Whether the frame at `at` (header `h`, not a pointer into the view) is
    // an encoder's header frame (Xing, Info or VBRI) rather than audio: sets
    // m_infoFrame and the frame count it declares, m_declaredFrames.
    void readInfoFrame(uint64_t at, const uint8_t* h);
    // A short walk is a whole stream when it holds exactly the audio frames
    // its header frame counts.
    bool walkMatchesDeclaredCount() const;
    // Where a walk that ran `overrun` frames past its header frame's count
    // (met at `countEnd`) ends: at the count when the frames past it can
    // stand as a stream of their own. Cuts the walk there and tells whether
    // it did; either way its count is unproven unless musicChecksumHolds.
    bool endAtCount(uint64_t countEnd, uint32_t overrun);
    // Whether the audio frames from the header frame up to `countEnd` hold
    // the music length and checksum (CRC-16) its encoder's tag records.
    bool musicChecksumHolds(uint64_t countEnd);
    // The end of the stream that starts at `at` (tags included), walked by a
    // parser of its own; 0 when none starts there.
    uint64_t streamEndFrom(uint64_t at);
    // Whether the frame at `at` is an encoder's header frame: another
    // stream starts there.
    bool opensStream(uint64_t at);
    // Whether a stream starts at `at`: an ID3 tag's header, or a run of
    // frames that agree with each other.
    bool streamStartsAt(uint64_t at);
    // The first offset in [from, to) where a stream starts (as
    // streamStartsAt tells), only where the data goes on; `to` when none.
    uint64_t nextStreamWithin(uint64_t from, uint64_t to);
    // Whether the walk's first frame can be a stream's first: a Layer III
    // frame whose data starts in no frame before it.
    bool firstFrameOpensStream();
    // The first offset in [from, from + resumeWindow) where frames like the
    // walk's last follow each other (see getResumeOffset), other streams met
    // on the way passed over (`other`: one starts there); 0 when none.
    uint64_t resumeAfter(uint64_t from, uint64_t other = 0);
    // As resumeAfter, one search: where it meets another file's frames
    // (behind a tag, or opening with an encoder's header frame), 0 with
    // `other` set to where that file starts.
    uint64_t resumeWithin(uint64_t from, uint64_t& other);
    // Whether `runLength` frames like the walk's follow each other from `at`.
    bool framesRunFrom(uint64_t at, uint32_t runLength);
    // Whether an ID3 tag or an ID3 version 1 tag's mark lies in [from, to).
    bool tagBetween(uint64_t from, uint64_t to);
    // Where the file a tag in [from, to) belongs to starts: the first ID3
    // tag's header there, else (a closing tag only) `from` when a stream
    // starts there; 0 when neither.
    uint64_t tagStartBetween(uint64_t from, uint64_t to);
    // Where a stream whose walk ended at `walkEnd` ends when the bytes there
    // are the start of a next frame's header (up to 3 of its 4 bytes): a cut
    // within it. `walkEnd` when they are not, or when another stream starts
    // there.
    uint64_t cutHeaderEnd(uint64_t walkEnd);
    bool readTag();

    uint64_t m_position = 0;
    uint64_t m_walkEnd = 0;  // past the last frame walked
    uint32_t m_frameCount = 0;
    uint8_t m_lastHeader[4] = {};
    bool m_shortWalk = false;
    bool m_cutByNext = false;  // another stream starts inside the last frame
    bool m_headless = false;   // a bare stream whose first frame's data starts before it
    bool m_countOverrun = false;  // frames past the count, the count unproven
    bool m_nested = false;        // walks another stream for its end only: no resume search
    uint64_t m_firstFrameAt = 0;
    uint64_t m_resumeAt = 0;
    bool m_resynced = false;  // a frame was found a few bytes off where the last one ended
    bool m_infoFrame = false;       // the first frame is an encoder's header frame
    uint32_t m_declaredFrames = 0;  // audio frames it counts; 0 = no count
    uint32_t m_channels = 0;
    uint32_t m_bitRate = 0;
    uint32_t m_sampleRate = 0;
    uint32_t m_samplesPerFrame = 0;  // of the first frame
    std::unique_ptr<ID3Parser> m_id3;
};

}  // namespace FileInf
