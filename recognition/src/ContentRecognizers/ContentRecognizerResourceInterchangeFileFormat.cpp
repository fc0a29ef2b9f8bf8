#include "recognition/ContentRecognizers/ContentRecognizerResourceInterchangeFileFormat.h"

#include <cstring>
#include <string>

#include "ContentRecognizers/ChunkWalk.h"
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
    bool lastChecked = false;
    const uint64_t walked = ChunkWalk::walkChunks(view(), littleEndian, 12, size, 0, &lastChecked);
    // Sound samples are sized by their chunk alone.
    if (fileType == ftWAV) setSizedOverRawData();
    // Chunks that fill the header's size end where it says, proven when the
    // last of them checks out; else the file was cut there, or the medium
    // ends first.
    if (walked == size) return endIfProven(walked, lastChecked);
    if (walked <= 12) return 0;
    return endNotFound(walked + 8 > view().getSize() ? view().getSize() : walked);
}

}  // namespace ContentRecognition
