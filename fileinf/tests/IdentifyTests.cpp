/*
 * Checks the table of file types and the algorithm that walks it. The registry tests fix the order
 * of trial, the shape of the signature lists and which records match a given header. Others pass
 * hand-made records to identifyWithRecords; their handlers log themselves in the shared vector
 * calls, so a test can see who was tried and in what order, and it must clear the log before
 * comparing it. The rest go through identify, identifyBuffer and identifyView with the real
 * registry and check the resulting type, size and texts.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "MemoryDataView.h"
#include "fileinf/FileTypeRegistry.h"
#include "fileinf/FileTypes.h"
#include "fileinf/Identify.h"
#include "testsupport/Corpus.h"

using namespace FileInf;
using FileInfTest::MemoryDataView;

namespace {

// Takes int so that values such as 0xFF and characters can be mixed in one list. Zeros are
// appended up to size; a list longer than size is kept whole.
std::vector<uint8_t> bytesOf(std::initializer_list<int> values, size_t size = 0) {
    std::vector<uint8_t> bytes;
    for (int v : values) bytes.push_back(uint8_t(v));
    if (bytes.size() < size) bytes.resize(size, 0);
    return bytes;
}

// Throws for an unknown name, so a renamed handler fails the test with its name instead of handing
// out a null record.
const FileTypeRecord& recordNamed(const std::string& name) {
    for (const FileTypeRecord* record : getFileTypeRegistry())
        if (name == record->handlerName) return *record;
    throw std::runtime_error("no record " + name);
}

}  // namespace

// The order matters because one header can match several records and the first handler to accept
// wins. The names here leave out the common prefix FileType, which is added back when comparing.
TEST(FileTypeRegistry, OrderOfTrial) {
    const char* order[] = {
        "Bitmap", "PCX", "TIFF", "JPEG", "MinoltaMRW", "FujiRAF", "PNG", "FoveonX3F", "CanonCRW",
        "NikonNDF", "KodakCommonInfoRAW", "GIF", "Photoshop", "SinarIA", "PhaseOneRawTIF", "MPEG",
        "QuickTime", "RIFF", "ASF", "MP3", "RA", "RM", "DC2", "QTK", "CAB", "ZIP", "ARJ", "RAR", "MID",
        "WMF", "OLEStream", "AMR", "DSS", "ICO", "FLV", "MXF", "PDF", "AIFF", "RTF", "MTS", "CHM", "PSP",
        "DWG", "SWF", "OGG",
    };
    const auto& registry = getFileTypeRegistry();
    // An assertion that stops the test: with more records than names the loop below would read
    // past the end of order.
    ASSERT_EQ(registry.size(), std::size(order));
    for (size_t i = 0; i < registry.size(); ++i)
        EXPECT_EQ(std::string(registry[i]->handlerName), std::string("FileType") + order[i]) << i;
}

TEST(FileTypeRegistry, SignatureInvariants) {
    for (const FileTypeRecord* record : getFileTypeRegistry()) {
        SCOPED_TRACE(record->handlerName);
        // A signature of length 0 closes the list, so once one is seen the later slots must be
        // empty too; a signature placed after the gap is reported.
        bool ended = false;
        for (const FileTypeSignature& signature : record->signatures) {
            EXPECT_LE(signature.length, 16u);
            if (ended) {
                EXPECT_EQ(signature.length, 0u) << "signature after the end of the list";
            }
            if (signature.length == 0) ended = true;
            // Bytes beyond the length must be zero. The min keeps the index within the 16 bytes: a
            // length of 20, already reported above, starts the loop at 16 and checks nothing.
            for (uint32_t i = std::min(signature.length, 16u); i < 16; ++i) EXPECT_EQ(signature.bytes[i], 0);
        }
        // Only MTS matches everything.
        EXPECT_EQ(record->signatures[0].length == 0, std::string(record->handlerName) == "FileTypeMTS");
    }
}

// Spot checks of single slots: index is the position in the record's signature list, so moving a
// signature within its list breaks a row as well.
TEST(FileTypeRegistry, HandWrittenSignatures) {
    const struct {
        const char* handler;
        int index;
        std::vector<uint8_t> bytes;
    } rows[] = {
        {"FileTypePCX", 4, bytesOf({0x0A, 0x05, 0x01})},
        {"FileTypeFujiRAF", 0, std::vector<uint8_t>{'F', 'U', 'J', 'I', 'F', 'I', 'L', 'M', 'C', 'C', 'D', '-', 'R', 'A', 'W'}},
        {"FileTypeASF", 0, bytesOf({0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11, 0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C})},
        {"FileTypeWMF", 1, bytesOf({0x01, 0x00, 0x00, 0x00, 0x58, 0x00, 0x00, 0x00})},
        {"FileTypeDSS", 1, bytesOf({0x03, 'd', 's', '2', 0x02, 0x00})},
        {"FileTypeSWF", 1, std::vector<uint8_t>{'F', 'W', 'S'}},
        {"FileTypeTIFF", 5, bytesOf({0x49, 0x49, 0x55, 0x00})},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.handler);
        const FileTypeSignature& signature = recordNamed(row.handler).signatures[row.index];
        // The lengths must agree before the bytes are compared; otherwise a longer signature that
        // merely begins with the expected bytes would pass.
        ASSERT_EQ(signature.length, row.bytes.size());
        EXPECT_EQ(0, std::memcmp(signature.bytes, row.bytes.data(), row.bytes.size()));
    }
}

// Matching looks at signatures alone, before any handler runs, so several records may match. The
// bytes 00 00 01 BA, for example, match MPEG, QuickTime, ICO and MTS. Records are expected in
// registry order, and MTS is in every row because its empty signature fits any header.
TEST(FileTypeRegistry, WhichRecordsMatchAHeader) {
    const struct {
        std::vector<uint8_t> header;
        std::vector<std::string> matching;
    } cases[] = {
        {bytesOf({}, 16), {"FileTypeQuickTime", "FileTypeMTS"}},
        {bytesOf({0x0A, 0x05, 0x01}, 16), {"FileTypePCX", "FileTypeMTS"}},
        {bytesOf({0x0A, 0x01, 0x01}, 16), {"FileTypeMTS"}},
        {bytesOf({'B', 'M'}, 16), {"FileTypeBitmap", "FileTypeMTS"}},
        {bytesOf({0xFF, 0xD8, 0xFF}, 16), {"FileTypeJPEG", "FileTypeMP3", "FileTypeMTS"}},
        {bytesOf({0x00, 0x00, 0x01, 0xBA}, 16), {"FileTypeMPEG", "FileTypeQuickTime", "FileTypeICO", "FileTypeMTS"}},
        {bytesOf({'I', 'I', 'I', 'I'}, 16), {"FileTypePhaseOneRawTIF", "FileTypeMTS"}},
    };
    // matches gets a bare pointer without a length, which is why the headers above are padded to
    // 16 bytes, the longest signature allowed.
    for (const auto& c : cases) {
        std::vector<std::string> matching;
        for (const FileTypeRecord* record : getFileTypeRegistry())
            if (record->matches(c.header.data())) matching.push_back(record->handlerName);
        EXPECT_EQ(matching, c.matching);
    }
}

// Handlers for the identification algorithm itself.
namespace {

// The ways a handler's analysis can end. The last one writes to the FileInfo before refusing, to
// show whether such values survive the rejection.
enum class Verdict { accept, reject, throwDataError, throwOther, setWidthThenReject };
// Log of the fakes in order of their calls, shared by the tests. It is not emptied automatically:
// a test that compares it clears it first.
std::vector<std::string> calls;

// Verdict and tag are template arguments because a record stores a factory with a fixed parameter
// list, which leaves no room for them; each combination thus has its own create. The tag names the
// handler in the log and, on acceptance, is also the file type it sets.
template <Verdict verdict, int tag>
class FakeHandler : public FileTypeHandler {
public:
    using FileTypeHandler::FileTypeHandler;
    static std::unique_ptr<FileTypeHandler> create(Utils::DataView* view, uint64_t size, FileInfo* info) {
        return std::make_unique<FakeHandler>(view, size, info);
    }
    bool analyze() override {
        // Logged before the verdict is carried out, so handlers that throw appear in the log too.
        calls.push_back("fake" + std::to_string(tag));
        switch (verdict) {
        case Verdict::accept: m_info->setFileType(tag); return true;
        case Verdict::reject: return false;
        case Verdict::throwDataError: throw Utils::DataAccessError{123, 4};
        case Verdict::throwOther: throw std::runtime_error("broken");
        case Verdict::setWidthThenReject: m_info->setWidth(640); return false;
        }
        return false;
    }
};

// A factory that is called but yields no handler, unlike a record whose factory pointer itself is
// null.
std::unique_ptr<FileTypeHandler> createNothing(Utils::DataView*, uint64_t, FileInfo*) {
    calls.push_back("null");
    return nullptr;
}

// Without a signature the first length stays 0 and the record matches any header. The copy has no
// bounds check, so a signature may have at most 16 bytes.
FileTypeRecord record(FileTypeFactory factory, std::vector<uint8_t> signature = {}) {
    FileTypeRecord r{"fake", {}, factory};
    r.signatures[0].length = uint32_t(signature.size());
    std::copy(signature.begin(), signature.end(), r.signatures[0].bytes);
    return r;
}

}  // namespace

// With a header starting BM, the X record is passed over and the one without a factory leaves no
// trace. The null factory, a plain refusal and both kinds of exception each move the search on to
// the next record. Handler 24 accepts, so 25, which would accept as well, must not appear in the
// log.
TEST(Identify, FirstAcceptingRecordWinsAfterRejectionsOfEveryKind) {
    const FileTypeRecord records[] = {
        record(&FakeHandler<Verdict::accept, 90>::create, {'X'}),  // signature does not match
        record(nullptr),                                           // handler not in the build
        record(&createNothing),
        record(&FakeHandler<Verdict::setWidthThenReject, 1>::create),
        record(&FakeHandler<Verdict::throwDataError, 2>::create),
        record(&FakeHandler<Verdict::throwOther, 3>::create, {'B', 'M'}),
        record(&FakeHandler<Verdict::accept, 24>::create, {'B'}),
        record(&FakeHandler<Verdict::accept, 25>::create),
    };
    std::vector<const FileTypeRecord*> registry;
    // The registry holds pointers into records, so that array has to outlive the call.
    for (const FileTypeRecord& r : records) registry.push_back(&r);
    MemoryDataView view(bytesOf({'B', 'M'}, 64), 1, 64, false);
    calls.clear();
    std::unique_ptr<FileInfo> info = identifyWithRecords(registry, view, 64);
    EXPECT_EQ(calls, (std::vector<std::string>{"null", "fake1", "fake2", "fake3", "fake24"}));
    EXPECT_EQ(info->getFileType(), 24u);
    EXPECT_FALSE(info->isPresent(fieWidth));  // set by a rejected handler
}

// Even an unknown file has two elements, its type and category. The loop over all elements proves
// that nothing else is set, including the width written by the rejected handler.
TEST(Identify, NothingAcceptsGivesUnknownWithoutLeftovers) {
    const FileTypeRecord rejecting = record(&FakeHandler<Verdict::setWidthThenReject, 1>::create);
    MemoryDataView view(bytesOf({}, 64), 1, 64, false);
    std::unique_ptr<FileInfo> info = identifyWithRecords({&rejecting}, view, 64);
    EXPECT_EQ(info->getFileType(), 0u);
    for (uint32_t e = 0; e < fieCount; ++e) EXPECT_EQ(info->isPresent(e), e == fieFileType || e == fieCategory);
}

// Identification needs the first 16 bytes before it tries any record. The accepting record matches
// everything, so an unknown result here can come only from the gate.
TEST(Identify, SixteenByteGate) {
    const FileTypeRecord accepting = record(&FakeHandler<Verdict::accept, 1>::create);
    calls.clear();
    // 15 readable bytes that begin like a bitmap: no handler is created.
    MemoryDataView shortView(bytesOf({'B', 'M'}, 15), 1, 64, false);
    EXPECT_EQ(identifyWithRecords({&accepting}, shortView, 15)->getFileType(), 0u);
    EXPECT_EQ(identify(shortView, 15)->getFileType(), 0u);
    // 16 bytes present but unreadable.
    MemoryDataView badView(bytesOf({'B', 'M'}, 64), 1, 64, false);
    // Offset 15 is the last byte of the header, so 15 good bytes followed by a failing one must
    // count as no header at all.
    badView.failing.insert(15);
    EXPECT_EQ(identifyWithRecords({&accepting}, badView, 64)->getFileType(), 0u);
    EXPECT_TRUE(calls.empty());
    // The lower limit itself: exactly 16 bytes suffice.
    MemoryDataView enough(bytesOf({'B', 'M'}, 16), 1, 64, false);
    EXPECT_EQ(identifyWithRecords({&accepting}, enough, 16)->getFileType(), 1u);
}

// A zero header matches the QuickTime and MTS signatures, so the result depends on those handlers
// refusing the data in their own analysis.
TEST(Identify, AllZeroDataIsUnknown) {
    const std::vector<uint8_t> zeros(4096, 0);
    std::unique_ptr<FileInfo> info = identifyBuffer(zeros.data(), uint32_t(zeros.size()));
    EXPECT_EQ(info->getFileType(), 0u);
    EXPECT_EQ(info->getFileSize(), 4096u);
}

// Ten bytes would fail the 16-byte gate without padding. The padding must not show in the file
// size, which stays 10. Width and height are little-endian words at 6 and 8: 0A 00 is 10 and 0B 00
// is 11.
TEST(Identify, TenByteGifIsPaddedByTheStreamView) {
    const uint8_t gif[] = {'G', 'I', 'F', '8', '9', 'a', 0x0A, 0x00, 0x0B, 0x00};
    std::unique_ptr<FileInfo> info = identifyBuffer(gif, sizeof gif);
    EXPECT_EQ(info->getFileType(), ftGIF);
    EXPECT_EQ(info->getElementText(fieResolution), "10x11");
    EXPECT_EQ(info->getElementText(fieFileSize), "10");
    EXPECT_EQ(info->getElementText(fieByteOrder), "LSB");
}

// A null buffer of size 0 still yields a FileInfo, as the result is dereferenced directly. Data
// too short to identify keeps its size.
TEST(Identify, EmptyAndTinyBuffers) {
    EXPECT_EQ(identifyBuffer(nullptr, 0)->getFileType(), 0u);
    const uint8_t one[] = {'B'};
    std::unique_ptr<FileInfo> info = identifyBuffer(one, 1);
    EXPECT_EQ(info->getFileType(), 0u);
    EXPECT_EQ(info->getFileSize(), 1u);
}

// The size comes from the argument, 300, and not from the 512 bytes in the view. identifyView
// records it, while identify leaves the element absent.
TEST(Identify, ViewSetsTheGivenSize) {
    MemoryDataView view(bytesOf({'G', 'I', 'F', '8', '7', 'a', 1, 0, 2, 0}, 512), 512, 512);
    std::unique_ptr<FileInfo> info = identifyView(view, 300);
    EXPECT_EQ(info->getFileType(), ftGIF);
    EXPECT_EQ(info->getFileSize(), 300u);
    EXPECT_FALSE(identify(view, 300)->isPresent(fieFileSize));
}

TEST(Identify, CorpusFilesReachTheirHandlersThroughTheRegistry) {
    KX_SKIP_WITHOUT_CORPUS();
    // TIFF comes before everything else that starts like TIFF, so the raws of
    // the TIFF family are told apart by its own analysis.
    const struct {
        const char* file;
        uint32_t type;
    } samples[] = {
        {"Canon.jpg", ftExifJPEG}, {"FujiFilm.raf", ftRAF}, {"Minolta.mrw", ftMRW}, {"ExifTool.tif", ftTIFF},
        {"Sigma.x3f", ftX3F},      {"Nikon.nef", ftNEF},    {"CanonRaw.cr2", ftCR2}, {"PNG.png", ftPNG},
    };
    for (const auto& sample : samples) {
        std::ifstream in(std::string(KX_CORPUS_DIR) + "/format-samples/" + sample.file, std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
        // A file that cannot be opened reads as an empty vector, so this also catches a missing
        // sample.
        ASSERT_GT(bytes.size(), 16u) << sample.file;
        EXPECT_EQ(identifyBuffer(bytes.data(), uint32_t(bytes.size()))->getFileType(), sample.type)
            << sample.file;
    }
}
