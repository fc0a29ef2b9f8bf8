#pragma once
// Walks the blocks of a RAR archive (the format that opens with the 7-byte
// marker block, or the 8-byte signature of version 5 with its variable-length
// headers): measures the archive and gathers its statistics. The
// end-of-archive block belongs to the archive; a block of an unknown type (or
// another archive's marker) ends it at its start. Parse flags are ignored (the
// whole walk always runs); firstFailingBlock checks the CRCs the archive
// records. The view is not owned. One thread at a time.
#include <cstdint>
#include <vector>

#include "fileinf/ArchiveStatistics.h"
#include "fileinf/Parser.h"

namespace FileInf {

class RARParser : public Parser {
public:
    // end ~0 means the end of the view.
    explicit RARParser(Utils::DataView* view, uint64_t end = ~uint64_t(0));
    ~RARParser() override;

    const ArchiveStatistics& getStatistics() const { return m_statistics; }
    // Whether the walk ended on the archive's end-of-archive block.
    bool sawEndBlock() const { return m_endBlock; }

    static constexpr uint64_t noFailingBlock = ~uint64_t(0);
    // After a parse: the offset of the first block whose header CRC fails,
    // or of the first stored member whose data fails its CRC-32;
    // noFailingBlock when none. Compressed, encrypted or split members hold
    // data no check here reads: hasUncheckedMembers tells.
    uint64_t firstFailingBlock();
    bool hasUncheckedMembers() const { return m_uncheckedMembers; }

protected:
    int doParse() override;
    void reset() override;

private:
    int parseVersion5();

    struct Block {
        uint64_t at;         // its first byte (its CRC field)
        uint64_t crcFrom;    // the range its header CRC covers
        uint64_t crcLength;
        uint32_t headerCrc;  // as stored (version 4: its low 16 bits)
        bool fullCrc;        // version 5 stores all 32 bits
        bool dataChecked;    // stored data with a CRC-32 of its own
        bool dataUnchecked;  // data no check here reads
        uint64_t data, dataLength;
        uint32_t dataCrc;
    };
    // For a version 5 file or service header read up to `at`: whether its
    // data is stored with a CRC-32 a check can read.
    void describeData5(Block& block, uint64_t at, uint64_t headerEnd, uint64_t extra, uint64_t flags);

    ArchiveStatistics m_statistics;
    bool m_endBlock = false;
    bool m_uncheckedMembers = false;
    std::vector<Block> m_blocks;
};

}  // namespace FileInf
