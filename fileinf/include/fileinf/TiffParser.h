#pragma once
// Reads a TIFF structure (plain TIFF, the TIFF-based camera raws, the TIFF of
// an Exif APP1 segment) into a tree of files, IFDs and tags, and computes where
// the TIFF data ends. It decodes no pictures.
//
// The parser is itself a view whose offset 0 is the TIFF header inside the
// view it was given; all TIFF offsets count from there, and tag values are read
// through the parser. The given view is not owned and must outlive the parser;
// the tree belongs to the parser and lives until the next parse or the
// parser's destruction. One thread at a time.
//
// Damaged and hostile data is expected: every IFD offset is visited at most
// once per parse, nested structures (maker notes with their own header, Exif
// JPEGs in tag 46) nest at most maxNesting levels, pointer recursion is capped
// at maxIFDDepth, and a parse reads at most maxIFDs IFDs. A structure past a
// cap fails like any other failed sub-structure.
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <unordered_map>
#include <vector>

#include "fileinf/DataView.h"
#include "fileinf/FileInfo.h"
#include "fileinf/TiffNode.h"
#include "fileinf/TiffTag.h"

namespace FileInf {

class TiffParser : public Utils::DataView {
public:
    static constexpr uint32_t maxNesting = 4;
    static constexpr uint32_t maxIFDDepth = 32;
    static constexpr uint32_t maxIFDs = 4096;
    // Rounds of the search for unlinked IFDs after the image data.
    static constexpr uint32_t maxProbeRounds = 16;
    // Tags and pointer offsets examined while following pointers, per parse.
    static constexpr uint32_t maxPointerVisits = 1u << 22;

    // No reading yet. headerOffset is the TIFF header's position in view.
    TiffParser(Utils::DataView* view, uint64_t headerOffset);
    ~TiffParser() override;

    void setReadAhead(uint64_t bytes) override;
    uint32_t getBlockSize() const override;
    uint64_t getBlockCount() const override;
    uint32_t getMaxDataLength() const override;
    uint64_t alignOffset(uint64_t offset) const override;
    const uint8_t* getData(uint64_t offset, uint32_t length) override;

    // 0 read cleanly; 1 read, but some entry or sub-structure was invalid;
    // 2 not a TIFF structure (the tree is deleted). Each call starts from
    // scratch. Never throws.
    int parse();
    // Walks the IFD chain at ifdOffset without reading a header (an Olympus
    // maker note has none). Same results as parse; never throws.
    int build(TiffHeaderKind headerKind, uint32_t byteOrder, uint32_t ifdOffset);

    TiffFile* getRoot() const { return m_root.get(); }
    // Gives the tree up (for attaching it to an enclosing tree).
    std::unique_ptr<TiffFile> releaseRoot() {
        forgetEnds();
        return std::move(m_root);
    }
    // boLSB or boMSB; boUnknown before a header was read.
    ByteOrder getByteOrder() const { return ByteOrder(m_byteOrder); }
    uint64_t getHeaderOffset() const { return m_headerOffset; }
    uint32_t getLastZeroLink() const { return m_lastZeroLink; }

    // Where the TIFF data ends, relative to the header: the largest of the
    // four extents below, plus the 4 bytes of a terminating zero link when the
    // structure ends with one.
    uint32_t getEndOffset();
    // Largest StripOffsets + StripByteCounts over the IFDs of the file.
    uint32_t getStripsEnd();
    // Largest TileOffsets + TileByteCounts over the IFDs of the file.
    uint32_t getTilesEnd();
    // Largest JPEGInterchangeFormat + JPEGInterchangeFormatLength.
    uint32_t getThumbnailEnd();
    // Largest end of an IFD or an out-of-line value in the whole tree.
    uint32_t getStructureEnd();
    // Where the data ends as far as the entries read soundly tell, for a
    // structure cut short (bytes of another kind read where its directories
    // were): in each IFD only the entries before its first invalid one count,
    // and an IFD with none counts not at all. The largest end of such an IFD,
    // of those entries' out-of-line values, strips, tiles and thumbnail, and
    // of what the IFDs they lead to name, from the outermost header; 0 when
    // nothing was read soundly.
    uint32_t getSoundEnd();

    // Plausibility test of an IFD at offset: an entry count of 1 to 1023 and
    // entries with known types and valid counts. Never throws.
    bool looksLikeIFD(uint32_t offset);

private:
    // Shared by a parser and the nested parsers it starts.
    struct Budget {
        uint32_t depth = 0;
        uint32_t ifdsRead = 0;
        uint32_t pointerVisits = 0;
    };

    TiffParser(Utils::DataView* view, uint64_t headerOffset, Budget* budget, uint32_t nesting);

    void resetTree();
    int buildUnguarded(TiffHeaderKind headerKind, uint32_t byteOrder, uint32_t ifdOffset);
    int readIFDChain(uint32_t offset, TiffNode* parent, bool check);
    int readEntries(TiffIFD& ifd);
    bool followPointerTags(TiffIFD& ifd);
    int readSubIFDs(TiffTag& tag, bool check);
    int readEmbeddedExif(TiffTag& tag);
    int readMakerNote(TiffTag& tag);
    int readIFDChainAt(uint64_t offset, TiffTag& tag);
    // Parses a nested structure with its header at headerOffset and attaches
    // its root to tag. olympus: no header, IFD at 12, this parser's byte order.
    int readNested(TiffTag& tag, uint64_t headerOffset, bool olympus);
    uint64_t pairExtent(const TiffIFD& ifd, uint16_t offsetsId, uint16_t lengthsId);
    // Largest offset + length over the pair's elements; 0 when either is null.
    uint64_t pairExtent(const TiffTag* offsets, const TiffTag* lengths);
    // The number of entries of the IFD before its first invalid one.
    static size_t soundEntries(const TiffIFD& ifd);
    // Every IFD of the tree, as TiffNode::collectIFDs gives them.
    std::vector<TiffIFD*> allIFDs() const;
    uint32_t pairsEnd(const std::vector<TiffIFD*>& ifds, uint16_t offsetsId, uint16_t lengthsId,
                      std::unordered_map<const TiffIFD*, uint64_t>& cache);
    uint32_t thumbnailEnd(const std::vector<TiffIFD*>& ifds);
    // The largest of the four extents, the IFDs collected once. It and the
    // structure's end are kept until the tree changes (forgetEnds).
    uint32_t knownDataEnd();
    void forgetEnds();
    bool readElements(const TiffTag& tag, uint64_t first, uint32_t count, uint64_t* out);
    size_t rootIFDCount() const;

    Utils::DataView* m_view;
    uint64_t m_headerOffset;
    uint32_t m_byteOrder = 0;
    std::unique_ptr<TiffFile> m_root;
    std::set<uint32_t> m_visited;
    uint32_t m_lastZeroLink = 0;
    Budget m_ownBudget;
    Budget* m_budget;
    uint32_t m_nesting;
    // Strip and tile extents per IFD: an IFD never changes once read.
    std::unordered_map<const TiffIFD*, uint64_t> m_stripsCache;
    std::unordered_map<const TiffIFD*, uint64_t> m_tilesCache;
    std::optional<uint32_t> m_knownEnd;
    std::optional<uint32_t> m_structureEnd;
};

}  // namespace FileInf
