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
inline constexpr uint32_t ctiBitmap = 8;
inline constexpr uint32_t ctiCanonCRW = 10;
inline constexpr uint32_t ctiFoveonX3F = 15;
inline constexpr uint32_t ctiFujifilmRAF = 16;
inline constexpr uint32_t ctiGraphicsInterchangeFormat = 18;
inline constexpr uint32_t ctiIconCursor = 19;
inline constexpr uint32_t ctiKodakCommonInfoRAW = 21;
inline constexpr uint32_t ctiKodakDC2 = 22;
inline constexpr uint32_t ctiMinoltaMRW = 23;
inline constexpr uint32_t ctiNikonNDF = 29;
inline constexpr uint32_t ctiOlympusORF = 32;
inline constexpr uint32_t ctiPaintShopPro = 33;
inline constexpr uint32_t ctiPanasonicRAW = 34;
inline constexpr uint32_t ctiPhaseOneRawTIF = 36;
inline constexpr uint32_t ctiPhotoShopData = 37;
inline constexpr uint32_t ctiPortableNetworkGraphics = 39;
inline constexpr uint32_t ctiSinarIA = 47;
inline constexpr uint32_t ctiTaggedImageFileFormat = 49;
inline constexpr uint32_t ctiWindowsMetaFile = 51;
inline constexpr uint32_t ctiZSoftPCX = 53;
// Audio and video.
inline constexpr uint32_t ctiAdvancedAudioCoding = 1;
inline constexpr uint32_t ctiAdvancedSystemsFormat = 2;
inline constexpr uint32_t ctiAIFF = 3;
inline constexpr uint32_t ctiAMR = 4;
inline constexpr uint32_t ctiAppleQuickTake = 5;
inline constexpr uint32_t ctiDigitalSpeechStandard = 12;
inline constexpr uint32_t ctiFLV = 14;
inline constexpr uint32_t ctiMPEG = 24;
inline constexpr uint32_t ctiMPEG3 = 25;
inline constexpr uint32_t ctiMTS = 26;
inline constexpr uint32_t ctiMusicalInstrumentDigitalInterface = 27;
inline constexpr uint32_t ctiMXF = 28;
inline constexpr uint32_t ctiOGG = 30;
inline constexpr uint32_t ctiQuickTime = 40;
inline constexpr uint32_t ctiRealAudio = 42;
inline constexpr uint32_t ctiRealMedia = 43;
inline constexpr uint32_t ctiResourceInterchangeFileFormat = 44;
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
