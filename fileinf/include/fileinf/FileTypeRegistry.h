#pragma once
// The handler records identification tries, in order of trial, each keyed by
// up to six signatures over the data's first 16 bytes.
//
// The registry is filled once (by a static initialiser, or on first use,
// whichever comes first) and never changes afterwards; any thread may read it.
#include <cstdint>
#include <vector>

#include "fileinf/FileTypeHandler.h"

namespace FileInf {

struct FileTypeSignature {
    uint32_t length = 0;  // 0 to 16; bytes beyond it are zero
    uint8_t bytes[16] = {};
};

struct FileTypeRecord {
    static constexpr int signatureCount = 6;
    static constexpr uint32_t headerLength = 16;

    const char* handlerName;  // the handler class, for logs and tests
    FileTypeSignature signatures[signatureCount];
    // Null while the handler is not part of the build; identification skips
    // such a record.
    FileTypeFactory factory;

    // Signature k matches when the first min(length, 16) bytes of `header`
    // (16 bytes) equal its pattern. The list ends at the first empty entry,
    // except that an empty first entry matches any data.
    bool matches(const uint8_t* header) const;
};

// The 44 records in order of trial.
const std::vector<const FileTypeRecord*>& getFileTypeRegistry();
// Fills the registry; later calls do nothing.
void registerFileTypes();

}  // namespace FileInf
