#include "recognition/ContentRecognizers/ContentRecognizerResourceInterchangeFileFormat.h"

#include <cstring>
#include <string>

#include "ContentRecognizers/ImageReads.h"
#include "fileinf/FileTypes.h"
#include "framework/LogEntry.h"
#include "recognition/ContentTypeTable.h"

namespace ContentRecognition {

using namespace ImageReads;

ContentRecognizerResourceInterchangeFileFormat::ContentRecognizerResourceInterchangeFileFormat(
    Utils::DataView* view)
    : ContentRecognizer(view, contentTypeTable[ctiResourceInterchangeFileFormat]) {}

std::unique_ptr<ContentRecognizer> ContentRecognizerResourceInterchangeFileFormat::create(Utils::DataView* view) {
    return std::make_unique<ContentRecognizerResourceInterchangeFileFormat>(view);
}

namespace {

bool isRiffLetter(uint8_t byte) { return byte == 'F' || byte == 'X'; }

bool isFourCC(const uint8_t* id) {
    for (int i = 0; i < 4; ++i)
        if (id[i] < 0x20 || id[i] > 0x7E) return false;
    return true;
}

// Lists inside lists are walked this deep; deeper ones are taken by their size.
constexpr int maxWalkDepth = 4;

// Walks the chunks in [from, end): each must have a four-character id and
// fit inside its parent (a final pad byte may reach one past it); lists are
// walked inside too. Returns end when they fill the range, else where the
// first chunk that is not one starts: the file was cut or damaged there.
uint64_t walkChunks(Utils::DataView& view, bool littleEndian, uint64_t from, uint64_t end, int depth) {
    while (from + 8 <= end) {
        const uint8_t* header = Utils::DataView::fetch(view, 8, from);
        if (header == nullptr || !isFourCC(header)) return from;
        const uint32_t size = littleEndian ? le32(header + 4) : be32(header + 4);
        const uint64_t next = from + 8 + size;
        // A chunk running past the form is taken up to the form's end (some
        // writers size the last chunk wrongly); past its list, it is damage.
        if (next > end) return depth == 0 ? end : from;
        if (depth < maxWalkDepth && size >= 4 && std::memcmp(header, "LIST", 4) == 0) {
            const uint8_t* type = Utils::DataView::fetch(view, 4, from + 8);
            if (type == nullptr || !isFourCC(type)) return from;
            const uint64_t inner = walkChunks(view, littleEndian, from + 12, next, depth + 1);
            if (inner != next) return inner;
        }
        from = next + (next & 1);
    }
    return end;  // fewer than 8 bytes left: padding
}

struct FormType {
    char form[5];
    uint32_t fileType;
};
constexpr FormType formTypes[] = {
    {"AVI ", ftAVI}, {"WAVE", ftWAV}, {"RMID", ftRMI}, {"CDRA", ftCDR}, {"CDRB", ftCDT},
    {"CDR9", ftPAT}, {"CMX1", ftCMX}, {"ACON", ftANI}, {"DLS ", ftDLS}, {"WEBP", ftWEBP},
};

}  // namespace

bool ContentRecognizerResourceInterchangeFileFormat::preFilter(const uint8_t* head) { return isRiffLetter(head[3]); }

bool ContentRecognizerResourceInterchangeFileFormat::checkHeader() { return isRiffLetter(read(view(), 3, 1)[0]); }

uint64_t ContentRecognizerResourceInterchangeFileFormat::getFileSize() {
    const bool littleEndian = read(view(), 3, 1)[0] == 'F';
    const uint8_t* sizeField = read(view(), 4, 4);
    const uint32_t chunkSize = littleEndian ? le32(sizeField) : be32(sizeField);
    // Wraps past 4 GiB as the 32-bit field does.
    const uint32_t size = chunkSize + 8;
    const uint8_t* form = read(view(), 8, 4);
    uint32_t fileType = ftRIFF;
    for (const FormType& known : formTypes)
        if (std::memcmp(form, known.form, 4) == 0) fileType = known.fileType;
    if (fileType == ftRIFF)
        KX_LOG(Log::llDebug) << "Unrecognized RIFF content: " << std::string(reinterpret_cast<const char*>(form), 4);
    setFileType(fileType);
    // A header size the chunks do not fill is not trusted: the file ends
    // where its chunks stop (a cut or damaged file, or another file's bytes).
    const uint64_t walked = walkChunks(view(), littleEndian, 12, size, 0);
    // Chunks that fill the header's size end where it says.
    if (walked == size) setEnd(FileEnd::marked);
    return walked > 12 ? walked : 0;
}

}  // namespace ContentRecognition
