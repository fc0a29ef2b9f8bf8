#pragma once
// Small builders of audio files and tags for the audio parser tests: MPEG
// audio frames, ADTS frames, ID3 tags, IFF chunks, AMR, DSS and MIDI files.
// Payloads are zeros unless a test fills them.
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "MemoryDataView.h"
#include "fileinf/Parser.h"

namespace AudioTest {

using Bytes = std::vector<uint8_t>;

inline void append(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }
inline void append(Bytes& out, const std::string& text) { out.insert(out.end(), text.begin(), text.end()); }
inline void be16(Bytes& out, uint32_t v) {
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}
inline void be32(Bytes& out, uint32_t v) {
    be16(out, v >> 16);
    be16(out, v & 0xFFFF);
}
inline void le16(Bytes& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
inline void le32(Bytes& out, uint32_t v) {
    le16(out, v & 0xFFFF);
    le16(out, v >> 16);
}
inline Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) append(out, part);
    return out;
}

// A parser of type P over a memory view (512-byte blocks) of the bytes,
// parsed once on construction.
template <class P>
struct Parsed {
    explicit Parsed(const Bytes& bytes, uint32_t flags = FileInf::Parser::pfAll)
        : view(std::make_unique<FileInfTest::MemoryDataView>(bytes, 512, 65536, false)),
          parser(view.get()),
          result(parser.parse(flags)) {}
    std::unique_ptr<FileInfTest::MemoryDataView> view;
    P parser;
    int result;
};

// One MPEG audio frame. version: 3 MPEG-1, 2 MPEG-2, 0 MPEG 2.5; layer: 1
// Layer III, 2 Layer II, 3 Layer I. `length` is the frame's length in bytes,
// header included (the caller computes it, as a check of the parser's own).
struct MpegFrame {
    uint8_t version = 3;
    uint8_t layer = 1;
    bool protection = false;  // true: a CRC follows the header (protection bit 0)
    uint8_t bitRateIndex = 9;  // 128 kbit/s for MPEG-1 Layer III
    uint8_t sampleRateIndex = 0;
    bool padding = false;
    uint8_t channelMode = 0;
    uint8_t modeExtension = 0;

    Bytes header() const {
        return {0xFF, uint8_t(0xE0 | (version << 3) | (layer << 1) | (protection ? 0 : 1)),
                uint8_t((bitRateIndex << 4) | (sampleRateIndex << 2) | (padding ? 2 : 0)),
                uint8_t((channelMode << 6) | (modeExtension << 4))};
    }
    Bytes bytes(uint32_t length) const {
        Bytes out = header();
        out.resize(length, 0);
        return out;
    }
};

// `count` MPEG-1 Layer III frames at 128 kbit/s, 44100 Hz, padding every
// third one (417 or 418 bytes); their total length in `size` when given.
inline Bytes mp3Frames(uint32_t count, uint64_t* size = nullptr) {
    Bytes out;
    for (uint32_t i = 0; i < count; ++i) {
        MpegFrame f;
        f.padding = i % 3 == 2;
        append(out, f.bytes(f.padding ? 418 : 417));
    }
    if (size) *size = out.size();
    return out;
}

// One ADTS frame of `length` bytes (header included).
struct AdtsFrame {
    uint8_t profile = 1;  // AAC LC
    uint8_t samplingIndex = 4;  // 44100 Hz
    uint8_t channels = 2;

    Bytes bytes(uint32_t length) const {
        Bytes out = {0xFF, 0xF1, uint8_t((profile << 6) | (samplingIndex << 2) | (channels >> 2)),
                     uint8_t(((channels & 3) << 6) | ((length >> 11) & 3)), uint8_t(length >> 3),
                     uint8_t(((length & 7) << 5) | 0x1F), 0xFC};
        out.resize(std::max<uint32_t>(length, 7), 0);
        return out;
    }
};

inline Bytes adtsFrames(uint32_t count, uint32_t length = 200) {
    Bytes out;
    for (uint32_t i = 0; i < count; ++i) append(out, AdtsFrame().bytes(length));
    return out;
}

// ID3 version-2 pieces.
inline Bytes synchsafe(uint32_t v) {
    return {uint8_t((v >> 21) & 0x7F), uint8_t((v >> 14) & 0x7F), uint8_t((v >> 7) & 0x7F), uint8_t(v & 0x7F)};
}
// A text frame: encoding byte, then the text bytes as given.
inline Bytes id3Frame(uint8_t major, const std::string& id, const Bytes& data) {
    Bytes out(id.begin(), id.end());
    if (major == 2) {
        out.push_back(uint8_t(data.size() >> 16));
        be16(out, uint32_t(data.size() & 0xFFFF));
    } else {
        if (major == 4)
            append(out, synchsafe(uint32_t(data.size())));
        else
            be32(out, uint32_t(data.size()));
        be16(out, 0);
    }
    append(out, data);
    return out;
}
inline Bytes latin1(const std::string& text) {
    Bytes out = {0};
    append(out, text);
    return out;
}
inline Bytes id3Text(uint8_t major, const std::string& id, const std::string& text) {
    return id3Frame(major, id, latin1(text));
}
// Header and body; `padding` zero bytes after the frames.
inline Bytes id3Tag(uint8_t major, const Bytes& frames, uint32_t padding = 0, uint8_t flags = 0,
                    const char* magic = "ID3") {
    Bytes out(magic, magic + 3);
    out.push_back(major);
    out.push_back(0);
    out.push_back(flags);
    append(out, synchsafe(uint32_t(frames.size() + padding)));
    append(out, frames);
    out.resize(out.size() + padding, 0);
    return out;
}
inline Bytes id3v1(const std::string& title, const std::string& artist, const std::string& album, uint8_t genre) {
    Bytes out = {'T', 'A', 'G'};
    for (const std::string* text : {&title, &artist, &album}) {
        Bytes field(30, 0);
        std::memcpy(field.data(), text->data(), std::min<size_t>(30, text->size()));
        append(out, field);
    }
    out.resize(127, 0);
    out.push_back(genre);
    return out;
}

// IFF: "FORM", size, form type, chunks (odd sizes padded).
inline Bytes iffChunk(const std::string& id, const Bytes& data) {
    Bytes out(id.begin(), id.end());
    be32(out, uint32_t(data.size()));
    append(out, data);
    if (data.size() & 1) out.push_back(0);
    return out;
}
inline Bytes iffForm(const std::string& type, const Bytes& chunks) {
    Bytes out = {'F', 'O', 'R', 'M'};
    be32(out, uint32_t(4 + chunks.size()));
    append(out, type);
    append(out, chunks);
    return out;
}
// COMM data: channels, sample frames, sample size, 80-bit rate bytes.
inline Bytes commData(uint32_t channels, uint32_t frames, uint32_t bits, const Bytes& rate) {
    Bytes out;
    be16(out, channels);
    be32(out, frames);
    be16(out, bits);
    append(out, rate);
    return out;
}
inline const Bytes rate44100 = {0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0};

// AMR: `count` frames of one type (quality bit set), and a file of them.
// Type 15 (no data) is the header byte alone.
inline Bytes amrFrames(uint32_t count, uint8_t type = 7) {
    static const uint8_t after[16] = {12, 13, 15, 17, 19, 20, 26, 31, 5};
    Bytes out;
    for (uint32_t i = 0; i < count; ++i) {
        out.push_back(uint8_t((type << 3) | 0x04));
        if (after[type] == 0) continue;
        out.resize(out.size() + after[type], 0x55);
        out.back() = 0x50;  // the bits that pad the speech bits to whole bytes are zero
    }
    return out;
}
inline Bytes amrFile(uint32_t count, uint8_t type = 7) {
    return concat({Bytes{'#', '!', 'A', 'M', 'R', '\n'}, amrFrames(count, type)});
}

// DSS: header block with version and the 12 time digits, the length block,
// then `blocks` audio blocks from `firstBlock` on.
inline Bytes dssFile(uint16_t version, const std::string& digits, uint32_t milliseconds, uint32_t blocks,
                     uint32_t firstBlock = 1024) {
    Bytes out = version == 2 ? Bytes{0x03, 'd', 's', '2'} : Bytes{0x02, 'd', 's', 's'};
    le16(out, version);
    out.resize(38, 0);
    append(out, digits);
    out.resize(512, 0);
    le32(out, milliseconds);
    out.resize(firstBlock, 0);
    for (uint32_t b = 0; b < blocks; ++b) {
        Bytes block(512, uint8_t(b * 13));
        block[0] = 0x0F;
        block[3] = 0x12, block[4] = 0x34, block[5] = 0x56;
        append(out, block);
    }
    return out;
}

// MIDI: "MThd" (length 6, format 1), then one "MTrk" per entry of `tracks`
// with that many data bytes.
inline Bytes midiFile(const std::vector<uint32_t>& tracks, uint32_t declared) {
    Bytes out = {'M', 'T', 'h', 'd'};
    be32(out, 6);
    be16(out, 1);
    be16(out, declared);
    be16(out, 96);
    for (uint32_t length : tracks) {
        append(out, std::string("MTrk"));
        be32(out, length);
        // A track that ends at once: delta 0, end-of-track meta event.
        Bytes data(length, 0);
        if (length >= 4) data[length - 3] = 0xFF, data[length - 2] = 0x2F, data[length - 1] = 0;
        append(out, data);
    }
    return out;
}

// Puts the process in a time zone while it lives (dates in the files are read
// as local time).
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* zone) {
        if (const char* old = std::getenv("TZ")) m_saved = old, m_had = true;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ScopedTimeZone() {
        if (m_had)
            setenv("TZ", m_saved.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    bool m_had = false;
    std::string m_saved;
};

}  // namespace AudioTest
