#pragma once
// The 177 content types the signature scan knows, in register order: the 54
// types whose recognizer can size a file, then the 123 signature-only types.
// A record's position in this table is its content type index.
#include <cstdint>

#include "recognition/ContentTypeRecord.h"

namespace ContentRecognition {

inline constexpr uint32_t contentTypeTableSize = 177;
// Index of the first signature-only type.
inline constexpr uint32_t firstSignatureOnlyType = 54;

extern const ContentTypeRecord contentTypeTable[contentTypeTableSize];

// Indexes of the types that have a recognizer class of their own.
inline constexpr uint32_t ctiExifJPEG = 13;
inline constexpr uint32_t ctiGenericJPEG = 17;
inline constexpr uint32_t ctiJFIFJPEG = 20;

}  // namespace ContentRecognition
