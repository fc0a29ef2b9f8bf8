/*
 * Sizes a file from the directory its header points to: the entry count at offset 4 must pass
 * first, then the furthest end among the entries becomes the size.
 */
#include "recognition/ContentRecognizers/ContentRecognizerSinarIA.h"

#include "ContentRecognizers/ImageReads.h"
#include "recognition/ContentTypeTable.h"

namespace ContentRecognition {

using namespace ImageReads;

ContentRecognizerSinarIA::ContentRecognizerSinarIA(Utils::DataView* view)
    : ContentRecognizer(view, contentTypeTable[ctiSinarIA]) {}

std::unique_ptr<ContentRecognizer> ContentRecognizerSinarIA::create(Utils::DataView* view) {
    return std::make_unique<ContentRecognizerSinarIA>(view);
}

namespace {

constexpr uint32_t maxEntries = 32;

bool countPasses(uint32_t entries) { return entries >= 1 && entries <= maxEntries; }

}  // namespace

bool ContentRecognizerSinarIA::preFilter(const uint8_t* head) { return countPasses(le32(head + 4)); }

bool ContentRecognizerSinarIA::checkHeader() { return countPasses(le32(read(view(), 0, 12) + 4)); }

uint64_t ContentRecognizerSinarIA::getFileSize() {
    const uint8_t* head = read(view(), 0, 12);
    const uint32_t entries = le32(head + 4);
    // Tested again because this method reads the header for itself; the bound also keeps the loop
    // to at most 32 entries of 16 bytes.
    if (!countPasses(entries)) return 0;
    const uint32_t directory = le32(head + 8);
    // The file ends with the block that ends last.
    uint32_t size = 0;
    for (uint32_t i = 0; i < entries; ++i) {
        const uint8_t* entry = read(view(), uint32_t(directory + 16 * i), 16);
        // An entry's first two words add up to its block's end. Entries may come in any order: 400
        // + 20 before 100 + 50 still gives 420.
        const uint32_t end = le32(entry) + le32(entry + 4);
        if (end > size) size = end;
    }
    return size;
}

}  // namespace ContentRecognition
