#pragma once
// The static description of one content type: how its files start (signatures),
// in which order it is tried among the types matching at one position, how big
// its files may be and which FileType ids it reports. Records are constant data
// (see ContentTypeTable.h); nothing writes them at run time.
#include <cstddef>
#include <cstdint>

namespace ContentRecognition {

inline constexpr uint32_t maxSignatureLength = 32;
inline constexpr uint32_t maxSignatures = 12;
inline constexpr uint32_t maxFileTypes = 32;
inline constexpr uint32_t maxProperties = 8;

// After a sized hit of a type with this flag the type is suspended until the
// end of that file, so a stream is not found again inside itself.
inline constexpr uint32_t FlagTempDisable = 2;

// A byte pattern `offset` bytes after a scan position. Only the first `length`
// bytes of `bytes` count; a length of 0 ends a record's signature list.
struct ContentSignature {
    uint32_t offset;
    uint8_t length;
    uint8_t bytes[maxSignatureLength];
};

// A named setting; a pair whose name is null is skipped.
struct ContentTypeProperty {
    const char* name;
    const char* value;
};

struct ContentTypeRecord {
    char name[48];        // display name; several types may share one
    uint8_t priority;     // lower values are tried first at a position
    uint32_t checkFirst;  // 1: checkHeader must accept at match time; not 0/1: never searched
    uint32_t sizeUnknown; // 1: hits stay pending until the next hit or maxSize
    ContentSignature signatures[maxSignatures];
    uint32_t mode;        // unused
    uint32_t flags;       // FlagTempDisable
    uint64_t minSize;
    uint64_t maxSize;     // for sizeUnknown types: the longest pending span
    uint32_t fileTypes[maxFileTypes];  // FileType ids, ended by the first 0
    ContentTypeProperty properties[maxProperties];
};

// Number of FileType ids of a record (up to the first 0).
uint32_t countFileTypes(const ContentTypeRecord& record);
// Number of signatures of a record (up to the first of length 0).
uint32_t countSignatures(const ContentTypeRecord& record);

// Builds a signature from a string literal, so tables read like the bytes
// they stand for: sig(0, "\x00" "MRM") is the 4 bytes 00 4D 52 4D. The
// literal's terminating NUL is not part of the pattern.
template <size_t N>
constexpr ContentSignature sig(uint32_t offset, const char (&text)[N]) {
    static_assert(N >= 2 && N - 1 <= maxSignatureLength, "signature length must be 1 to 32");
    ContentSignature s{offset, uint8_t(N - 1), {}};
    for (size_t i = 0; i + 1 < N; ++i) s.bytes[i] = uint8_t(text[i]);
    return s;
}

}  // namespace ContentRecognition
