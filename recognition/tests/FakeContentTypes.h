#pragma once
// A small register of made-up content types for analyzer tests. Their
// recognizers read a little-endian 32-bit size at offset 8 of the candidate
// and, for check-first types, accept when the byte at offset 12 is 'Y'.
#include <cstdint>
#include <memory>

#include "recognition/ContentRecognizer.h"
#include "recognition/ContentTypeRecord.h"
#include "recognition/ContentTypeRegister.h"

namespace RecognitionTest {

enum FakeType : uint32_t {
    fakeSized,      // "SZ"
    fakeChecked,    // "CK", check first
    fakeThrower,    // "TH", priority 100, getFileSize throws DataAccessError
    fakeFallback,   // "TH", priority 200
    fakeStream,     // "ST", suspended until the end of each find
    fakePrioB,      // "PR", priority 200
    fakePrioA,      // "PR", priority 50
    fakeNear,       // "NR" at offset 4
    fakeFar,        // "FAR!" at offset 5000
    fakeSpanA,      // "SA", signature only, span 5000
    fakeSpanB,      // "SB", signature only, span 1000000
    fakeTiny,       // "TN", sizes 1024 to 4096 only
    fakeUnexpected, // "UX", getFileSize throws std::runtime_error
    fakeEarly,      // "EA", signature only, priority 10
    fakeLate,       // "EA", sized, priority 150
    fakeTypeCount
};

extern const ContentRecognition::ContentTypeRecord fakeRecords[fakeTypeCount];

// The register over fakeRecords, in FakeType order.
const ContentRecognition::ContentTypeRegister& fakeRegister();

// How many fake recognizers exist right now (to catch leaks and late frees).
int liveFakeRecognizers();

}  // namespace RecognitionTest
