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
// Archives, executables and documents.
inline constexpr uint32_t ctiAdobeDirectorCompressedResource = 0;
inline constexpr uint32_t ctiArchiverRobertJung = 6;
inline constexpr uint32_t ctiAutocadDrawing = 7;
inline constexpr uint32_t ctiCabinet = 9;
inline constexpr uint32_t ctiCHM = 11;
inline constexpr uint32_t ctiOLEStream = 31;
inline constexpr uint32_t ctiPDF = 35;
inline constexpr uint32_t ctiPortableExecutable = 38;
inline constexpr uint32_t ctiRoshalArchive = 41;
inline constexpr uint32_t ctiRTF = 45;
inline constexpr uint32_t ctiShockwaveFlash = 46;
inline constexpr uint32_t ctiTapeArchive = 48;
inline constexpr uint32_t ctiUnixArchive = 50;
inline constexpr uint32_t ctiZIP = 52;

}  // namespace ContentRecognition
