// End-to-end content passes over generated media: real files at known offsets in
// filler that matches no signature, recovered through the whole engine (block
// cache, read-ahead thread, analyzer, writer thread) and matched by hash.
#include <gtest/gtest.h>

#include <atomic>

#include <map>
#include <set>
#include <thread>
#include <tuple>
#include <sys/stat.h>

#include "EngineTestFixture.h"
#include "enginetesting/RecordingFileWriter.h"
#include "RecoveryImage.h"
#include "engine/BlockReaderCache.h"
#include "fileinf/FileTypes.h"
#include "testsupport/JpegMaker.h"
#include "testsupport/LogCapture.h"
#include "testsupport/ScratchFolder.h"
#include "testsupport/ShellCommand.h"

namespace RecoveryTest {
namespace {

bool exists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

bool isJpegType(uint32_t type) { return type == ftExifJPEG || type == ftJFIFJPEG || type == ftGenericJPEG; }

// An Ogg stream of 4 KiB pages (lower-case letters as packets): the first opens
// it, the last closes it.
std::vector<uint8_t> makeOggPages(uint32_t pages) {
    std::vector<uint8_t> out;
    uint32_t state = 7;
    for (uint32_t p = 0; p < pages; ++p) {
        const uint8_t flags = p == 0 ? 2 : p + 1 == pages ? 4 : 0;
        const uint8_t header[27] = {'O', 'g', 'g', 'S', 0, flags, uint8_t(p), 0, 0, 0, 0, 0, 0, 0,
                                    1,   0,   0,   0,   uint8_t(p), 0, 0, 0, 0, 0, 0, 0, 16};
        out.insert(out.end(), header, header + sizeof header);
        out.insert(out.end(), 15, 255);
        out.push_back(228);  // 15 * 255 + 228 body bytes fill the page to 4096
        for (int i = 0; i < 15 * 255 + 228; ++i) {
            state = state * 1664525u + 1013904223u;
            out.push_back(uint8_t('a' + (state >> 24) % 26));
        }
    }
    return out;
}

constexpr uint64_t MiB = 1 << 20;
constexpr uint64_t segment = DeviceUtils::BlockReaderCache::defaultSegmentSize;
// Where the running read-ahead depth of the cache ends, counted from the start.
constexpr uint64_t readAheadSpan = segment * DeviceUtils::BlockReaderCache::runningReadAheadDepth;

class ContentPassTest : public EngineTest {
protected:
    void SetUp() override {
        if (!exists(forensicsDir()))
            GTEST_SKIP() << "Debian package forensics-samples-files is not installed (no " << forensicsDir()
                         << "); install it to run the end-to-end recovery tests";
    }

    std::vector<uint8_t> sample(const std::string& relative) {
        auto bytes = readFile(std::string(forensicsDir()) + "/" + relative);
        EXPECT_FALSE(bytes.empty()) << relative;
        return bytes;
    }

    // Files of the usual medium: one across a segment border, one across the
    // read-ahead boundary, one larger than a small cache budget, real camera files
    // from the corpus, JPEGs libjpeg made, and one ending exactly at the end of
    // the medium.
    ImageBuilder usualMedium() {
        const auto last = sample("pic2/d-debian.jpg");
        const uint64_t size = 24 * MiB + ((last.size() + 511) / 512) * 512;
        ImageBuilder image(size);
        image.place("segment border", segment - 4096, sample("pic1/debian_logo.jpg"));
        image.place("read-ahead boundary", readAheadSpan - 65536, sample("pic1/IMG-20191006-WA0002.jpg"));
        image.place("larger than the cache", 5 * MiB, growJpeg(sample("pic1/IMG_1054.JPG"), 9 * MiB, 3));
        image.place("phone photo", 15 * MiB, sample("pic2/IMG_20200124_231153.jpg"));
        const std::string corpus = std::string(KX_CORPUS_DIR) + "/format-samples/";
        uint64_t offset = 19 * MiB;
        for (const char* name : {"Canon.jpg", "Nikon.jpg", "Sony.jpg"}) {
            auto bytes = readFile(corpus + name);
            if (bytes.empty()) continue;
            image.place(name, offset, bytes);
            offset += 512 * 1024;
        }
        image.place("libjpeg baseline", 21 * MiB, makeJpeg(640, 480, 1, false));
        image.place("libjpeg progressive", 22 * MiB, makeJpeg(800, 600, 2, true));
        // The medium ends with the file's last byte (the rest of its last block
        // is zeros, as an image file whose size is not whole blocks reads).
        image.medium().resize(size - ((last.size() + 511) / 512) * 512 + last.size());
        image.place("end of medium", image.medium().size() - last.size(), last);
        return image;
    }

    // Each whole planted file must be among the completed finds, byte for byte.
    void expectPlantedRecovered(const ImageBuilder& image) {
        std::multimap<uint64_t, uint64_t> completed;  // hash -> size
        for (const auto& find : m_handler.getFinds())
            if (find.outcome == 1 && find.writer) completed.emplace(fnv1a(find.writer->getBytes()), find.size);
        for (const auto& planted : image.planted()) {
            if (!planted.whole) continue;
            EXPECT_EQ(completed.count(fnv1a(planted.bytes)), 1u)
                << planted.name << " (" << planted.bytes.size() << " bytes at " << planted.offset
                << ") was not recovered byte for byte";
        }
    }
};

TEST_F(ContentPassTest, RecoversEveryPlantedFileByteForByte) {
    ImageBuilder image = usualMedium();
    const auto* source = addMedium(image.share());
    ASSERT_EQ(m_engine->setCacheMemoryLimit(KX::KestrixImpl::minCacheMemoryLimit), resOK);
    EXPECT_EQ(m_engine->recover(source), resOK);

    expectPlantedRecovered(image);
    // Nothing but the planted files: the filler matches no signature.
    size_t jpegFinds = 0;
    for (const auto& find : m_handler.getFinds()) {
        EXPECT_EQ(find.outcome, 1);
        EXPECT_TRUE(find.contentFind);
        EXPECT_TRUE(find.deleted);
        EXPECT_TRUE(find.name.empty() && find.path.empty() && find.fileSystemName.empty());
        jpegFinds += isJpegType(find.fileType);
    }
    EXPECT_EQ(jpegFinds, image.planted().size());
    expectEverythingHandedBack();
}

// A photo cut off by the medium's end: nothing longer than the medium is
// offered, and the photo is kept as partial to the end, never named whole.
TEST_F(ContentPassTest, FileCutOffByTheEndGivesNothingLongerThanTheMedium) {
    const auto cut = sample("pic2/IMG_20200124_231153.jpg");
    ImageBuilder image(4 * MiB);
    image.place("whole", 64 * 1024, sample("pic1/debian_logo.jpg"));
    const uint64_t cutAt = 4 * MiB - 256 * 1024;
    image.place("cut off", cutAt, cut);
    ASSERT_FALSE(image.planted().back().whole);
    EXPECT_EQ(m_engine->recover(addMedium(image.share())), resOK);

    expectPlantedRecovered(image);
    for (const auto& find : m_handler.getFinds()) {
        ASSERT_TRUE(find.writer);
        const auto& bytes = find.writer->getBytes();
        EXPECT_EQ(bytes.size(), find.size);
        EXPECT_LE(find.size, 4 * MiB - 64 * 1024);
        // Whatever was offered is what the medium holds there: no padding.
        if (!bytes.empty() && bytes.size() <= 256 * 1024) {
            const auto& medium = image.medium();
            const bool atCut = std::equal(bytes.begin(), bytes.end(), medium.begin() + cutAt);
            const bool atWhole = std::equal(bytes.begin(), bytes.end(), medium.begin() + 64 * 1024);
            EXPECT_TRUE(atCut || atWhole);
        }
    }
    // The cut photo is kept as partial up to the medium's end, told as cut there,
    // and nothing of it is completed (its Exif thumbnail ends far before).
    size_t cutFinds = 0;
    for (const auto& find : m_handler.getFinds()) {
        if (find.outcome == 1) {
            EXPECT_TRUE(find.writer->getBytes() == image.planted()[0].bytes) << find.size;
            continue;
        }
        ++cutFinds;
        EXPECT_EQ(find.size, 256u * 1024);
        EXPECT_TRUE(find.partial);
        EXPECT_EQ(find.outcome, 2);
        EXPECT_EQ(find.cut, KX::RecoverableFileImpl::Cut::mediumEnded);
        EXPECT_TRUE(std::equal(find.writer->getBytes().begin(), find.writer->getBytes().end(), cut.begin()));
    }
    EXPECT_EQ(cutFinds, 1u);
    expectEverythingHandedBack();
}

TEST_F(ContentPassTest, ProgressIsRateLimitedAndTheLastReportReachesTheTotal) {
    ImageBuilder image(32 * MiB);
    image.place("photo", 3 * MiB, sample("pic2/IMG_20191224_234846.jpg"));
    // A slow medium, so the pass lasts several report intervals.
    const auto* source = addMedium(image.share(), [](auto& reader) { reader.setDelay(2); });
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(m_engine->recover(source), resOK);
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count();

    const auto progress = m_handler.getProgress();
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back().position, 32 * MiB);
    EXPECT_EQ(progress.back().total, 32 * MiB);
    // At most one report per 500 ms, plus the final one (and the first).
    EXPECT_LE(progress.size(), size_t(seconds / 0.5) + 2);
    for (size_t i = 1; i < progress.size(); ++i) EXPECT_GE(progress[i].position, progress[i - 1].position);
    // The average rate is the bytes read over the pass's time: never above the
    // medium size over the shortest plausible time, never 0 once read.
    EXPECT_GT(progress.back().averageRate, 0u);
    EXPECT_LE(progress.back().averageRate, uint64_t(32 * MiB / (seconds * 0.5)));
    uint64_t blocks = 0;
    for (const auto& read : m_handler.getBlocksRead()) blocks += read.blockCount;
    EXPECT_EQ(blocks, 32 * MiB / 512);
}

// A search cancelled early, within the first report interval: its last
// report tells how far it searched (past what the read-ahead holds unread),
// not the 0% of its first report.
TEST_F(ContentPassTest, ACancelledPassReportsHowFarItSearched) {
    ImageBuilder image(32 * MiB);
    const auto* source = addMedium(image.share());
    constexpr uint64_t cancelAt = 12 * MiB;
    m_handler.setOnBlocksRead([this](uint64_t first, uint32_t count) {
        if ((first + count) * 512 >= cancelAt) m_engine->cancel();
    });
    EXPECT_EQ(m_engine->recover(source), resCancelled);
    const auto progress = m_handler.getProgress();
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back().total, 32 * MiB);
    EXPECT_GE(progress.back().position, cancelAt - readAheadSpan - 4 * MiB);
    EXPECT_LT(progress.back().position, 32 * MiB);
}

TEST_F(ContentPassTest, FindsOfDisabledTypesAreLoggedAndNotOffered) {
    ImageBuilder image(8 * MiB);
    image.place("exif", 1 * MiB, sample("pic2/IMG_20200124_231153.jpg"));
    image.place("jfif", 6 * MiB, sample("pic1/IMG-20191006-WA0002.jpg"));
    const auto* source = addMedium(image.share());
    // The Exif content type stays searched through MPO, so its Exif finds reach
    // the engine and are dropped there.
    m_engine->enableFileType(ftExifJPEG, false);
    ASSERT_TRUE(m_engine->isFileTypeEnabled(ftMPO));
    LogCapture log;
    EXPECT_EQ(m_engine->recover(source), resOK);
    EXPECT_GE(log.count(Log::llDebug, "Ignoring file of type ExifJPEG - not enabled"), 1u);
    bool jfifSeen = false;
    for (const auto& find : m_handler.getFinds()) {
        EXPECT_NE(find.fileType, uint32_t(ftExifJPEG));
        jfifSeen |= find.fileType == ftJFIFJPEG;
    }
    EXPECT_TRUE(jfifSeen);
    expectEverythingHandedBack();
}

TEST_F(ContentPassTest, WithEveryTypeDisabledTheMediumIsStillReadAndNothingOffered) {
    ImageBuilder image(4 * MiB);
    image.place("photo", 1 * MiB, sample("pic1/debian_logo.jpg"));
    const auto* source = addMedium(image.share());
    for (uint32_t i = 0; i < m_engine->getFileTypeCount(); ++i)
        m_engine->enableFileType(m_engine->getFileTypeAt(i), false);
    EXPECT_EQ(m_engine->recover(source), resOK);
    EXPECT_TRUE(m_handler.getFinds().empty());
    ASSERT_FALSE(m_handler.getProgress().empty());
    EXPECT_EQ(m_handler.getProgress().back().position, 4 * MiB);
}

TEST_F(ContentPassTest, TypesChangedDuringAPassApplyFromTheNextPass) {
    ImageBuilder image(8 * MiB);
    image.place("first", 1 * MiB, sample("pic1/debian_logo.jpg"));
    image.place("second", 6 * MiB, sample("pic1/IMG-20191006-WA0002.jpg"));
    const auto* source = addMedium(image.share());
    m_handler.setWriterFactory([&](const KX::RecoverableFile&) -> KX::FileWriter* {
        for (uint32_t type : {ftExifJPEG, ftJFIFJPEG, ftGenericJPEG, ftMPO}) m_engine->enableFileType(type, false);
        return new EngineTesting::RecordingFileWriter();
    });
    EXPECT_EQ(m_engine->recover(source), resOK);
    EXPECT_EQ(m_handler.getFinds().size(), 2u);
    expectPlantedRecovered(image);
    EXPECT_FALSE(m_engine->isFileTypeEnabled(ftJFIFJPEG));
}

// Three bad sectors inside a file: only they are zeros in the copy, the find is
// kept as partial with three defects, never completed, and the pass succeeds.
// Sectors that fail once, slowly, and read at a later try are asked again once
// the rest of the medium is read: the copy gets their bytes, and the photo,
// checked with zeros there at first, is checked again over them and is whole.
TEST_F(ContentPassTest, BadSectorsInsideAFileCostThoseSectorsAndMakeTheFindPartial) {
    const auto big = growJpeg(sample("pic1/IMG_1054.JPG"), 4 * MiB, 5);
    const uint64_t start = 2 * MiB;
    // In the entropy-coded data near the file's end, where zeros do not move its end.
    const uint64_t badBlock = (start + big.size() - 200000) / 512;
    for (const bool once : {false, true}) {
        SCOPED_TRACE(once ? "fail once" : "bad");
        const size_t findsBefore = m_handler.getFinds().size();
        ImageBuilder image(16 * MiB);
        image.place("damaged", start, big);
        const auto* source = addMedium(
            image.share(),
            [&](auto& reader) {
                // Slow enough that the area is left at once, for the later try.
                if (once) reader.setFailureDelay(1100);
                for (uint64_t block = badBlock; block < badBlock + 3; ++block)
                    if (once)
                        reader.addTransientFault(block, block + 1, resIOError, 1);
                    else
                        reader.addBadRange(block, block + 1, resIOError);
            },
            once ? "/images/once.img" : "/images/bad.img");
        EXPECT_EQ(m_engine->recover(source), resOK);

        const auto all = m_handler.getFinds();
        ASSERT_EQ(all.size(), findsBefore + 1);
        const auto& find = all.back();
        EXPECT_EQ(find.size, big.size());
        if (!once) {
            const auto defects = m_handler.getDefects();
            ASSERT_EQ(defects.size(), 1u);
            EXPECT_EQ(defects[0].firstBlock, badBlock);
            EXPECT_EQ(defects[0].blockCount, 3u);
            std::vector<uint8_t> expected = big;
            std::fill_n(expected.begin() + (badBlock * 512 - start), 3 * 512, 0);
            EXPECT_EQ(find.outcome, 2);
            EXPECT_TRUE(find.partial);
            EXPECT_EQ(find.defectCount, 3u);
            EXPECT_EQ(find.writer->getPartialCount(), 1u);
            EXPECT_EQ(find.writer->getFinishCount() + find.writer->getDiscardCount(), 0u);
            EXPECT_TRUE(find.writer->getBytes() == expected) << "zeros exactly in the bad sectors";
            continue;
        }
        EXPECT_EQ(find.defectCount, 0u);
        EXPECT_TRUE(find.writer->getBytes() == big) << "every sector read at the later try";
        EXPECT_FALSE(find.partial);
        EXPECT_EQ(find.cut, KX::RecoverableFileImpl::Cut::none);
        EXPECT_EQ(find.outcome, 1);
        EXPECT_EQ(find.writer->getFinishCount(), 1u);
    }
    // Each later try came after the medium's last block was read; the bad
    // sectors stayed, the others all read.
    const auto retried = m_handler.getRetried();
    ASSERT_EQ(retried.size(), 2u);
    for (const auto& area : retried) EXPECT_EQ(area.readUpTo, 16 * MiB / 512);
    EXPECT_EQ(retried[0].leftCount, 3u);
    EXPECT_EQ(retried[1].leftCount, 0u);
    expectEverythingHandedBack();
}

// A photo whose scan data an end marker cuts, with sectors before it
// that fail once, slowly: checked again once they read at the later try, it
// gets the verdict a scan of the same bytes without failures gives, not
// "read again, unchecked".
TEST_F(ContentPassTest, AFindCheckedWithZerosGetsTheVerdictOfItsBytesOnceTheyRead) {
    auto damaged = growJpeg(sample("pic1/IMG_1054.JPG"), 4 * MiB, 5);
    const uint64_t start = 2 * MiB;
    // An end marker inside its scan data (its last bytes): the find ends
    // there, its data short of its frame.
    damaged[damaged.size() - 100000] = 0xFF;
    damaged[damaged.size() - 100000 + 1] = 0xD9;
    const uint64_t badBlock = (start + damaged.size() - 200000) / 512;
    struct Verdict {
        uint64_t size;
        bool partial;
        KX::RecoverableFileImpl::Cut cut;
    };
    std::vector<Verdict> verdicts;
    for (const bool once : {false, true}) {
        SCOPED_TRACE(once ? "fail once" : "every read");
        ImageBuilder image(16 * MiB);
        image.place("damaged", start, damaged);
        const size_t findsBefore = m_handler.getFinds().size();
        const auto* source = addMedium(
            image.share(),
            [&](auto& reader) {
                if (!once) return;
                reader.setFailureDelay(1100);
                for (uint64_t block = badBlock; block < badBlock + 3; ++block)
                    reader.addTransientFault(block, block + 1, resIOError, 1);
            },
            once ? "/images/damaged-once.img" : "/images/damaged.img");
        EXPECT_EQ(m_engine->recover(source), resOK);
        const auto all = m_handler.getFinds();
        ASSERT_EQ(all.size(), findsBefore + 1);
        const auto& find = all.back();
        EXPECT_EQ(find.defectCount, 0u);
        EXPECT_TRUE(find.writer->getBytes() == std::vector<uint8_t>(damaged.begin(), damaged.begin() + find.size));
        verdicts.push_back({find.size, find.partial, find.cut});
    }
    EXPECT_TRUE(verdicts[0].partial) << "its bytes do not prove it";
    EXPECT_EQ(verdicts[1].size, verdicts[0].size);
    EXPECT_EQ(verdicts[1].partial, verdicts[0].partial);
    EXPECT_EQ(verdicts[1].cut, verdicts[0].cut);
    ASSERT_EQ(m_handler.getRetried().size(), 1u);
    EXPECT_EQ(m_handler.getRetried()[0].leftCount, 0u);
    expectEverythingHandedBack();
}

// Unreadable blocks in the middle of a photo's scan data, whose zeros break
// its walk at the next restart marker (out of sequence there): it keeps every
// readable byte up to its own end marker, partial, with those blocks (and
// only those) zeros and told.
TEST_F(ContentPassTest, AnUnreadableAreaInsideAPhotoKeepsItsBytesToItsEndMarker) {
    const uint64_t start = 1 * MiB;
    const struct {
        const char* what;
        bool progressive;
        const char* exifModel;
        uint32_t blocks;
    } cases[] = {
        {"Exif, 4 KiB", false, "Canon EOS 5D", 8},
        {"Exif, 64 KiB", false, "Canon EOS 5D", 128},
        {"JFIF, progressive, 4 KiB", true, "", 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestSupport::JpegOptions options;
        options.width = 1600;
        options.height = 1200;
        options.quality = 95;
        options.seed = 7;
        options.progressive = c.progressive;
        options.restartInterval = 4;
        options.exifModel = c.exifModel;
        const std::vector<uint8_t> photo = TestSupport::makeJpeg(options);
        ASSERT_GT(photo.size(), 400000u) << "the area lies in its scan data";
        const uint64_t middle = (start + photo.size() / 2) / 512;
        const size_t findsBefore = m_handler.getFinds().size();
        const size_t defectsBefore = m_handler.getDefects().size();
        ImageBuilder image(8 * MiB);
        image.place("damaged", start, photo);
        const auto* source = addMedium(
            image.share(), [&](auto& reader) { reader.addBadRange(middle, middle + c.blocks, resIOError); },
            "/images/middle-" + std::to_string(&c - cases) + ".img");
        EXPECT_EQ(m_engine->recover(source), resOK);
        const auto finds = m_handler.getFinds();
        ASSERT_EQ(finds.size(), findsBefore + 1);
        const auto& find = finds.back();
        EXPECT_EQ(find.size, photo.size());
        EXPECT_TRUE(find.partial);
        EXPECT_EQ(find.defectCount, c.blocks);
        std::vector<uint8_t> expected = photo;
        std::fill_n(expected.begin() + (middle * 512 - start), c.blocks * 512, 0);
        ASSERT_TRUE(find.writer);
        EXPECT_TRUE(find.writer->getBytes() == expected) << "zeros exactly in the unreadable blocks";
        uint64_t told = 0;
        const auto defects = m_handler.getDefects();
        for (size_t i = defectsBefore; i < defects.size(); ++i) told += defects[i].blockCount;
        EXPECT_EQ(told, c.blocks);
    }
    expectEverythingHandedBack();
}

// A GIF one of whose sectors in its picture data fails three times, slowly: its walk
// stops at the zeros there and the find is cut short. Once the sector reads at
// the later try, the check made again proves the GIF whole to its trailer, and
// the find gets the bytes after the cut too, every one the original's.
TEST_F(ContentPassTest, AFindCutWhereBlocksReadLaterGetsItsBytesToItsProvenEnd) {
    if (!ShellCommand::haveTool("convert")) GTEST_SKIP() << "ImageMagick's convert missing";
    ScratchFolder folder;
    const std::string path = folder / "plasma.gif";
    ASSERT_EQ(ShellCommand::run("convert -seed 5 -size 400x300 plasma:fractal " + ShellCommand::quote(path)).exitCode,
              0);
    const std::vector<uint8_t> gif = readFile(path);
    ASSERT_GT(gif.size(), 60000u);
    const uint64_t start = 2 * MiB;
    const uint64_t badBlock = (start + gif.size() / 3) / 512;
    ImageBuilder image(16 * MiB);
    image.place("gif", start, gif);
    const size_t findsBefore = m_handler.getFinds().size();
    const auto* source = addMedium(
        image.share(),
        [&](auto& reader) {
            // Slow enough that the area is left at once, for the later try;
            // the read of its segment and two of the sector alone fail.
            reader.setFailureDelay(1100);
            reader.addTransientFault(badBlock, badBlock + 1, resIOError, 3);
        },
        "/images/gif-once.img");
    EXPECT_EQ(m_engine->recover(source), resOK);
    const auto all = m_handler.getFinds();
    ASSERT_EQ(all.size(), findsBefore + 1);
    const auto& find = all.back();
    EXPECT_EQ(find.size, gif.size());
    EXPECT_FALSE(find.partial);
    EXPECT_EQ(find.cut, KX::RecoverableFileImpl::Cut::none);
    EXPECT_EQ(find.defectCount, 0u);
    ASSERT_TRUE(find.writer);
    EXPECT_TRUE(find.writer->getBytes() == gif);
    EXPECT_EQ(find.writer->getFinishCount(), 1u);
    ASSERT_EQ(m_handler.getRetried().size(), 1u);
    EXPECT_EQ(m_handler.getRetried()[0].leftCount, 0u);
    expectEverythingHandedBack();
}

// A photo found in the same analysis step as a damaged one: two photos in one
// 4 KiB block with every offset scanned, or a photo whose recognizer read ahead
// into the next photo's bad block. The first, wholly before the bad block, is
// completed; the second is kept as partial with that one block.
TEST_F(ContentPassTest, AFindAwayFromTheBadBlocksReadInItsStepStaysWhole) {
    const auto small = makeJpeg(16, 16, 4, false);
    const auto big = makeJpeg(1024, 768, 5, false);
    ASSERT_LT(small.size(), 1024u);
    struct Case {
        const char* what;
        uint32_t blockSize;
        uint32_t positions;  // scanned offsets of each block
        uint64_t bigAt;      // from the small photo
        uint64_t badAt;      // from the big photo, amid its scan data
    } cases[] = {
        {"two photos in one block", 4096, 4096, 2048, big.size() / 2},
        {"the next photo's bad block read ahead", 512, 1, 1024, 15 * 1024},
    };
    const uint64_t start = 1 * MiB;
    // Only the photos' type: at every offset the filler matches a few others.
    for (uint32_t i = 0; i < m_engine->getFileTypeCount(); ++i)
        m_engine->enableFileType(m_engine->getFileTypeAt(i), m_engine->getFileTypeAt(i) == ftJFIFJPEG);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const size_t findsBefore = m_handler.getFinds().size();
        ASSERT_EQ(m_engine->setSectorRange(0, c.positions), resOK);
        ImageBuilder image(2 * MiB);
        image.place("whole", start, small);
        image.place("damaged", start + c.bigAt, big);
        const uint64_t badBlock = (start + c.bigAt + c.badAt) / c.blockSize;
        const auto* source = addMedium(
            image.share(), [badBlock](auto& reader) { reader.addBadRange(badBlock, badBlock + 1, resIOError); },
            "/images/" + std::to_string(c.blockSize) + ".img", c.blockSize);
        EXPECT_EQ(m_engine->recover(source), resOK);

        const auto all = m_handler.getFinds();
        const std::vector<EngineTesting::RecordingEventHandler::Find> finds(all.begin() + findsBefore, all.end());
        ASSERT_EQ(finds.size(), 2u);
        for (const auto& find : finds) {
            ASSERT_TRUE(find.writer);
            const bool damaged = find.size == big.size();
            SCOPED_TRACE(damaged ? "damaged" : "whole");
            EXPECT_EQ(find.partial, damaged);
            EXPECT_EQ(find.outcome, damaged ? 2 : 1);
            EXPECT_EQ(find.defectCount, damaged ? 1u : 0u);
            if (!damaged) { EXPECT_TRUE(find.writer->getBytes() == small); }
        }
    }
    expectEverythingHandedBack();
}

// An Ogg stream whose fifth page lies on an unreadable block: the page walk
// reads zeros there and ends the find right before it. None of the find's own
// bytes is lost, yet the zeros sized it: kept as partial, never completed.
TEST_F(ContentPassTest, AFindEndingAtTheBadBlocksStaysPartial) {
    constexpr uint32_t blockSize = 4096;
    const auto ogg = makeOggPages(8);
    const uint64_t start = 1 * MiB;
    ImageBuilder image(2 * MiB);
    image.place("stream", start, ogg);
    const uint64_t badBlock = start / blockSize + 4;
    const auto* source = addMedium(
        image.share(), [badBlock](auto& reader) { reader.addBadRange(badBlock, badBlock + 1, resIOError); },
        "/images/medium.img", blockSize);
    EXPECT_EQ(m_engine->recover(source), resOK);

    const auto finds = m_handler.getFinds();
    ASSERT_EQ(finds.size(), 1u);
    EXPECT_EQ(finds[0].fileType, uint32_t(ftOGG));
    EXPECT_EQ(finds[0].size, 4u * blockSize);
    EXPECT_TRUE(finds[0].partial);
    EXPECT_EQ(finds[0].cut, KX::RecoverableFileImpl::Cut::unreadable);
    EXPECT_EQ(finds[0].outcome, 2);
    EXPECT_EQ(finds[0].defectCount, 0u);
    ASSERT_TRUE(finds[0].writer);
    EXPECT_TRUE(finds[0].writer->getBytes() == std::vector<uint8_t>(ogg.begin(), ogg.begin() + 4 * blockSize));
    expectEverythingHandedBack();
}

// The medium stops answering while the recognizer is still inside a large photo:
// it reads zeros from there on and finds no end. The find is cut short where the
// medium stopped, told so, and never completed.
TEST_F(ContentPassTest, FailureWhileTheRecognizerIsInsideTheFileIsNeverCompleted) {
    ImageBuilder image(12 * MiB);
    const uint64_t start = 1 * MiB;
    // A phone photo whose recognizer, reading zeros, ends it at its thumbnail.
    image.place("photo", start, sample("pic2/IMG_20191224_234846.jpg"));
    image.place("before it", 64 * 1024, sample("pic1/debian_logo.jpg"));
    const auto* source = addMedium(image.share(), [](auto& reader) { reader.setNotReadyFrom(2200); });
    EXPECT_EQ(m_engine->recover(source), resNotReady);

    std::multiset<uint64_t> completed;
    size_t partial = 0;
    for (const auto& find : m_handler.getFinds()) {
        if (find.outcome == 1) completed.insert(fnv1a(find.writer->getBytes()));
        if (find.partial) {
            EXPECT_EQ(find.outcome, 2);
            EXPECT_EQ(find.cut, KX::RecoverableFileImpl::Cut::mediumStopped);
        }
        partial += find.partial;
    }
    EXPECT_EQ(completed.count(fnv1a(image.planted()[1].bytes)), 1u) << "the find before the failure";
    EXPECT_EQ(completed.size(), 1u) << "a find cut by the failure was completed";
    EXPECT_EQ(partial, 1u);
    expectEverythingHandedBack();
}

// A RIFF header near the end claims more than the medium holds: the find is what
// the medium holds, marked partial, never completed.
TEST_F(ContentPassTest, FindClippedByTheEndOfTheMediumIsPartial) {
    ImageBuilder image(1 * MiB);
    std::vector<uint8_t> wave;
    auto text = [&](const char* t) { wave.insert(wave.end(), t, t + 4); };
    auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) wave.push_back(uint8_t(v >> (8 * i))); };
    auto u16 = [&](uint32_t v) { for (int i = 0; i < 2; ++i) wave.push_back(uint8_t(v >> (8 * i))); };
    const uint32_t dataBytes = 4 * MiB;
    text("RIFF"), u32(36 + dataBytes), text("WAVE");
    text("fmt "), u32(16), u16(1), u16(2), u32(44100), u32(44100 * 4), u16(4), u16(16);
    text("data"), u32(dataBytes);
    for (uint32_t i = 0; wave.size() < 256 * 1024; ++i) wave.push_back(uint8_t(i * 37 + (i >> 9)));
    const uint64_t start = 1 * MiB - wave.size();
    image.place("clipped wave", start, wave);
    EXPECT_EQ(m_engine->recover(addMedium(image.share())), resOK);

    const auto finds = m_handler.getFinds();
    ASSERT_EQ(finds.size(), 1u);
    EXPECT_EQ(finds[0].size, wave.size());
    EXPECT_EQ(finds[0].outcome, 2);
    EXPECT_TRUE(finds[0].partial);
    EXPECT_EQ(finds[0].cut, KX::RecoverableFileImpl::Cut::mediumEnded);
    EXPECT_EQ(finds[0].writer->getPartialCount(), 1u);
    EXPECT_TRUE(finds[0].writer->getBytes() == wave);
    expectEverythingHandedBack();
}

// A RIFF form whose chunks stop short of its size, other bytes after them in
// the middle of the medium: the find is what its chunks hold, kept as partial
// because its structure breaks off there, not completed.
TEST_F(ContentPassTest, FindWhoseStructureBreaksOffIsPartial) {
    ImageBuilder image(1 * MiB);
    std::vector<uint8_t> wave;
    auto text = [&](const char* t) { wave.insert(wave.end(), t, t + 4); };
    auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) wave.push_back(uint8_t(v >> (8 * i))); };
    auto u16 = [&](uint32_t v) { for (int i = 0; i < 2; ++i) wave.push_back(uint8_t(v >> (8 * i))); };
    const uint32_t dataBytes = 64 * 1024;
    // The form counts a LIST chunk after the samples that the medium lacks.
    text("RIFF"), u32(36 + 8 + dataBytes + 8 + 4096), text("WAVE");
    text("fmt "), u32(16), u16(1), u16(2), u32(44100), u32(44100 * 4), u16(4), u16(16);
    text("data"), u32(dataBytes);
    for (uint32_t i = 0; i < dataBytes; ++i) wave.push_back(uint8_t(i * 37 + (i >> 9)));
    image.place("wave cut before its last chunk", 128 * 1024, wave);
    std::vector<uint8_t> other(8192, 0x01);
    image.place("other bytes", 128 * 1024 + wave.size(), other);
    EXPECT_EQ(m_engine->recover(addMedium(image.share())), resOK);

    const auto finds = m_handler.getFinds();
    ASSERT_EQ(finds.size(), 1u);
    EXPECT_EQ(finds[0].size, wave.size());
    EXPECT_EQ(finds[0].outcome, 2);
    EXPECT_TRUE(finds[0].partial);
    EXPECT_EQ(finds[0].cut, KX::RecoverableFileImpl::Cut::structureBroken);
    EXPECT_TRUE(finds[0].writer->getBytes() == wave);
    expectEverythingHandedBack();
}

// RIFF forms whose chunks fill their size, other bytes after them in the
// middle of the medium. Samples last, sized by their chunk alone: nothing
// proves where they end, and the find is kept as partial for that reason, every
// byte of it written. A list of text chunks after the samples confirms their
// size: whole.
TEST_F(ContentPassTest, FindWhoseEndIsNotProvenIsPartialForThatReason) {
    ImageBuilder image(1 * MiB);
    const auto form = [](bool listLast) {
        std::vector<uint8_t> wave;
        auto text = [&](const char* t) { wave.insert(wave.end(), t, t + 4); };
        auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) wave.push_back(uint8_t(v >> (8 * i))); };
        auto u16 = [&](uint32_t v) { for (int i = 0; i < 2; ++i) wave.push_back(uint8_t(v >> (8 * i))); };
        const uint32_t dataBytes = 64 * 1024;
        const uint32_t listBytes = listLast ? 8 + 4 + 8 + 6 : 0;
        text("RIFF"), u32(36 + dataBytes + listBytes), text("WAVE");
        text("fmt "), u32(16), u16(1), u16(2), u32(44100), u32(44100 * 4), u16(4), u16(16);
        text("data"), u32(dataBytes);
        for (uint32_t i = 0; i < dataBytes; ++i) wave.push_back(uint8_t(i * 37 + (i >> 9)));
        if (listLast) text("LIST"), u32(4 + 8 + 6), text("INFO"), text("ISFT"), u32(6), text("kxte"), u16(0x7473);
        return wave;
    };
    const std::vector<uint8_t> unproven = form(false), whole = form(true);
    image.place("samples last", 128 * 1024, unproven);
    image.place("other bytes", 128 * 1024 + unproven.size(), std::vector<uint8_t>(8192, 0x01));
    image.place("a list after the samples", 512 * 1024, whole);
    image.place("more other bytes", 512 * 1024 + whole.size(), std::vector<uint8_t>(8192, 0x01));
    EXPECT_EQ(m_engine->recover(addMedium(image.share())), resOK);

    const auto finds = m_handler.getFinds();
    ASSERT_EQ(finds.size(), 2u);
    for (const auto& find : finds) {
        const bool listLast = find.size == whole.size();
        SCOPED_TRACE(listLast ? "a list after the samples" : "samples last");
        EXPECT_EQ(find.outcome, listLast ? 1 : 2);
        EXPECT_EQ(find.partial, !listLast);
        EXPECT_EQ(find.cut, listLast ? KX::RecoverableFileImpl::Cut::none : KX::RecoverableFileImpl::Cut::unproven);
        EXPECT_TRUE(find.writer->getBytes() == (listLast ? whole : unproven));
    }
    expectEverythingHandedBack();
}

TEST_F(ContentPassTest, NotReadyFromABlockOnEndsThePassAfterEarlierFindsComplete) {
    ImageBuilder image(32 * MiB);
    image.place("early", 1 * MiB, sample("pic1/debian_logo.jpg"));
    image.place("also early", 2 * MiB, sample("pic1/IMG-20191006-WA0002.jpg"));
    // Within the read-ahead distance of the failure: read before the pass gets
    // there, and still to be found.
    image.place("just before", 12 * MiB - 256 * 1024, sample("pic2/d-debian.jpg"));
    image.place("late", 28 * MiB, sample("pic2/d-debian.jpg"));
    const auto* source = addMedium(image.share(), [](auto& reader) { reader.setNotReadyFrom(12 * MiB / 512); });
    EXPECT_EQ(m_engine->recover(source), resNotReady);

    std::multiset<uint64_t> completed;
    for (const auto& find : m_handler.getFinds()) {
        EXPECT_EQ(find.outcome, 1);
        completed.insert(fnv1a(find.writer->getBytes()));
    }
    EXPECT_EQ(completed.count(fnv1a(image.planted()[0].bytes)), 1u);
    EXPECT_EQ(completed.count(fnv1a(image.planted()[1].bytes)), 1u);
    EXPECT_EQ(completed.count(fnv1a(image.planted()[2].bytes)), 1u) << "the late copy must not be found";
    EXPECT_EQ(m_handler.getFinds().size(), 3u);
    EXPECT_FALSE(m_handler.getDefects().empty());
    expectEverythingHandedBack();
    // The engine is usable again, with its flags cleared.
    EXPECT_EQ(m_engine->cancel(), resInactive);
    EXPECT_EQ(m_engine->recover(addMedium(image.share(), {}, "/again.img")), resOK);
}

// The medium fails while a find larger than the cache is being written: the
// writer reads its tail after the failure and must not complete the find with
// the zeros the cache holds there.
TEST_F(ContentPassTest, FindNeedingBlocksPastAFailureIsNeverCompleted) {
    ImageBuilder image(24 * MiB);
    const uint64_t start = 2 * MiB;
    image.place("larger than the cache", start, growJpeg(sample("pic1/IMG_1054.JPG"), 9 * MiB, 3));
    std::atomic<EngineTesting::FaultInjectingBlockReader*> reader{nullptr};
    const auto* source = addMedium(image.share(), [&](auto& r) { reader = &r; });
    ASSERT_EQ(m_engine->setCacheMemoryLimit(KX::KestrixImpl::minCacheMemoryLimit), resOK);
    // The find has been read whole by the recognizer when it is offered; its
    // first segments have left the cache by then.
    m_handler.setWriterFactory([&](const KX::RecoverableFile&) -> KX::FileWriter* {
        reader.load()->setNotReadyFrom((start + 6 * MiB) / 512);
        return new EngineTesting::RecordingFileWriter();
    });
    EXPECT_EQ(m_engine->recover(source), resNotReady);

    const auto finds = m_handler.getFinds();
    ASSERT_EQ(finds.size(), 1u);
    EXPECT_EQ(finds[0].outcome, 2) << "completed with " << finds[0].writer->getBytes().size() << " bytes";
    expectEverythingHandedBack();
}

TEST_F(ContentPassTest, ScanAreaFindsFilesAtOffsetsOfTheArea) {
    ImageBuilder image(8 * MiB);
    image.place("before the area", 512 * 1024, sample("pic1/debian_logo.jpg"));
    image.place("inside", 3 * MiB, sample("pic1/IMG-20191006-WA0002.jpg"));
    const auto* source = addMedium(image.share());
    ASSERT_EQ(m_engine->setScanArea(1024, 2 * MiB / 512, 6 * MiB / 512), resOK);
    EXPECT_EQ(m_engine->recover(source), resOK);
    const auto finds = m_handler.getFinds();
    ASSERT_EQ(finds.size(), 1u);
    EXPECT_EQ(fnv1a(finds[0].writer->getBytes()), fnv1a(image.planted()[1].bytes));
    ASSERT_FALSE(m_handler.getProgress().empty());
    EXPECT_EQ(m_handler.getProgress().back().total, 4 * MiB);
    uint64_t first = UINT64_MAX;
    for (const auto& read : m_handler.getBlocksRead()) first = std::min(first, read.firstBlock);
    EXPECT_EQ(first, 0u) << "blocks are counted in the area's virtual blocks";
    uint32_t vbs = 1;
    uint64_t begin = 1, end = 1;
    m_engine->getScanArea(vbs, begin, end);
    EXPECT_EQ(vbs, 0u);
    EXPECT_EQ(begin + end, 0u);
}

TEST_F(ContentPassTest, NonOverlappingModeSkipsFilesInsideFiles) {
    // A small JPEG stored inside the APP15 padding of a large one, on a block start.
    auto outer = growJpeg(sample("pic1/IMG-20191006-WA0002.jpg"), 1 * MiB, 9);
    const auto inner = sample("pic1/debian_logo.jpg");
    ImageBuilder image(4 * MiB);
    image.place("outer", 1 * MiB, outer);
    const uint64_t innerAt = 1 * MiB + 512 * 8;  // inside the first APP15 segment
    std::copy(inner.begin(), inner.end(), image.medium().begin() + innerAt);
    struct Case {
        bool overlapping;
        size_t finds;
    };
    for (const Case c : {Case{true, 2}, Case{false, 1}}) {
        SCOPED_TRACE(c.overlapping ? "overlapping" : "not overlapping");
        EngineTesting::RecordingEventHandler handler;
        m_engine->setEventHandler(&handler);
        ASSERT_EQ(m_engine->setContentOverlapping(c.overlapping), resOK);
        EXPECT_EQ(m_engine->recover(addMedium(image.share(), {}, c.overlapping ? "/a.img" : "/b.img")), resOK);
        size_t jpegs = 0;
        for (const auto& find : handler.getFinds()) jpegs += isJpegType(find.fileType);
        EXPECT_EQ(jpegs, c.finds);
        m_engine->setEventHandler(&m_handler);
    }
}

// A wave header claiming 0x7FFFFFFF bytes at every sector of the first half of
// the medium, then a whole JPEG: what the pass copies stays within twice the
// medium, and the JPEG still comes back whole.
class HostileContentTest : public EngineTest {};

TEST_F(HostileContentTest, HeadersClaimingTheRestOfTheMediumCopyItAtMostTwice) {
    const uint8_t header[44] = {'R', 'I', 'F', 'F', 0xFF, 0xFF, 0xFF, 0x7F, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                                16,  0,   0,   0,   1,    0,    2,    0,    0x44, 0xAC, 0, 0, 0x10, 0xB1, 2, 0,
                                4,   0,   16,  0,   'd',  'a',  't',  'a',  0xFF, 0xFF, 0xFF, 0x7F};
    ImageBuilder image(MiB);
    for (uint64_t at = 0; at < MiB / 2; at += 512) image.place("wave header", at, {header, header + sizeof header});
    image.place("jpeg", 3 * MiB / 4, makeJpeg(160, 120, 4, false));
    EXPECT_EQ(m_engine->recover(addMedium(image.share())), resOK);

    uint64_t copied = 0;
    bool jpegWhole = false;
    for (const auto& find : m_handler.getFinds()) {
        if (!find.writer) continue;
        copied += find.writer->getBytes().size();
        jpegWhole = jpegWhole || (find.outcome == 1 && find.writer->getBytes() == image.planted().back().bytes);
    }
    EXPECT_LE(copied, 2 * MiB);
    EXPECT_TRUE(jpegWhole);
    expectEverythingHandedBack();
}


// The pass with its finds' proofs (the photo decode) on a pool of workers: the
// same finds, in the same order, with the same bytes and reasons as proving
// each on the scan thread, in both modes; hostile photos come back partial
// with the reason their check gave; a cancel while proofs run ends the pass
// cleanly.
using PoolCut = KX::RecoverableFileImpl::Cut;

struct PoolCard {
    ImageBuilder image{8 * MiB};
    std::vector<uint8_t> tooLarge, refused, tooManyScans;
};

// Many photos side by side on 4 KiB clusters, baseline and progressive; some
// glued from two photos, some cut short by the filler; a small photo inside
// a large one (hidden in the non-overlapping mode); and three hostile ones: a
// progressive frame claiming 65,500 x 65,500, a Huffman table libjpeg
// refuses, 127 scans.
PoolCard makePoolCard() {
    PoolCard card;
    uint64_t at = 64 * 1024;
    const auto place = [&](const char* name, const std::vector<uint8_t>& bytes) {
        card.image.place(name, at, bytes);
        at = (at + bytes.size() + 4095) / 4096 * 4096 + 4096 * (at / 4096 % 3);
    };
    uint32_t seed = 1;
    for (int i = 0; i < 48; ++i) {
        const bool progressive = i % 4 == 1;
        std::vector<uint8_t> photo = makeJpeg(320 + 16 * (i % 7), 240 + 8 * (i % 5), seed++, progressive);
        if (i % 10 == 3) {
            const std::vector<uint8_t> other = makeJpeg(320, 240, seed++, progressive);
            photo.resize(photo.size() / 2 / 512 * 512);
            photo.insert(photo.end(), other.begin() + long(other.size() / 2), other.end());
            place("glued", photo);
        } else if (i % 10 == 7) {
            photo.resize(photo.size() * 2 / 3);
            place("cut", photo);
        } else {
            place("photo", photo);
        }
    }
    std::vector<uint8_t> outer = growJpeg(makeJpeg(640, 480, seed++, false), 256 * 1024, 5);
    const std::vector<uint8_t> inner = makeJpeg(160, 120, seed++, false);
    std::copy(inner.begin(), inner.end(), outer.begin() + 8 * 512);  // inside its first APP15 segment
    place("photo holding a photo", outer);

    TestSupport::JpegOptions options;
    options.progressive = true;
    card.tooLarge = TestSupport::makeJpeg(options);
    TestSupport::setFrameSize(card.tooLarge, 65500, 65500);
    place("65,500 x 65,500", card.tooLarge);
    options.progressive = false;
    card.refused = TestSupport::makeJpeg(options);
    TestSupport::spoilHuffmanTable(card.refused);
    place("refused table", card.refused);
    options.progressive = true, options.components = 1, options.refinements = 1;
    card.tooManyScans = TestSupport::makeJpeg(options);
    place("127 scans", card.tooManyScans);

    // Movies whose media data ends them, proven by decoding their last
    // pictures: one holding a small movie over its first pictures (which no
    // decode looks at; its type suspended over a whole movie, the small one
    // is not found), and the same cut short.
    ScratchFolder folder;
    const std::string movie = "ffmpeg -v error -f lavfi -i testsrc2=size=320x240:rate=25:duration=3 -f lavfi -i "
                              "sine=d=3 -c:v libx264 -g 25 -pix_fmt yuv420p -c:a aac -movflags +faststart ";
    const std::string small = "ffmpeg -v error -f lavfi -i testsrc2=size=32x32:rate=25:duration=0.04 -c:v libx264 "
                              "-pix_fmt yuv420p -movflags +faststart ";
    if (ShellCommand::haveTool("ffmpeg") &&
        ShellCommand::run("cd " + ShellCommand::quote(folder.path()) + " && " + movie + "outer.mp4 && " + small +
                          "inner.mp4")
                .exitCode == 0) {
        const std::string outer = ScratchFolder::read(folder / "outer.mp4");
        const std::string inner = ScratchFolder::read(folder / "inner.mp4");
        std::vector<uint8_t> nested(outer.begin(), outer.end());
        std::copy(inner.begin(), inner.end(), nested.begin() + 8192);
        place("movie holding a movie", nested);
        nested.resize(nested.size() * 2 / 3);
        place("movie cut", nested);
    }
    return card;
}

using FindRecord = std::tuple<uint64_t, uint32_t, bool, PoolCut, int, uint64_t>;

std::vector<FindRecord> records(const EngineTesting::RecordingEventHandler& handler) {
    std::vector<FindRecord> out;
    for (const auto& find : handler.getFinds())
        out.emplace_back(find.size, find.fileType, find.partial, find.cut, find.outcome,
                         find.writer ? fnv1a(find.writer->getBytes()) : 0);
    return out;
}

class ContentProofPoolTest : public EngineTest {
protected:
    // The finds of a pass over `medium` with `workers` proof workers.
    std::vector<FindRecord> scan(const PoolCard& card, bool overlapping, uint32_t workers) {
        EngineTesting::RecordingEventHandler handler;
        m_engine->setEventHandler(&handler);
        EXPECT_EQ(m_engine->setContentOverlapping(overlapping), resOK);
        EXPECT_EQ(m_engine->setProofWorkers(workers), resOK);
        const std::string path = "/images/pool-" + std::to_string(m_passes++) + ".img";
        EXPECT_EQ(m_engine->recover(addMedium(card.image.share(), {}, path)), resOK);
        expectEverythingHandedBack(handler);
        m_engine->setEventHandler(&m_handler);
        return records(handler);
    }

    int m_passes = 0;
};

TEST_F(ContentProofPoolTest, FindsAndBytesAreThoseOfProvingEachOnTheScanThread) {
    const PoolCard card = makePoolCard();
    for (const bool overlapping : {true, false}) {
        SCOPED_TRACE(overlapping ? "overlapping" : "not overlapping");
        const std::vector<FindRecord> serial = scan(card, overlapping, 0);
        ASSERT_GT(serial.size(), 45u);
        for (const uint32_t workers : {1u, 4u}) EXPECT_EQ(scan(card, overlapping, workers), serial) << workers << " workers";

        // The hostile photos are kept at their full size, partial, each with
        // the reason its check gave.
        const auto reasonOf = [&serial](const std::vector<uint8_t>& bytes) {
            for (const FindRecord& find : serial)
                if (std::get<5>(find) == fnv1a(bytes)) return std::make_pair(std::get<2>(find), std::get<3>(find));
            return std::make_pair(false, PoolCut::none);
        };
        EXPECT_EQ(reasonOf(card.tooLarge), std::make_pair(true, PoolCut::checkTooCostly));
        EXPECT_EQ(reasonOf(card.tooManyScans), std::make_pair(true, PoolCut::checkTooCostly));
        EXPECT_EQ(reasonOf(card.refused), std::make_pair(true, PoolCut::unproven));
    }
}

// A writer whose writes wait until `open` turns true.
class GatedFileWriter : public EngineTesting::RecordingFileWriter {
public:
    explicit GatedFileWriter(const std::atomic<bool>& open) : m_open(open) {}
    bool write(const uint8_t* data, uint32_t length) override {
        while (!m_open.load()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return RecordingFileWriter::write(data, length);
    }

private:
    const std::atomic<bool>& m_open;
};

// Stopped at its tenth find while its photos are still being proved and the
// writer holds every job queued: each find taken before the stop is offered
// and written whole; no find is offered after a second cancel, which keeps
// what was written of each queued find as partial, marked cancelled. The
// stop tells a position before which every photo was offered.
TEST_F(ContentProofPoolTest, AStopFinishesTheFindsTakenAndASecondCancelKeepsWhatWasWritten) {
    constexpr uint64_t size = 24 * MiB;
    constexpr uint64_t pitch = 512 * 1024;
    ImageBuilder image(size);
    std::vector<std::vector<uint8_t>> photos;
    for (uint32_t i = 0; i < 40; ++i) {
        photos.push_back(makeJpeg(800, 600, i + 1, i % 2 == 0));
        image.place("photo", 64 * 1024 + uint64_t(i) * pitch, photos.back());
    }
    ASSERT_EQ(m_engine->setProofWorkers(4), resOK);
    for (const int cancels : {1, 2}) {
        SCOPED_TRACE(cancels == 1 ? "one cancel" : "two cancels");
        EngineTesting::RecordingEventHandler handler;
        m_engine->setEventHandler(&handler);
        std::atomic<bool> open{false};
        uint32_t offered = 0;
        handler.setWriterFactory([&](const KX::RecoverableFile&) -> KX::FileWriter* {
            if (++offered == 10) {
                for (int i = 0; i < cancels; ++i) EXPECT_EQ(m_engine->cancel(), resOK);
                open.store(true);
            }
            return new GatedFileWriter(open);
        });
        EXPECT_EQ(m_engine->recover(addMedium(image.share(), {}, "/images/stop-" + std::to_string(cancels) + ".img")),
                  resCancelled);
        expectEverythingHandedBack(handler);
        m_engine->setEventHandler(&m_handler);
        const auto finds = handler.getFinds();
        ASSERT_GE(finds.size(), 10u);
        ASSERT_LE(finds.size(), photos.size());
        size_t keptPartial = 0;
        for (size_t i = 0; i < finds.size(); ++i) {
            SCOPED_TRACE(i);
            const auto& find = finds[i];
            ASSERT_TRUE(find.accepted);
            const std::vector<uint8_t>& written = find.writer->getBytes();
            if (cancels == 1) {
                EXPECT_EQ(find.outcome, 1);
                EXPECT_EQ(fnv1a(written), fnv1a(photos[i]));
                continue;
            }
            ASSERT_LE(written.size(), photos[i].size());
            EXPECT_TRUE(std::equal(written.begin(), written.end(), photos[i].begin()));
            if (find.outcome == 1) {
                EXPECT_EQ(written.size(), photos[i].size());
                continue;
            }
            EXPECT_TRUE(find.scanCanceled);
            if (find.writer->getPartialCount() == 1) {
                ++keptPartial;
                EXPECT_TRUE(find.partial);
            } else {
                // The find being offered when the second cancel came: never queued.
                EXPECT_EQ(i, 9u);
                EXPECT_EQ(find.writer->getDiscardCount(), 1u);
            }
        }
        const auto progress = handler.getProgress();
        ASSERT_FALSE(progress.empty());
        if (cancels == 2) {
            EXPECT_EQ(finds.size(), 10u);
            EXPECT_GE(keptPartial, 7u);
            continue;
        }
        // Every photo before the place the stop tells was offered (the scan
        // may have run to the end while the proofs lagged).
        const uint64_t stoppedAt = progress.back().position;
        EXPECT_LE(stoppedAt, size);
        for (size_t i = finds.size(); i < photos.size(); ++i) EXPECT_GE(64 * 1024 + i * pitch, stoppedAt) << i;
    }
}

// Cancelled at its first find, with photos of a large card still being
// proved: the pass ends cancelled and every find offered comes back.
TEST_F(ContentProofPoolTest, ACancelWhileProofsRunEndsThePassCleanly) {
    ImageBuilder image(24 * MiB);
    for (uint32_t i = 0; i < 40; ++i)
        image.place("photo", 64 * 1024 + uint64_t(i) * 512 * 1024, makeJpeg(800, 600, i + 1, i % 2 == 0));
    ASSERT_EQ(m_engine->setProofWorkers(4), resOK);
    m_handler.setWriterFactory([this](const KX::RecoverableFile&) -> KX::FileWriter* {
        m_engine->cancel();
        return new EngineTesting::RecordingFileWriter();
    });
    EXPECT_EQ(m_engine->recover(addMedium(image.share())), resCancelled);
    EXPECT_LT(m_handler.getFinds().size(), 40u);
    expectEverythingHandedBack();
}

}  // namespace
}  // namespace RecoveryTest
