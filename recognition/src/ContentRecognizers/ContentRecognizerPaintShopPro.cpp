#include "recognition/ContentRecognizers/ContentRecognizerPaintShopPro.h"

#include <algorithm>
#include <cstring>

#include "ContentRecognizers/ImageReads.h"
#include "fileinf/PSPParser.h"
#include "recognition/ContentTypeTable.h"

namespace ContentRecognition {

using namespace ImageReads;

ContentRecognizerPaintShopPro::ContentRecognizerPaintShopPro(Utils::DataView* view)
    : ContentRecognizer(view, contentTypeTable[ctiPaintShopPro]) {}

std::unique_ptr<ContentRecognizer> ContentRecognizerPaintShopPro::create(Utils::DataView* view) {
    return std::make_unique<ContentRecognizerPaintShopPro>(view);
}

namespace {

constexpr char fileSignature[32] = "Paint Shop Pro Image File\n\x1a\0\0\0\0";
constexpr uint64_t blockHeaderSize = 14;

}  // namespace

bool ContentRecognizerPaintShopPro::preFilter(const uint8_t* head) {
    return std::memcmp(head, fileSignature, sizeof fileSignature) == 0;
}

uint64_t ContentRecognizerPaintShopPro::getFileSize() {
    // The block walk ends just past the type's largest file; a walk that is
    // still going there belongs to a file too large for the type.
    const uint64_t viewSize = uint64_t(view().getBlockCount()) * view().getBlockSize();
    const uint64_t end = std::min(viewSize, contentTypeTable[ctiPaintShopPro].maxSize + 1);
    FileInf::PSPParser parser(&view(), end);
    const uint64_t walked = parsedEnd(parser, FileInf::Parser::pfAll);
    if (end < viewSize && walked + blockHeaderSize > end) return 0;
    setFileType(parser.getFileType());
    return walked;
}

}  // namespace ContentRecognition
