/*
 * Holds the table that ties header signatures to handler factories and offers it as one shared
 * list of records. matches() is a quick first test on the header bytes; the closer check is left
 * to the analyze() of the handler that a record's factory creates. Signatures overlap, so the
 * order of the rows matters: a header starting FF D8 FF fits both the JPEG row and the one-byte FF
 * of the MP3 row, and 00 00 01 BA fits the MPEG, QuickTime and ICO rows. A new row must therefore
 * stand before the broader ones that would also match its files.
 */
#include "fileinf/FileTypeRegistry.h"

#include <algorithm>

#include "FileTypeAIFF.h"
#include "FileTypeAMR.h"
#include "FileTypeARJ.h"
#include "FileTypeASF.h"
#include "FileTypeBitmap.h"
#include "FileTypeCAB.h"
#include "FileTypeCHM.h"
#include "FileTypeCanonCRW.h"
#include "FileTypeDC2.h"
#include "FileTypeDSS.h"
#include "FileTypeDWG.h"
#include "FileTypeFLV.h"
#include "FileTypeFoveonX3F.h"
#include "FileTypeFujiRAF.h"
#include "FileTypeGIF.h"
#include "FileTypeICO.h"
#include "FileTypeJPEG.h"
#include "FileTypeKodakCommonInfoRAW.h"
#include "FileTypeMID.h"
#include "FileTypeMP3.h"
#include "FileTypeMPEG.h"
#include "FileTypeMTS.h"
#include "FileTypeMXF.h"
#include "FileTypeMinoltaMRW.h"
#include "FileTypeNikonNDF.h"
#include "FileTypeOGG.h"
#include "FileTypeOLEStream.h"
#include "FileTypePCX.h"
#include "FileTypePDF.h"
#include "FileTypePNG.h"
#include "FileTypePSP.h"
#include "FileTypePhaseOneRawTIF.h"
#include "FileTypePhotoshop.h"
#include "FileTypeQTK.h"
#include "FileTypeQuickTime.h"
#include "FileTypeRA.h"
#include "FileTypeRAR.h"
#include "FileTypeRIFF.h"
#include "FileTypeRM.h"
#include "FileTypeRTF.h"
#include "FileTypeSWF.h"
#include "FileTypeSinarIA.h"
#include "FileTypeTIFF.h"
#include "FileTypeWMF.h"
#include "FileTypeZIP.h"

namespace FileInf {

namespace {

// Order of trial. TIFF (3) takes every TIFF-based camera raw and tells them
// apart itself; QuickTime (17) is offered anything starting with a zero byte;
// MTS (40) matches any data, so the records after it only see what MTS
// refuses. Records with a null factory belong to handlers not in this build.
const FileTypeRecord fileTypeRecords[] = {
    {"FileTypeBitmap", {{2, {0x42, 0x4D}}, {2, {0x42, 0x52}}}, &FileTypeBitmap::create},
    {"FileTypePCX", {{3, {0x0A, 0x00, 0x01}}, {3, {0x0A, 0x02, 0x01}}, {3, {0x0A, 0x03, 0x01}}, {3, {0x0A, 0x04, 0x01}}, {3, {0x0A, 0x05, 0x01}}}, &FileTypePCX::create},
    {"FileTypeTIFF", {{4, {0x4D, 0x4D, 0x00, 0x2A}}, {4, {0x49, 0x49, 0x2A, 0x00}}, {4, {0x49, 0x49, 0x52, 0x53}}, {4, {0x49, 0x49, 0x52, 0x4F}}, {4, {0x4D, 0x4D, 0x4F, 0x52}}, {4, {0x49, 0x49, 0x55, 0x00}}}, &FileTypeTIFF::create},
    {"FileTypeJPEG", {{3, {0xFF, 0xD8, 0xFF}}}, &FileTypeJPEG::create},
    {"FileTypeMinoltaMRW", {{4, {0x00, 0x4D, 0x52, 0x4D}}}, &FileTypeMinoltaMRW::create},
    {"FileTypeFujiRAF", {{15, {0x46, 0x55, 0x4A, 0x49, 0x46, 0x49, 0x4C, 0x4D, 0x43, 0x43, 0x44, 0x2D, 0x52, 0x41, 0x57}}}, &FileTypeFujiRAF::create},
    {"FileTypePNG", {{8, {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A}}}, &FileTypePNG::create},
    {"FileTypeFoveonX3F", {{4, {0x46, 0x4F, 0x56, 0x62}}}, &FileTypeFoveonX3F::create},
    {"FileTypeCanonCRW", {{14, {0x49, 0x49, 0x1A, 0x00, 0x00, 0x00, 0x48, 0x45, 0x41, 0x50, 0x43, 0x43, 0x44, 0x52}}}, &FileTypeCanonCRW::create},
    {"FileTypeNikonNDF", {{4, {0x4E, 0x44, 0x46, 0x00}}}, &FileTypeNikonNDF::create},
    {"FileTypeKodakCommonInfoRAW", {{15, {0x4B, 0x6F, 0x64, 0x61, 0x6B, 0x43, 0x6F, 0x6D, 0x6D, 0x6F, 0x6E, 0x49, 0x6E, 0x66, 0x6F}}}, &FileTypeKodakCommonInfoRAW::create},
    {"FileTypeGIF", {{6, {0x47, 0x49, 0x46, 0x38, 0x37, 0x61}}, {6, {0x47, 0x49, 0x46, 0x38, 0x39, 0x61}}}, &FileTypeGIF::create},
    {"FileTypePhotoshop", {{4, {0x38, 0x42, 0x50, 0x53}}}, &FileTypePhotoshop::create},
    {"FileTypeSinarIA", {{4, {0x50, 0x57, 0x41, 0x44}}}, &FileTypeSinarIA::create},
    {"FileTypePhaseOneRawTIF", {{4, {0x49, 0x49, 0x49, 0x49}}, {4, {0x4D, 0x4D, 0x4D, 0x4D}}}, &FileTypePhaseOneRawTIF::create},
    {"FileTypeMPEG", {{4, {0x00, 0x00, 0x01, 0xBA}}}, &FileTypeMPEG::create},
    {"FileTypeQuickTime", {{1, {0x00}}}, &FileTypeQuickTime::create},
    {"FileTypeRIFF", {{4, {0x52, 0x49, 0x46, 0x46}}}, &FileTypeRIFF::create},
    {"FileTypeASF", {{16, {0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11, 0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C}}}, &FileTypeASF::create},
    {"FileTypeMP3", {{1, {0xFF}}, {3, {0x49, 0x44, 0x33}}}, &FileTypeMP3::create},
    {"FileTypeRA", {{4, {0x2E, 0x72, 0x61, 0xFD}}}, &FileTypeRA::create},
    {"FileTypeRM", {{4, {0x2E, 0x52, 0x4D, 0x46}}}, &FileTypeRM::create},
    {"FileTypeDC2", {{6, {0x01, 0x20, 0x01, 0x00, 0x00, 0x00}}, {6, {0x01, 0x20, 0x0D, 0x00, 0x00, 0x00}}, {6, {0x01, 0x20, 0x01, 0x00, 0x01, 0x00}}, {6, {0x01, 0x20, 0x0D, 0x00, 0x01, 0x00}}}, &FileTypeDC2::create},
    {"FileTypeQTK", {{4, {0x71, 0x6B, 0x74, 0x6B}}, {4, {0x71, 0x6B, 0x74, 0x6E}}}, &FileTypeQTK::create},
    {"FileTypeCAB", {{4, {0x4D, 0x53, 0x43, 0x46}}}, &FileTypeCAB::create},
    {"FileTypeZIP", {{4, {0x50, 0x4B, 0x03, 0x04}}}, &FileTypeZIP::create},
    {"FileTypeARJ", {{2, {0x60, 0xEA}}}, &FileTypeARJ::create},
    {"FileTypeRAR", {{7, {0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00}}}, &FileTypeRAR::create},
    {"FileTypeMID", {{4, {0x4D, 0x54, 0x68, 0x64}}}, &FileTypeMID::create},
    {"FileTypeWMF", {{6, {0xD7, 0xCD, 0xC6, 0x9A, 0x00, 0x00}}, {8, {0x01, 0x00, 0x00, 0x00, 0x58, 0x00, 0x00, 0x00}}}, &FileTypeWMF::create},
    {"FileTypeOLEStream", {{8, {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1}}}, &FileTypeOLEStream::create},
    {"FileTypeAMR", {{6, {0x23, 0x21, 0x41, 0x4D, 0x52, 0x0A}}}, &FileTypeAMR::create},
    {"FileTypeDSS", {{6, {0x02, 0x64, 0x73, 0x73, 0x01, 0x00}}, {6, {0x03, 0x64, 0x73, 0x32, 0x02, 0x00}}}, &FileTypeDSS::create},
    {"FileTypeICO", {{3, {0x00, 0x00, 0x01}}, {3, {0x00, 0x00, 0x02}}}, &FileTypeICO::create},
    {"FileTypeFLV", {{3, {0x46, 0x4C, 0x56}}}, &FileTypeFLV::create},
    {"FileTypeMXF", {{14, {0x06, 0x0E, 0x2B, 0x34, 0x02, 0x05, 0x01, 0x01, 0x0D, 0x01, 0x02, 0x01, 0x01, 0x02}}}, &FileTypeMXF::create},
    {"FileTypePDF", {{5, {0x25, 0x50, 0x44, 0x46, 0x2D}}, {10, {0x25, 0x21, 0x50, 0x53, 0x2D, 0x41, 0x64, 0x6F, 0x62, 0x65}}}, &FileTypePDF::create},
    {"FileTypeAIFF", {{4, {0x46, 0x4F, 0x52, 0x4D}}}, &FileTypeAIFF::create},
    {"FileTypeRTF", {{5, {0x7B, 0x5C, 0x72, 0x74, 0x66}}}, &FileTypeRTF::create},
    {"FileTypeMTS", {{0, {}}}, &FileTypeMTS::create},
    {"FileTypeCHM", {{4, {0x49, 0x54, 0x53, 0x46}}}, &FileTypeCHM::create},
    {"FileTypePSP", {{16, {0x50, 0x61, 0x69, 0x6E, 0x74, 0x20, 0x53, 0x68, 0x6F, 0x70, 0x20, 0x50, 0x72, 0x6F, 0x20, 0x49}}}, &FileTypePSP::create},
    {"FileTypeDWG", {{4, {0x41, 0x43, 0x31, 0x30}}}, &FileTypeDWG::create},
    {"FileTypeSWF", {{3, {0x43, 0x57, 0x53}}, {3, {0x46, 0x57, 0x53}}}, &FileTypeSWF::create},
    {"FileTypeOGG", {{4, {0x4F, 0x67, 0x67, 0x53}}}, &FileTypeOGG::create},
};

// Collects pointers to the rows in table order, which keeps the order of trial. The table has
// static storage, so the pointers stay valid as long as the program runs. It is also defined above
// registeredAtStartUp, so it is ready when that initialiser gets here.
std::vector<const FileTypeRecord*> buildRegistry() {
    std::vector<const FileTypeRecord*> registry;
    // The loop variable has to be a reference: with a copy, each stored pointer would refer to an
    // object gone after its turn.
    for (const FileTypeRecord& record : fileTypeRecords) registry.push_back(&record);
    return registry;
}

// Registered before the application starts.
const bool registeredAtStartUp = (registerFileTypes(), true);

}  // namespace

// Tells whether the header starts with one of the record's signatures. No length is passed, so the
// caller must supply at least as many bytes as the longest signature compared, up to headerLength.
// For a header starting FF FB, the JPEG row fails at its second byte, while the MP3 row matches on
// its first signature.
bool FileTypeRecord::matches(const uint8_t* header) const {
    for (int k = 0; k < signatureCount; ++k) {
        const FileTypeSignature& signature = signatures[k];
        // An empty signature in first place matches whatever the header holds, as in the MTS row.
        // In a later place it ends the search without a match, so signatures behind it are not
        // looked at.
        if (signature.length == 0) return k == 0;
        // A signature longer than headerLength is compared only as far as the header goes; the
        // bytes beyond that do not count.
        const uint32_t length = std::min(signature.length, headerLength);
        // One fitting signature is enough: a header with GIF89a fails the GIF row's first
        // signature and passes on the second.
        if (std::equal(signature.bytes, signature.bytes + length, header)) return true;
    }
    // Also reached when signatureCount is 0, so a record without signatures matches nothing,
    // unlike one whose first signature is empty.
    return false;
}

// Callers share one constant list and get a reference to it, not a copy, so they need not free or
// store it.
const std::vector<const FileTypeRecord*>& getFileTypeRegistry() {
    // Built during the first call and kept until the program ends; the language guarantees a
    // single initialisation even if several threads make that first call together.
    static const std::vector<const FileTypeRecord*> registry = buildRegistry();
    return registry;
}

// Called for its effect alone, which is to have the list built ahead of its first real use.
// Calling it again is harmless, as the list already exists then.
void registerFileTypes() { (void)getFileTypeRegistry(); }

}  // namespace FileInf
