#include "recognition/ContentRecognizers/ContentRecognizerPortableExecutable.h"

#include <algorithm>

#include "ContentRecognizers/ParserSizing.h"
#include "fileinf/Bytes.h"
#include "fileinf/DataView.h"
#include "fileinf/PortableExecutableParser.h"
#include "recognition/ContentTypeTable.h"

namespace ContentRecognition {

ContentRecognizerPortableExecutable::ContentRecognizerPortableExecutable(Utils::DataView* view)
    : ContentRecognizer(view, contentTypeTable[ctiPortableExecutable]) {}

std::unique_ptr<ContentRecognizer> ContentRecognizerPortableExecutable::create(Utils::DataView* view) {
    return std::make_unique<ContentRecognizerPortableExecutable>(view);
}

bool ContentRecognizerPortableExecutable::checkHeader() {
    FileInf::PortableExecutableParser parser(&view());
    return parser.parse(FileInf::Parser::pfAll) == FileInf::Parser::prEndFound;
}

namespace {

using FileInf::Bytes::le16;
using FileInf::Bytes::le32;

// Past the sections, what the headers place after them: the certificates
// (their directory gives a file offset) and the symbol table with its
// strings. `end` when there are none, or they cannot be read; a length that
// would pass `limit` (other bytes in its place) is not taken.
uint64_t recordedEnd(Utils::DataView& view, uint64_t end, uint64_t limit) {
    const auto extend = [&end, limit](uint64_t at, uint64_t length) {
        end = std::max(end, at + length <= limit ? at + length : at);
    };
    const uint8_t* dos = Utils::DataView::fetch(view, 64, 0);
    if (!dos) return end;
    const uint32_t pe = le32(dos + 0x3C);
    const uint8_t* coff = Utils::DataView::fetch(view, 24, pe);
    if (!coff) return end;
    const uint32_t symbols = le32(coff + 12), symbolCount = le32(coff + 16);
    if (symbols != 0) {
        const uint64_t strings = uint64_t(symbols) + 18ull * symbolCount;
        if (const uint8_t* size = Utils::DataView::fetch(view, 4, strings)) extend(strings, le32(size));
    }
    // The optional header: its magic tells where the data directories lie.
    const uint64_t optional = uint64_t(pe) + 24;
    const uint8_t* magic = Utils::DataView::fetch(view, 2, optional);
    if (!magic || (le16(magic) != 0x10B && le16(magic) != 0x20B)) return end;
    const uint64_t directories = optional + (le16(magic) == 0x10B ? 96 : 112);
    const uint8_t* count = Utils::DataView::fetch(view, 4, directories - 4);
    constexpr uint32_t certificateDirectory = 4;
    if (!count || le32(count) <= certificateDirectory) return end;
    if (const uint8_t* certificates = Utils::DataView::fetch(view, 8, directories + 8 * certificateDirectory))
        if (le32(certificates) != 0) extend(le32(certificates), le32(certificates + 4));
    return end;
}

// Whether the first `size` bytes hold the checksum the optional header
// stores (0: none): 16-bit words summed with their carries folded back, the
// checksum field left out, plus the size.
bool checksumHolds(Utils::DataView& view, uint64_t size) {
    const uint8_t* dos = Utils::DataView::fetch(view, 64, 0);
    if (!dos || size > 0xFFFFFFFF) return false;
    const uint64_t field = uint64_t(le32(dos + 0x3C)) + 24 + 64;
    const uint8_t* stored = Utils::DataView::fetch(view, 4, field);
    if (!stored || le32(stored) == 0 || field + 4 > size) return false;
    const uint32_t checksum = le32(stored);
    constexpr uint32_t piece = 4096;
    uint64_t sum = 0;
    for (uint64_t at = 0; at < size; at += piece) {
        const uint32_t length = uint32_t(std::min<uint64_t>(piece, size - at));
        const uint8_t* bytes = Utils::DataView::fetch(view, length, at);
        if (!bytes) return false;
        for (uint32_t i = 0; i < length; i += 2) {
            if (at + i == field || at + i == field + 2) continue;
            sum += i + 1 < length ? le16(bytes + i) : bytes[i];
            sum = (sum & 0xFFFF) + (sum >> 16);
        }
    }
    return uint32_t(((sum & 0xFFFF) + (sum >> 16)) + size) == checksum;
}

}  // namespace

uint64_t ContentRecognizerPortableExecutable::getFileSize() {
    FileInf::PortableExecutableParser parser(&view());
    const ParserSize found = sizeByParser(parser, FileInf::Parser::pfAll, false);
    if (!found.size) return 0;
    setFileType(found.fileType);
    // Whole where the checksum its header stores holds over that size;
    // overlays and files without a checksum could end anywhere.
    const uint64_t size = recordedEnd(view(), found.size, contentTypeTable[ctiPortableExecutable].maxSize);
    return endIfProven(size, checksumHolds(view(), size));
}

}  // namespace ContentRecognition
