/*
 * Ties each content type's record to the code that recognizes it and keeps the pairs in one
 * process-wide register. Two compile-time lookups, keyed by content type index, give the factory
 * and the optional pre-filter of a parser-backed type; the signature-only types name their class
 * directly. The first call of get() walks both type lists, fills the entries in list order and
 * logs a table of the file types covered. After that callers work through a const reference: they
 * read entries by position and have createRecognizer build a recognizer over a view with a type's
 * current properties.
 */
#include "recognition/ContentTypeRegister.h"

#include <map>
#include <stdexcept>

#include "fileinf/FileTypes.h"
#include "framework/LogEntry.h"
#include "recognition/ContentRecognizers/ContentRecognizerBitmap.h"
#include "recognition/ContentRecognizers/ContentRecognizerCanonCRW.h"
#include "recognition/ContentRecognizers/ContentRecognizerExifJPEG.h"
#include "recognition/ContentRecognizers/ContentRecognizerFoveonX3F.h"
#include "recognition/ContentRecognizers/ContentRecognizerFujifilmRAF.h"
#include "recognition/ContentRecognizers/ContentRecognizerGenericJPEG.h"
#include "recognition/ContentRecognizers/ContentRecognizerGraphicsInterchangeFormat.h"
#include "recognition/ContentRecognizers/ContentRecognizerIconCursor.h"
#include "recognition/ContentRecognizers/ContentRecognizerJFIFJPEG.h"
#include "recognition/ContentRecognizers/ContentRecognizerAdobeDirectorCompressedResource.h"
#include "recognition/ContentRecognizers/ContentRecognizerArchiverRobertJung.h"
#include "recognition/ContentRecognizers/ContentRecognizerAutocadDrawing.h"
#include "recognition/ContentRecognizers/ContentRecognizerCHM.h"
#include "recognition/ContentRecognizers/ContentRecognizerCabinet.h"
#include "recognition/ContentRecognizers/ContentRecognizerKodakCommonInfoRAW.h"
#include "recognition/ContentRecognizers/ContentRecognizerKodakDC2.h"
#include "recognition/ContentRecognizers/ContentRecognizerMinoltaMRW.h"
#include "recognition/ContentRecognizers/ContentRecognizerNikonNDF.h"
#include "recognition/ContentRecognizers/ContentRecognizerOLEStream.h"
#include "recognition/ContentRecognizers/ContentRecognizerOlympusORF.h"
#include "recognition/ContentRecognizers/ContentRecognizerPDF.h"
#include "recognition/ContentRecognizers/ContentRecognizerPaintShopPro.h"
#include "recognition/ContentRecognizers/ContentRecognizerPanasonicRAW.h"
#include "recognition/ContentRecognizers/ContentRecognizerPhaseOneRawTIF.h"
#include "recognition/ContentRecognizers/ContentRecognizerPhotoShopData.h"
#include "recognition/ContentRecognizers/ContentRecognizerPortableExecutable.h"
#include "recognition/ContentRecognizers/ContentRecognizerPortableNetworkGraphics.h"
#include "recognition/ContentRecognizers/ContentRecognizerRTF.h"
#include "recognition/ContentRecognizers/ContentRecognizerRoshalArchive.h"
#include "recognition/ContentRecognizers/ContentRecognizerShockwaveFlash.h"
#include "recognition/ContentRecognizers/ContentRecognizerSinarIA.h"
#include "recognition/ContentRecognizers/ContentRecognizerTaggedImageFileFormat.h"
#include "recognition/ContentRecognizers/ContentRecognizerTapeArchive.h"
#include "recognition/ContentRecognizers/ContentRecognizerUnixArchive.h"
#include "recognition/ContentRecognizers/ContentRecognizerWindowsMetaFile.h"
#include "recognition/ContentRecognizers/ContentRecognizerZIP.h"
#include "recognition/ContentRecognizers/ContentRecognizerZSoftPCX.h"
#include "recognition/ContentRecognizers/ContentRecognizerAdvancedAudioCoding.h"
#include "recognition/ContentRecognizers/ContentRecognizerAdvancedSystemsFormat.h"
#include "recognition/ContentRecognizers/ContentRecognizerAIFF.h"
#include "recognition/ContentRecognizers/ContentRecognizerAMR.h"
#include "recognition/ContentRecognizers/ContentRecognizerAppleQuickTake.h"
#include "recognition/ContentRecognizers/ContentRecognizerDigitalSpeechStandard.h"
#include "recognition/ContentRecognizers/ContentRecognizerFLV.h"
#include "recognition/ContentRecognizers/ContentRecognizerMPEG.h"
#include "recognition/ContentRecognizers/ContentRecognizerMPEG3.h"
#include "recognition/ContentRecognizers/ContentRecognizerMTS.h"
#include "recognition/ContentRecognizers/ContentRecognizerMusicalInstrumentDigitalInterface.h"
#include "recognition/ContentRecognizers/ContentRecognizerMXF.h"
#include "recognition/ContentRecognizers/ContentRecognizerOGG.h"
#include "recognition/ContentRecognizers/ContentRecognizerQuickTime.h"
#include "recognition/ContentRecognizers/ContentRecognizerRealAudio.h"
#include "recognition/ContentRecognizers/ContentRecognizerRealMedia.h"
#include "recognition/ContentRecognizers/ContentRecognizerResourceInterchangeFileFormat.h"
#include "recognition/ContentRecognizers/SignatureOnlyRecognizers.h"
#include "recognition/ContentTypeImpl.h"
#include "recognition/ContentTypeRecord.h"
#include "recognition/ContentTypeTable.h"

namespace ContentRecognition {

namespace {

// Types whose sizing code is not written yet: the base class over the type's
// record answers false and 0, so candidates of these types are rejected.
template <uint32_t Index>
std::unique_ptr<ContentRecognizer> createPlainRecognizer(Utils::DataView* view) {
    // Checked when the fallback is instantiated for an index: a signature-only type has a create
    // function of its own and is registered through the other list, so reaching this function with
    // such an index stops the build.
    static_assert(Index < firstSignatureOnlyType);
    return std::make_unique<ContentRecognizer>(view, contentTypeTable[Index]);
}

// The factory of a sized type: its own class where one exists.
template <uint32_t Index>
constexpr ContentRecognizerFactory parserBackedFactory = &createPlainRecognizer<Index>;
// Each specialization replaces the fallback for one index. All of them have to stand before
// registerAll, whose list expansion is the first use: a specialization declared after the general
// template was already instantiated for that index is ill-formed, and a compiler need not report
// it. A new type needs its include, a specialization here and a row in the list below. Without the
// specialization the code still compiles, but the type gets the plain recognizer, which turns its
// candidates down.
template <>
constexpr ContentRecognizerFactory parserBackedFactory<ctiExifJPEG> = &ContentRecognizerExifJPEG::create;
template <>
constexpr ContentRecognizerFactory parserBackedFactory<ctiGenericJPEG> = &ContentRecognizerGenericJPEG::create;
template <>
constexpr ContentRecognizerFactory parserBackedFactory<ctiJFIFJPEG> = &ContentRecognizerJFIFJPEG::create;
template <>
constexpr ContentRecognizerFactory parserBackedFactory<ctiBitmap> = &ContentRecognizerBitmap::create;
template <>
constexpr ContentRecognizerFactory parserBackedFactory<ctiCanonCRW> = &ContentRecognizerCanonCRW::create;
template <>
constexpr ContentRecognizerFactory parserBackedFactory<ctiFoveonX3F> = &ContentRecognizerFoveonX3F::create;
template <>
constexpr ContentRecognizerFactory parserBackedFactory<ctiFujifilmRAF> = &ContentRecognizerFujifilmRAF::create;
template <>
constexpr ContentRecognizerFactory parserBackedFactory<ctiGraphicsInterchangeFormat> = &ContentRecognizerGraphicsInterchangeFormat::create;
template <>
constexpr ContentRecognizerFactory parserBackedFactory<ctiIconCursor> = &ContentRecognizerIconCursor::create;
template <>
constexpr ContentRecognizerFactory parserBackedFactory<ctiKodakCommonInfoRAW> = &ContentRecognizerKodakCommonInfoRAW::create;
template <>
constexpr ContentRecognizerFactory parserBackedFactory<ctiKodakDC2> = &ContentRecognizerKodakDC2::create;
template <>
constexpr ContentRecognizerFactory parserBackedFactory<ctiMinoltaMRW> = &ContentRecognizerMinoltaMRW::create;
template <>
constexpr ContentRecognizerFactory parserBackedFactory<ctiNikonNDF> = &ContentRecognizerNikonNDF::create;
template <>
constexpr ContentRecognizerFactory parserBackedFactory<ctiOlympusORF> = &ContentRecognizerOlympusORF::create;
template <>
constexpr ContentRecognizerFactory parserBackedFactory<ctiPaintShopPro> = &ContentRecognizerPaintShopPro::create;
template <>
constexpr ContentRecognizerFactory parserBackedFactory<ctiPanasonicRAW> = &ContentRecognizerPanasonicRAW::create;
template <>
constexpr ContentRecognizerFactory parserBackedFactory<ctiPhaseOneRawTIF> = &ContentRecognizerPhaseOneRawTIF::create;
template <>
constexpr ContentRecognizerFactory parserBackedFactory<ctiPhotoShopData> = &ContentRecognizerPhotoShopData::create;
template <>
constexpr ContentRecognizerFactory parserBackedFactory<ctiPortableNetworkGraphics> = &ContentRecognizerPortableNetworkGraphics::create;
template <>
constexpr ContentRecognizerFactory parserBackedFactory<ctiSinarIA> = &ContentRecognizerSinarIA::create;
template <>
constexpr ContentRecognizerFactory parserBackedFactory<ctiTaggedImageFileFormat> = &ContentRecognizerTaggedImageFileFormat::create;
template <>
constexpr ContentRecognizerFactory parserBackedFactory<ctiWindowsMetaFile> = &ContentRecognizerWindowsMetaFile::create;
template <>
constexpr ContentRecognizerFactory parserBackedFactory<ctiZSoftPCX> = &ContentRecognizerZSoftPCX::create;
template <>
constexpr ContentRecognizerFactory parserBackedFactory<ctiAdobeDirectorCompressedResource> = &ContentRecognizerAdobeDirectorCompressedResource::create;
template <>
constexpr ContentRecognizerFactory parserBackedFactory<ctiArchiverRobertJung> = &ContentRecognizerArchiverRobertJung::create;
template <>
constexpr ContentRecognizerFactory parserBackedFactory<ctiAutocadDrawing> = &ContentRecognizerAutocadDrawing::create;
template <>
constexpr ContentRecognizerFactory parserBackedFactory<ctiCabinet> = &ContentRecognizerCabinet::create;
template <>
constexpr ContentRecognizerFactory parserBackedFactory<ctiCHM> = &ContentRecognizerCHM::create;
template <>
constexpr ContentRecognizerFactory parserBackedFactory<ctiOLEStream> = &ContentRecognizerOLEStream::create;
template <>
constexpr ContentRecognizerFactory parserBackedFactory<ctiPDF> = &ContentRecognizerPDF::create;
template <>
constexpr ContentRecognizerFactory parserBackedFactory<ctiPortableExecutable> = &ContentRecognizerPortableExecutable::create;
template <>
constexpr ContentRecognizerFactory parserBackedFactory<ctiRoshalArchive> = &ContentRecognizerRoshalArchive::create;
template <>
constexpr ContentRecognizerFactory parserBackedFactory<ctiRTF> = &ContentRecognizerRTF::create;
template <>
constexpr ContentRecognizerFactory parserBackedFactory<ctiShockwaveFlash> = &ContentRecognizerShockwaveFlash::create;
template <>
constexpr ContentRecognizerFactory parserBackedFactory<ctiTapeArchive> = &ContentRecognizerTapeArchive::create;
template <>
constexpr ContentRecognizerFactory parserBackedFactory<ctiUnixArchive> = &ContentRecognizerUnixArchive::create;
template <>
constexpr ContentRecognizerFactory parserBackedFactory<ctiZIP> = &ContentRecognizerZIP::create;

// The lookup goes by the constant's value and not by position, so the order of these
// specializations has no effect on the register.
template <>
constexpr ContentRecognizerFactory parserBackedFactory<ctiAdvancedAudioCoding> = &ContentRecognizerAdvancedAudioCoding::create;
template <>
constexpr ContentRecognizerFactory parserBackedFactory<ctiAdvancedSystemsFormat> = &ContentRecognizerAdvancedSystemsFormat::create;
template <>
constexpr ContentRecognizerFactory parserBackedFactory<ctiAIFF> = &ContentRecognizerAIFF::create;
template <>
constexpr ContentRecognizerFactory parserBackedFactory<ctiAMR> = &ContentRecognizerAMR::create;
template <>
constexpr ContentRecognizerFactory parserBackedFactory<ctiAppleQuickTake> = &ContentRecognizerAppleQuickTake::create;
template <>
constexpr ContentRecognizerFactory parserBackedFactory<ctiDigitalSpeechStandard> = &ContentRecognizerDigitalSpeechStandard::create;
template <>
constexpr ContentRecognizerFactory parserBackedFactory<ctiFLV> = &ContentRecognizerFLV::create;
template <>
constexpr ContentRecognizerFactory parserBackedFactory<ctiMPEG> = &ContentRecognizerMPEG::create;
template <>
constexpr ContentRecognizerFactory parserBackedFactory<ctiMPEG3> = &ContentRecognizerMPEG3::create;
template <>
constexpr ContentRecognizerFactory parserBackedFactory<ctiMTS> = &ContentRecognizerMTS::create;
template <>
constexpr ContentRecognizerFactory parserBackedFactory<ctiMusicalInstrumentDigitalInterface> = &ContentRecognizerMusicalInstrumentDigitalInterface::create;
template <>
constexpr ContentRecognizerFactory parserBackedFactory<ctiMXF> = &ContentRecognizerMXF::create;
template <>
constexpr ContentRecognizerFactory parserBackedFactory<ctiOGG> = &ContentRecognizerOGG::create;
template <>
constexpr ContentRecognizerFactory parserBackedFactory<ctiQuickTime> = &ContentRecognizerQuickTime::create;
template <>
constexpr ContentRecognizerFactory parserBackedFactory<ctiRealAudio> = &ContentRecognizerRealAudio::create;
template <>
constexpr ContentRecognizerFactory parserBackedFactory<ctiRealMedia> = &ContentRecognizerRealMedia::create;
template <>
constexpr ContentRecognizerFactory parserBackedFactory<ctiResourceInterchangeFileFormat> = &ContentRecognizerResourceInterchangeFileFormat::create;

// The pre-filter of a sized type, where its class has one.
template <uint32_t Index>
constexpr ContentPreFilter preFilterOf = nullptr;
// An index with no specialization keeps the null pointer, as ctiCanonCRW does, so whoever reads an
// entry's preFilter must expect null. A class that gains a preFilter function has to be named here
// too: nothing finds the function by itself, and leaving it out gives no compile error, only an
// entry without a filter.
template <>
constexpr ContentPreFilter preFilterOf<ctiBitmap> = &ContentRecognizerBitmap::preFilter;
template <>
constexpr ContentPreFilter preFilterOf<ctiTapeArchive> = &ContentRecognizerTapeArchive::preFilter;
template <>
constexpr ContentPreFilter preFilterOf<ctiGraphicsInterchangeFormat> = &ContentRecognizerGraphicsInterchangeFormat::preFilter;
template <>
constexpr ContentPreFilter preFilterOf<ctiIconCursor> = &ContentRecognizerIconCursor::preFilter;
template <>
constexpr ContentPreFilter preFilterOf<ctiKodakDC2> = &ContentRecognizerKodakDC2::preFilter;
template <>
constexpr ContentPreFilter preFilterOf<ctiOlympusORF> = &ContentRecognizerOlympusORF::preFilter;
template <>
constexpr ContentPreFilter preFilterOf<ctiPaintShopPro> = &ContentRecognizerPaintShopPro::preFilter;
template <>
constexpr ContentPreFilter preFilterOf<ctiPhaseOneRawTIF> = &ContentRecognizerPhaseOneRawTIF::preFilter;
template <>
constexpr ContentPreFilter preFilterOf<ctiPortableNetworkGraphics> = &ContentRecognizerPortableNetworkGraphics::preFilter;
template <>
constexpr ContentPreFilter preFilterOf<ctiSinarIA> = &ContentRecognizerSinarIA::preFilter;
template <>
constexpr ContentPreFilter preFilterOf<ctiZSoftPCX> = &ContentRecognizerZSoftPCX::preFilter;

// These follow the same rule as the ones above: the function's signature has to match
// ContentPreFilter exactly, since its address is taken without a cast.
template <>
constexpr ContentPreFilter preFilterOf<ctiAdvancedAudioCoding> = &ContentRecognizerAdvancedAudioCoding::preFilter;
template <>
constexpr ContentPreFilter preFilterOf<ctiMPEG3> = &ContentRecognizerMPEG3::preFilter;
template <>
constexpr ContentPreFilter preFilterOf<ctiQuickTime> = &ContentRecognizerQuickTime::preFilter;
template <>
constexpr ContentPreFilter preFilterOf<ctiResourceInterchangeFileFormat> = &ContentRecognizerResourceInterchangeFileFormat::preFilter;

// X(class suffix, content type index), in register order.
#define KX_PARSER_BACKED_TYPES(X) \
    X(AdobeDirectorCompressedResource, 0) \
    X(AdvancedAudioCoding, 1) \
    X(AdvancedSystemsFormat, 2) \
    X(AIFF, 3) \
    X(AMR, 4) \
    X(AppleQuickTake, 5) \
    X(ArchiverRobertJung, 6) \
    X(AutocadDrawing, 7) \
    X(Bitmap, 8) \
    X(Cabinet, 9) \
    X(CanonCRW, 10) \
    X(CHM, 11) \
    X(DigitalSpeechStandard, 12) \
    X(ExifJPEG, 13) \
    X(FLV, 14) \
    X(FoveonX3F, 15) \
    X(FujifilmRAF, 16) \
    X(GenericJPEG, 17) \
    X(GraphicsInterchangeFormat, 18) \
    X(IconCursor, 19) \
    X(JFIFJPEG, 20) \
    X(KodakCommonInfoRAW, 21) \
    X(KodakDC2, 22) \
    X(MinoltaMRW, 23) \
    X(MPEG, 24) \
    X(MPEG3, 25) \
    X(MTS, 26) \
    X(MusicalInstrumentDigitalInterface, 27) \
    X(MXF, 28) \
    X(NikonNDF, 29) \
    X(OGG, 30) \
    X(OLEStream, 31) \
    X(OlympusORF, 32) \
    X(PaintShopPro, 33) \
    X(PanasonicRAW, 34) \
    X(PDF, 35) \
    X(PhaseOneRawTIF, 36) \
    X(PhotoShopData, 37) \
    X(PortableExecutable, 38) \
    X(PortableNetworkGraphics, 39) \
    X(QuickTime, 40) \
    X(RoshalArchive, 41) \
    X(RealAudio, 42) \
    X(RealMedia, 43) \
    X(ResourceInterchangeFileFormat, 44) \
    X(RTF, 45) \
    X(ShockwaveFlash, 46) \
    X(SinarIA, 47) \
    X(TapeArchive, 48) \
    X(TaggedImageFileFormat, 49) \
    X(UnixArchive, 50) \
    X(WindowsMetaFile, 51) \
    X(ZIP, 52) \
    X(ZSoftPCX, 53)

}  // namespace

// The first call does all the work: it fills the register, then logs it, and the pointer is set
// only once both are done. Nothing reached from registerAll or logTypeList may call get() again,
// because entering the initialization of a function-local static a second time on the same thread
// is undefined behaviour. Later calls just return the same object.
const ContentTypeRegister& ContentTypeRegister::get() {
    // Built on first use; a function-local static is also safe should two
    // threads get here at once.
    static const ContentTypeRegister* const shipped = [] {
        // Static so that the object outlives the lambda that fills it; the outer pointer refers to
        // it for the rest of the run.
        static ContentTypeRegister instance;
        instance.registerAll();
        // Comes after registerAll because the list is made from the entries; before it, only the
        // heading would be logged.
        instance.logTypeList();
        return &instance;
    }();
    return *shipped;
}

// Appends without looking for duplicates, so a record added twice has two entries. The entry keeps
// the record's address and not a copy: the record must live as long as the register, which rules
// out passing a temporary. The class name is taken by value and moved in.
void ContentTypeRegister::add(const ContentTypeRecord& record, ContentRecognizerFactory factory,
                              std::string className, ContentPreFilter preFilter) {
    m_entries.push_back(ContentTypeRegisterEntry{&record, factory, std::move(className), preFilter});
}

// Expands both type lists into one add call per row. The position of a row therefore becomes the
// index that getEntry and createRecognizer take, and moving a row changes what that index means to
// their callers.
void ContentTypeRegister::registerAll() {
    // Makes room for a whole table's worth of entries up front, on top of those already there, so
    // that the additions below need not keep moving the entries to larger storage.
    m_entries.reserve(m_entries.size() + contentTypeTableSize);
// The row (Bitmap, 8) becomes an add of contentTypeTable[8], parserBackedFactory<8>, the text
// ContentRecognizerBitmap and preFilterOf<8>. The suffix supplies only the class name, while the
// number picks record, factory and pre-filter. The number in a row must therefore equal the cti
// constant used in the specializations; if the two differ, the entry reports one class and creates
// another.
#define KX_REGISTER_PARSER_BACKED(suffix, index) \
    add(contentTypeTable[index], parserBackedFactory<index>, "ContentRecognizer" #suffix, preFilterOf<index>);
// Here the suffix names the factory as well, so no specialization is needed, and the number
// selects the record alone. The pre-filter is left to the default argument of add.
#define KX_REGISTER_SIGNATURE_ONLY(suffix, index) \
    add(contentTypeTable[index], &ContentRecognizer##suffix::create, "ContentRecognizer" #suffix);
    // The parser-backed rows go first and run from 0 to 53 without a gap, so in a register that
    // was empty their entry index equals their content type index: getEntry(8) is the entry of
    // contentTypeTable[8]. Putting the signature-only list ahead would break that match.
    KX_PARSER_BACKED_TYPES(KX_REGISTER_PARSER_BACKED)
    KX_SIGNATURE_ONLY_TYPES(KX_REGISTER_SIGNATURE_ONLY)
#undef KX_REGISTER_PARSER_BACKED
#undef KX_REGISTER_SIGNATURE_ONLY
}

// An index past the end throws std::out_of_range. The reference points into the entry list, so it
// holds only until an add makes the list reallocate.
const ContentTypeRegisterEntry& ContentTypeRegister::getEntry(uint32_t index) const {
    return m_entries.at(index);
}

// The index alone decides which class is built, and the type supplies only the properties. The two
// have to describe the same content type, which is not checked here: a mismatch would give a
// recognizer the properties of another type. The caller owns the result.
std::unique_ptr<ContentRecognizer> ContentTypeRegister::createRecognizer(
    uint32_t index, const ContentTypeImpl& type, Utils::DataView* view) const {
    // An index out of range throws here, before anything is created. If the factory returns null,
    // the properties are skipped and the null goes on to the caller.
    std::unique_ptr<ContentRecognizer> recognizer = m_entries.at(index).factory(view);
    // The properties are those the type holds at this moment, so a value meant for this recognizer
    // has to be set on the type before the call.
    if (recognizer) recognizer->setProperties(type.getProperties());
    return recognizer;
}

// Produces one text line per file type name, with eight fields parted by semicolons in the order
// of the heading that logTypeList writes. The walk goes by content type and then by its file
// types, so one content type can give several lines, or none when all its names were taken by
// earlier entries.
std::vector<std::string> ContentTypeRegister::buildTypeList() const {
    // Keyed by file type name, which serves two ends: a name already listed is found at once, and
    // the finished list comes out sorted by name instead of in register order.
    std::map<std::string, std::string> lines;
    for (const ContentTypeRegisterEntry& entry : m_entries) {
        const ContentTypeRecord& record = *entry.record;
        const uint32_t count = countFileTypes(record);
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t id = record.fileTypes[i];
            // Asked for before the range check below, so it has to yield a non-null name for ids
            // outside the table as well; a null could not be turned into the map's key.
            const char* name = FileInf::getFileTypeName(id);
            // Register order settles who wins: if entries 13 and 17 both list an id, the line
            // carries the class name and size limits of entry 13. Different ids that share a name
            // also end up as one line.
            if (lines.count(name) != 0) continue;  // the first type listing it supplies the line
            std::string line = name;
            // Only ids below ftCount have a row in the file type table, so this check must come
            // before getFileTypeEntry.
            if (id < ftCount) {
                const FileTypeTableEntry& fileType = FileInf::getFileTypeEntry(id);
                line += ";";
                line += fileType.extension != nullptr ? fileType.extension : "";
                line += ";";
                line += FileInf::getCategoryName(fileType.category);
                line += ";";
                line += fileType.description != nullptr ? fileType.description : "";
            } else {
                // Keeps the columns aligned when there is no table row: the extension is empty,
                // the category reads <Unknown>, and the description after the last semicolon is
                // empty too. The class name still lands in the fifth field.
                line += ";;<Unknown>;";
            }
            // Shared by both branches. It starts with a semicolon because each branch ends on its
            // fourth field without closing it. The limits come from the content type's record, so
            // they are the same on all lines of one content type.
            line += ";" + entry.className + ";" + record.name + ";" + std::to_string(record.minSize) +
                    ";" + std::to_string(record.maxSize);
            lines.emplace(name, std::move(line));
        }
    }
    std::vector<std::string> list;
    list.reserve(lines.size());
    // The lines can be moved out because the map is local and dropped right after; the loop has to
    // bind by non-const reference for the move to take effect, otherwise each line would be
    // copied.
    for (auto& [name, line] : lines) list.push_back(std::move(line));
    return list;
}

// The heading names the eight fields in the order buildTypeList joins them, so a field added or
// moved there has to be changed here as well.
void ContentTypeRegister::logTypeList() const {
    KX_LOG(Log::llDebug)
        << "File Type ID;Extension;Category;Name;Content Handler ID;Content Handler Name;MinSize;MaxSize";
    // The list is built before the first of its lines is handed to the log, so that cost is paid
    // whatever level the log is set to. Each line is an entry of its own.
    for (const std::string& line : buildTypeList()) KX_LOG(Log::llDebug) << line;
}

}  // namespace ContentRecognition
