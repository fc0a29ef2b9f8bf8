#pragma once
// Walks the atoms (boxes) of a QuickTime movie or an ISO media file (MP4, 3GP,
// 3G2, M4A, M4V, ...) from the start of the data: where the file ends, its
// type from the ftyp brands and the track kinds, creation time, duration,
// picture size and sound parameters.
//
// Inside the movie's index (moov) every container is walked down to its
// leaves (child types checked, metadata texts read), and the samples its
// tables point at must lie inside the file, outside the index.
//
// An image's index (a top-level meta: HEIF, AVIF) is walked to its leaves
// too, and its items must lie inside its media data.
//
// Results: 0 walked (the end is the end of the last plausible top-level
// atom before another type atom, ftyp, which starts the next file); 1 cut: no index, an atom running past the data or breaking inside,
// samples the index points at beyond the atoms walked (the end is then
// where they end), or an index announcing fragments with none after it;
// 2 not a QuickTime file, or a structural failure of the first atom (a
// child atom that reaches beyond its parent, an implausible sample
// description, atoms nested deeper than maxDepth, a truncated atom that is
// read), unless it is a movie index that opens with its header.
// The view is not owned and must outlive the parser. One thread at a time.
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <utility>
#include <string>
#include <vector>

#include "fileinf/Parser.h"

namespace FileInf {

// An atom header: a big-endian 32-bit size that counts the header, a type of
// four characters, and for size 1 a 64-bit size after the type (then the
// header is 16 bytes long). Size 0 runs to the end of the enclosing data.
struct QTAtomHeader {
    uint64_t size = 0;
    uint32_t type = 0;         // the four characters, big-endian
    uint32_t headerSize = 8;   // 8, or 16 with the 64-bit size
    std::string typeText() const;
};

class QTParser : public Parser {
public:
    // Containers nested deeper than this fail the parse.
    static constexpr size_t maxDepth = 64;
    // Compatible brands read from ftyp at most; the rest are passed over.
    static constexpr size_t maxBrands = 256;
    // Metadata texts longer than this are not read to check them.
    static constexpr uint64_t maxTextBytes = 4096;
    // Top-level padding after the atom that closes a file longer than this
    // is not read to check it is zeros.
    static constexpr uint64_t maxPaddingBytes = 16u << 20;

    explicit QTParser(Utils::DataView* view);
    ~QTParser() override;

    // Microseconds since 1970-01-01 UTC; 0 = none.
    uint64_t getCreationTime() const { return m_creationTime; }
    // Seconds; 0 = none.
    float getDuration() const { return m_duration; }
    uint32_t getWidth() const { return m_width; }
    uint32_t getHeight() const { return m_height; }
    uint32_t getAudioChannels() const { return m_audioChannels; }
    uint32_t getAudioSampleRate() const { return m_audioSampleRate; }
    const std::string& getMajorBrand() const { return m_majorBrand; }
    const std::set<std::string>& getCompatibleBrands() const { return m_compatibleBrands; }
    bool hasVideoTrack() const { return m_hasVideoTrack; }
    bool hasSoundTrack() const { return m_hasSoundTrack; }
    // Whether the atoms that end the file were checked too: the index comes
    // last and its last atom, at each depth, holds to its last byte (a
    // text, a table, padding), or a movie's last video samples hold in the
    // media data after it. Media data (or any other atom) after an index that does not
    // describe it could end anywhere; so could a file whose sample tables
    // do not agree.
    bool isTailChecked() const { return m_tailChecked; }

    // The samples that end a track's media data, as a decoder takes them:
    // from the last sample it can start at (a sync sample) to the track's
    // last, in decoding order.
    struct CodedTail {
        enum class Codec { h264, h265, aac };
        Codec codec = Codec::h264;
        // The decoder's configuration (avcC, hvcC, or the AAC one in esds):
        // its bytes in the view.
        uint64_t configBegin = 0;
        uint64_t configEnd = 0;
        // Video: the picture size its sample entry gives.
        uint32_t width = 0;
        uint32_t height = 0;
        std::vector<std::pair<uint64_t, uint32_t>> samples;  // offset, size
        // Its last sample ends the media data of all tracks.
        bool endsMediaData = false;
    };
    // Whether the file's end is proven by its last samples alone (the media
    // data ends it, and the last sample of all is one whose codec tells its
    // own end): only a decode of them shows their bytes are theirs.
    bool isEndBySamples() const { return m_endBySamples; }
    // The H.264, H.265 and AAC tracks' last samples of such a file.
    const std::vector<CodedTail>& getCodedTails() const { return m_codedTails; }
    // Whether a track's last samples were left out of getCodedTails: a
    // decoder would have to start more than maxDecodedSamples (or
    // maxDecodedBytes) before its end.
    bool areCodedTailsTooLong() const { return m_codedTailsTooLong; }
    // Whether a track whose last samples were walked has none there: no
    // decoder configuration, or tables that do not place them.
    bool isCodedTailMissing() const { return m_codedTailMissing; }
    static constexpr uint32_t maxDecodedSamples = 600;
    static constexpr uint64_t maxDecodedBytes = 64u << 20;

protected:
    int doParse() override;
    void reset() override;

private:
    // The header at offset; with allowLarge, size 1 reads the 64-bit size.
    QTAtomHeader readHeader(uint64_t offset, bool allowLarge = true);
    bool processAtom(const QTAtomHeader& header, uint64_t limit);
    bool processContainer(const QTAtomHeader& header, uint64_t limit);
    bool processLeaf(const QTAtomHeader& header, uint64_t limit);
    bool parseFileType(const QTAtomHeader& header, uint64_t end);
    bool parseMovieHeader(const QTAtomHeader& header);
    bool parseTrackHeader(const QTAtomHeader& header);
    bool parseHandler(const QTAtomHeader& header);
    bool parseSampleDescriptions(const QTAtomHeader& header, uint64_t end);
    // A metadata item's value atom ("data" in an "ilst" item): false when
    // the byte before its kind is not 0 (other bytes stand there). UTF-8
    // text that is plain text proves where it ends (m_tailProven), and so
    // does a JPEG cover walked to its end of image or a PNG one closed by
    // its end chunk.
    bool itemValueHolds(const QTAtomHeader& header, uint64_t end);
    // A QuickTime user data text atom proves where it ends: its
    // length-prefixed texts fill it, plain text, the last one Unicode.
    bool textListProvesEnd(const QTAtomHeader& header, uint64_t end);
    // A user data leaf whose fields fill it to a text that closes it: the
    // 3GPP asset atoms with a text last (titl, dscp, cprt, perf, auth, gnre,
    // albm without a track number, rtng, clsf, loci, kywd) and the chapter
    // list (chpl). Numbers last (yrrc, a track number) prove nothing.
    bool userDataProvesEnd(const QTAtomHeader& header, uint64_t end);
    // Where the samples every self-contained track of the moov atom at
    // [begin, end) points at end: `dataEnd` the end of the last of them;
    // false when the tables do not agree (their samples cannot be placed,
    // or lie inside the index).
    bool indexedDataEnd(uint64_t begin, uint64_t end, uint64_t& dataEnd);
    // [begin, end) lies inside the data of a top-level mdat atom, or of
    // the image index's own data (idat).
    bool insideMediaData(uint64_t begin, uint64_t end) const;
    // Where the items of an image index (a top-level meta: HEIF, AVIF)
    // end: `dataEnd` the end of the last item read from its locations
    // (iloc); false when there was none, they could not be placed, or an
    // item within the atoms walked lies outside their media data.
    bool itemDataEnd(uint64_t& dataEnd);
    // The coded picture of the item whose data ends the media data at
    // `dataEnd` (an H.265 one of a single extent, with its configuration
    // and picture size) as the photo's coded tail; false when that item is
    // none such.
    bool lastItemTail(uint64_t dataEnd, CodedTail& tail);
    // An item's entry (infe, version 2 or 3): its number and type.
    void readItemEntry(uint64_t begin, uint64_t end);
    // A leaf of an image index: reads the item locations and the inline
    // data's place; true when its bytes prove where it ends: locations,
    // property associations (ipma) or a reference (in iref) filling it
    // exactly, naming items the locations placed and properties there are
    // (never index 0, what zeros read).
    bool imageLeafHolds(const QTAtomHeader& header, uint64_t end);
    bool readItemLocations(uint64_t begin, uint64_t end);
    bool itemPropertiesHold(uint64_t begin, uint64_t end);
    bool itemReferenceHolds(uint64_t begin, uint64_t end);
    // [begin, end) is zeros (padding), at most `limit` of them.
    bool zeroPadding(uint64_t begin, uint64_t end, uint64_t limit);
    // The bytes from `at` (up to 16 of them, at least one) are ASCII text.
    bool textFollows(uint64_t at);
    // The data opens with a moov atom whose first child is its header.
    bool opensWithMovieHeader();
    // A leaf inside the index whose bytes show where it ends: a table of
    // the length its count gives, or padding of zeros.
    bool leafHolds(const QTAtomHeader& header, uint64_t end);
    // A sample-to-group table (sbgp, of `version`) at [begin, end) whose
    // runs cover the samples the track's stsz counts, its last run naming a
    // description its grouping type's sgpd holds.
    bool sampleGroupsHold(uint64_t begin, uint64_t end, uint8_t version);
    // The last sample of each H.264 or H.265 track in the moov atom at
    // [begin, end) is NAL units that fill it, each holding as one (see
    // nalUnitHolds): false when one is not (the media data was cut and other
    // bytes stand there).
    // `walked`: the sample that ends the media data, of all tracks, is such
    // a sample, walked to its end (a last sample of another codec, audio
    // say, proves nothing).
    bool lastVideoSamplesHold(uint64_t begin, uint64_t end, bool& walked);
    // Where samples [from, count) of a track lie (offset, size), from its
    // sample-to-chunk table (stsc, its data at `stsc`) and chunk offsets
    // (stco, or co64 when `wide`, at `chunks`); empty when the tables do not
    // place them.
    std::vector<std::pair<uint64_t, uint32_t>> samplePlaces(uint64_t stsc, uint64_t chunks, bool wide,
                                                            const std::function<uint32_t(uint32_t)>& sampleSize,
                                                            uint32_t count, uint32_t from);
    // Whether the NAL unit of `length` bytes at `at` (past its length field)
    // holds no two zeros followed by a byte below 3 nor three zeros, but
    // for a padding of a few zeros at its end, and, for a coded `slice`, no
    // run of text (32 bytes of it with 3 spaces or line breaks). A range that
    // cannot be read is judged by what was read.
    bool nalUnitHolds(uint64_t at, uint64_t length, bool slice);
    // Whether the first sample entry of the stsd atom whose contents span
    // [stsdBegin, stsdEnd) is AAC audio (mp4a, its esds naming MPEG-4 or
    // MPEG-2 AAC); `channels` its configuration's channel count (0 when not
    // read).
    // `config`: its decoder configuration's bytes (end 0 when it has none).
    bool isAacEntry(uint64_t stsdBegin, uint64_t stsdEnd, uint32_t& channels,
                    std::pair<uint64_t, uint64_t>& config);
    // Whether the AAC block at `start` opens as one of `channels` (1 or 2;
    // others are not judged) does.
    bool aacSampleStarts(uint64_t start, uint32_t channels);
    // Whether the bytes of the sample in [start, end) close an AAC block:
    // its end element (three one-bits), then fewer than eight zero bits, and
    // zero bytes to the sample's end (an encoder's padding, which decoders
    // skip).
    bool aacSampleEnds(uint64_t start, uint64_t end);
    // The samples of a track's last chunk checked at most.
    static constexpr uint32_t maxSamplesChecked = 64;
    bool hasBrand(const std::string& name) const;
    uint32_t decideFileType() const;
    std::string indent() const;

    uint64_t m_position = 0;
    std::vector<QTAtomHeader> m_atomPath;
    std::string m_majorBrand;
    std::set<std::string> m_compatibleBrands;
    uint64_t m_creationTime = 0;
    float m_duration = 0;
    uint32_t m_width = 0;
    uint32_t m_height = 0;
    uint32_t m_audioChannels = 0;
    uint32_t m_audioSampleRate = 0;
    bool m_hasVideoTrack = false;
    bool m_hasSoundTrack = false;
    bool m_tailChecked = false;
    // The atom just walked ends as its bytes show: its last leaf (at any
    // depth) was checked to its last byte.
    bool m_tailProven = false;
    // ... and that leaf is a text.
    bool m_tailText = false;
    // Of the sample table being walked: the samples its stsz counts (~0
    // before it), and each sgpd's grouping type with its count of entries.
    uint64_t m_trackSamples = ~uint64_t(0);
    std::vector<std::pair<uint32_t, uint64_t>> m_groupDescriptions;
    // The index announces movie fragments (mvex): its samples follow it.
    bool m_fragmented = false;
    std::string m_handlerType;
    // Data spans [begin, end) of the top-level media data atoms walked.
    std::vector<std::pair<uint64_t, uint64_t>> m_mediaData;
    // An image index (a top-level meta) was walked.
    bool m_image = false;
    // Its item locations were read; each extent could be placed.
    bool m_itemsRead = false;
    bool m_itemsPlaced = true;
    // Extents (offset, length): in the file, and in the index's own data.
    std::vector<std::pair<uint64_t, uint64_t>> m_itemExtents;
    std::vector<std::pair<uint64_t, uint64_t>> m_inlineExtents;
    std::pair<uint64_t, uint64_t> m_inlineData;  // idat's data; end 0: none
    std::set<uint32_t> m_itemIds;
    // Items named (by properties or references) before their locations were
    // read: each must be placed once they are (at most maxProperties kept;
    // past that the index places nothing).
    std::vector<uint32_t> m_itemsNamedEarly;
    // Whether `id` is an item placed, or, before the locations are read,
    // noted to be checked once they are.
    bool itemNamed(uint32_t id);
    // Of each item: its type (from infe), its extents in the file, and the
    // properties associated with it (indices from 1).
    std::map<uint32_t, uint32_t> m_itemTypes;
    std::map<uint32_t, std::vector<std::pair<uint64_t, uint64_t>>> m_itemPlaces;
    std::map<uint32_t, std::vector<uint32_t>> m_itemProperties;
    uint64_t m_associations = 0;
    // Item types, places, properties and associations kept at most (each).
    static constexpr size_t maxProperties = 1u << 16;
    // The properties in ipco, in order: type and data span.
    struct ItemProperty {
        uint32_t type = 0;
        uint64_t begin = 0;
        uint64_t end = 0;
    };
    std::vector<ItemProperty> m_properties;
    uint64_t m_propertyCount = 0;       // properties in ipco
    uint32_t m_referenceIdWidth = 2;    // bytes of an item number in iref
    bool m_endBySamples = false;
    std::vector<CodedTail> m_codedTails;
    bool m_codedTailsTooLong = false;
    bool m_codedTailMissing = false;
};

// "moov", "mdat", "pnot", "wide", "ftyp" or "skip".
bool isQTFirstAtomType(const QTAtomHeader& header);
// "moov", "trak", "mdia", "minf", "udta" or "cmov".
bool isQTContainerAtom(const QTAtomHeader& header);
// Four characters: ASCII letters, digits or '@', then only spaces after the
// first space.
bool isPlausibleAtomType(const std::string& type);
// A plausible type, and a size that is nonzero and at most `remaining`.
bool isPlausibleAtom(const QTAtomHeader& header, uint64_t remaining);
uint32_t getAtomType(const QTAtomHeader& header);

}  // namespace FileInf
