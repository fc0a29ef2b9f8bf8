// The format dispatch: the try-every-codec chain with its order and restored
// file position, single-format decodes and their texts, the entry points over
// paths, streams and memory, and the encoders' dispatch.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "ImagingTestSupport.h"
#include "imaging/codecs/PicIOFile.h"
#include "imaging/codecs/PicImage.h"
#include "imaging/codecs/PicMemFile.h"
#include "testsupport/JpegMaker.h"

using namespace ImagingTest;

namespace {

// A codec that records its turn and where it found the file, reads a few
// bytes, and succeeds only for its chosen id.
struct Trace {
    // Decode adds one entry to each vector per run, so index i of all three describes the same
    // attempt.
    std::vector<uint32_t> order;
    std::vector<int32_t> starts;
    std::vector<int32_t> escapes;
};

// It holds the Trace by reference, so the Trace must outlive every codec made with it.
class FakeCodec : public PicImage::PicImage {
public:
    FakeCodec(uint32_t id, uint32_t winner, Trace& trace) : PicImage(id), m_id(id), m_winner(winner), m_trace(trace) {}
    bool Decode(::PicImage::PicFile* file) override {
        // The dispatch copied the caller's settings (type included) into this codec.
        m_trace.order.push_back(m_id);
        // Taken before the Read below, so it is the position the dispatch handed over and not one
        // this codec moved.
        m_trace.starts.push_back(file->Tell());
        m_trace.escapes.push_back(GetEscape());
        uint8_t bytes[3];
        // Moves the file on by three bytes. Without a seek back by the dispatch, the second codec
        // of a chain started at 10 would record 13.
        file->Read(bytes, 1, 3);
        if (m_id != m_winner) {
            SetLastErrorF("codec %u failed", m_id);
            // A failing codec leaves both a text and a frame count of 5 behind, so a test can tell
            // whether the dispatch passes them on or drops them.
            SetFrameCount(5);
            return false;
        }
        // The picture carries the codec's own id as its type, which is how a test sees who decoded
        // it.
        Create(24, 2, 2, m_id);
        return true;
    }

private:
    uint32_t m_id;
    uint32_t m_winner;
    Trace& m_trace;
};

// The winner is copied into the maker but the trace is captured by reference. The tests use ids
// from 1 upwards, so winner 0 makes every codec fail.
PicImage::PicImage::CodecMaker fakes(uint32_t winner, Trace& trace) {
    return [winner, &trace](uint32_t id) -> std::unique_ptr<PicImage::PicImage> {
        return std::make_unique<FakeCodec>(id, winner, trace);
    };
}

TEST(PicDispatchTest, ChainTriesEveryCodecInOrderFromTheSamePosition) {
    uint8_t data[64] = {};
    PicImage::PicMemFile file(data, 64);
    // A start other than 0 tells a restored position apart from a plain rewind.
    file.Seek(10, 0);
    Trace trace;
    PicImage::PicImage image;
    EXPECT_FALSE(image.DecodeWith(&file, 0, fakes(0, trace)));
    EXPECT_EQ(trace.order, (std::vector<uint32_t>{1, 3, 5, 2, 4, 6, 7, 8, 9, 10}));
    // Ten entries, each 10: one start per codec, all the same in spite of the bytes each one read.
    EXPECT_EQ(trace.starts, std::vector<int32_t>(10, 10));
    EXPECT_EQ(file.Tell(), 10);
    // The codecs' own texts stay out of the chain's result.
    EXPECT_STREQ(image.GetLastError(), "Decode: Unknown or wrong format");
    // Each fake set 5 before failing, and none of that reaches the caller.
    EXPECT_EQ(image.GetFrameCount(), 0);
}

TEST(PicDispatchTest, ChainStopsAtTheFirstCodecThatDecodes) {
    uint8_t data[16] = {};
    PicImage::PicMemFile file(data, 16);
    Trace trace;
    PicImage::PicImage image;
    image.SetEscape(-1);
    ASSERT_TRUE(image.DecodeWith(&file, 0, fakes(4, trace)));
    // Id 4 stands fifth in the chain, so the run ends there and 6 to 10 never get a turn.
    EXPECT_EQ(trace.order, (std::vector<uint32_t>{1, 3, 5, 2, 4}));
    // Each codec saw the caller's settings.
    EXPECT_EQ(trace.escapes, std::vector<int32_t>(5, -1));
    EXPECT_EQ(image.GetType(), 4u);
    EXPECT_EQ(image.GetWidth(), 2u);
    EXPECT_TRUE(image.IsValid());
}

TEST(PicDispatchTest, OneFormatKeepsTheCodecsText) {
    uint8_t data[16] = {};
    struct Case {
        uint32_t format;
        // The frame count expected after the failure. The codec's 5 comes through for formats 2, 5
        // and 6, while 4 and 7 leave 0.
        int32_t frames;
    } cases[] = {{4, 0}, {2, 5}, {5, 5}, {6, 5}, {7, 0}};
    for (const Case& c : cases) {
        PicImage::PicMemFile file(data, 16);
        Trace trace;
        PicImage::PicImage image;
        EXPECT_FALSE(image.DecodeWith(&file, c.format, fakes(0, trace)));
        EXPECT_EQ(trace.order, std::vector<uint32_t>{c.format});
        EXPECT_EQ(std::string(image.GetLastError()), "codec " + std::to_string(c.format) + " failed");
        EXPECT_EQ(image.GetFrameCount(), c.frames) << c.format;
    }
}

TEST(PicDispatchTest, UnknownFormatsAndMissingFiles) {
    uint8_t data[4] = {};
    PicImage::PicMemFile file(data, 4);
    PicImage::PicImage image;
    // One past 10, the highest id the chain tries.
    EXPECT_FALSE(image.Decode(&file, 11));
    EXPECT_STREQ(image.GetLastError(), "Decode: Unknown or wrong format");
    // The cast picks the PicFile overload, since Decode also takes a FILE pointer and a bare null
    // would fit both.
    EXPECT_FALSE(image.Decode(static_cast<PicImage::PicFile*>(nullptr), 0));
    EXPECT_STREQ(image.GetLastError(), "null file handler");
    EXPECT_FALSE(image.DecodeFile(nullptr, 0));
    EXPECT_STREQ(image.GetLastError(), "null file handler");
}

TEST(PicDispatchTest, RealChainDecodesAJpegAtAnOffsetAndRefusesText) {
    const Bytes jpeg = TestSupport::makeJpeg({});
    // The filler is no picture, so the decode succeeds only when it starts at the current
    // position, 100, and not at the front of the data.
    Bytes data(100, 'x');
    data.insert(data.end(), jpeg.begin(), jpeg.end());
    PicImage::PicMemFile file(data.data(), int32_t(data.size()));
    file.Seek(100, 0);
    PicImage::PicImage image;
    ASSERT_TRUE(image.Decode(&file, 0)) << image.GetLastError();
    EXPECT_EQ(image.GetType(), 3u);
    EXPECT_EQ(image.GetWidth(), 64u);

    Bytes text(5000, 'a');
    PicImage::PicMemFile textFile(text.data(), int32_t(text.size()));
    textFile.Seek(7, 0);
    PicImage::PicImage none;
    EXPECT_FALSE(none.Decode(&textFile, 0));
    EXPECT_STREQ(none.GetLastError(), "Decode: Unknown or wrong format");
    // The real codecs must leave the position as the fakes do: back at 7 after the whole chain
    // failed.
    EXPECT_EQ(textFile.Tell(), 7);
    EXPECT_FALSE(none.IsValid());
}

TEST(PicDispatchTest, JpegAloneOnOtherDataGivesTheJpegText) {
    const Bytes png = {0x89, 'P', 'N', 'G', 13, 10, 26, 10, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    PicImage::PicImage image;
    // PicMemFile takes a non-const pointer, hence the cast; this test only decodes from it.
    PicImage::PicMemFile file(const_cast<uint8_t*>(png.data()), int32_t(png.size()));
    EXPECT_FALSE(image.Decode(&file, 3));
    EXPECT_STREQ(image.GetLastError(), "Not a JPEG file: starts with 0x89 0x50");
    PicImage::PicImage memory;
    // Called without a format, DecodeMemory reports the JPEG text here and not the chain's
    // "Unknown or wrong format".
    EXPECT_FALSE(memory.DecodeMemory(png.data(), uint32_t(png.size())));
    EXPECT_STREQ(memory.GetLastError(), "Not a JPEG file: starts with 0x89 0x50");
}

TEST(PicDispatchTest, LoadFallsBackToEveryCodec) {
    ScratchFolder folder;
    const std::string jpegPath = writeBytes(folder, "picture.png", TestSupport::makeJpeg({}));
    PicImage::PicImage image;
    // The content is JPEG but format 4 is asked for. That attempt fails, the fallback over all
    // codecs finds the JPEG, and the type ends as 3.
    ASSERT_TRUE(image.Load(jpegPath.c_str(), 4)) << image.GetLastError();
    EXPECT_EQ(image.GetType(), 3u);
    ASSERT_TRUE(image.Load(std::u16string(jpegPath.begin(), jpegPath.end()), 0));

    // Both attempts fail: the text of the asked format stays.
    const std::string textPath = writeBytes(folder, "text.jpg", Bytes(300, 'z'));
    PicImage::PicImage text;
    EXPECT_FALSE(text.Load(textPath.c_str(), 3));
    EXPECT_STREQ(text.GetLastError(), "Not a JPEG file: starts with 0x7a 0x7a");
    EXPECT_FALSE(text.Load((folder / "missing.jpg").c_str(), 3));
}

TEST(PicDispatchTest, TypeIdFromExtension) {
    // Matching ignores case and needs the whole extension: "JPG" gives 3, while the prefix "jp"
    // gives 0, the same answer as for an empty, unknown or null one.
    const struct {
        const char* extension;
        uint32_t id;
    } cases[] = {{"jpeg", 3}, {"JPG", 3}, {"jfif", 3}, {"tiff", 6}, {"bmp", 1}, {"Cur", 5}, {"emf", 10},
                 {"wbmp", 9}, {"jp", 0}, {"", 0}, {"xyz", 0}};
    for (const auto& c : cases) EXPECT_EQ(PicImage::PicImage::GetTypeIdFromExtension(c.extension), c.id) << c.extension;
    EXPECT_EQ(PicImage::PicImage::GetTypeIdFromExtension(nullptr), 0u);
}

TEST(PicDispatchTest, EncodeDispatch) {
    PicImage::PicImage image(4, 4, 24);
    image.Clear(0);
    PicImage::PicMemFile file;
    file.OpenBuffer();
    EXPECT_FALSE(image.Encode(&file, 0));
    EXPECT_STREQ(image.GetLastError(), "Encode: Unknown format");
    EXPECT_FALSE(image.Encode(&file, 12));
    EXPECT_STREQ(image.GetLastError(), "Encode: Unknown format");
    PicImage::PicImage* pages[1] = {&image};
    EXPECT_FALSE(image.Encode(&file, pages, 1, 3));
    EXPECT_STREQ(image.GetLastError(), "Multipage Encode, Unsupported operation for this format");

    // The pointer only has to be non-null: EncodeToMemory allocates the buffer itself and refuses
    // one that is already set.
    uint8_t* buffer = reinterpret_cast<uint8_t*>(&file);
    int32_t size = 0;
    EXPECT_FALSE(image.EncodeToMemory(buffer, size, 3));
    EXPECT_STREQ(image.GetLastError(), "the buffer must be empty");
    // The encoder worked on a view: the image is intact afterwards.
    buffer = nullptr;
    ASSERT_TRUE(image.EncodeToMemory(buffer, size, 3));
    EXPECT_GT(size, 100);
    // The buffer belongs to the caller and is released with free, not delete.
    std::free(buffer);
    EXPECT_TRUE(image.IsValid());
    EXPECT_EQ(image.GetWidth(), 4u);
}

TEST(PicDispatchTest, SaveThenLoad) {
    ScratchFolder folder;
    PicImage::PicImage image(20, 10, 24);
    image.Clear(200);
    const std::string path = folder / "out.jpg";
    ASSERT_TRUE(image.Save(std::u16string(path.begin(), path.end()), 3)) << image.GetLastError();
    PicImage::PicImage back;
    ASSERT_TRUE(back.Load((folder / "out.jpg").c_str(), 0));
    EXPECT_EQ(back.GetHeight(), 10u);
    // The parent folders do not exist, and Save reports that as a failure instead of creating
    // them.
    EXPECT_FALSE(image.Save((folder / "no/such/dir.jpg").c_str(), 3));
}

TEST(PicDispatchTest, RgbaRowsInMemoryOrderOrFlipped) {
    PicImage::PicImage image(1, 2, 24);
    // Row 0 is the bottom row and RGBQuad lists blue first, so {1, 2, 3, 0} comes out as 3, 2, 1,
    // 0. Unflipped output starts with this row, flipped output with row 1.
    image.SetPixelColor(0, 0, PicImage::RGBQuad{1, 2, 3, 0});
    image.SetPixelColor(0, 1, PicImage::RGBQuad{4, 5, 6, 0});
    for (bool flip : {false, true}) {
        uint8_t* buffer = nullptr;
        int32_t size = 0;
        ASSERT_TRUE(image.EncodeToRgba(buffer, size, flip));
        // Two pixels of four bytes each, with no row padding.
        ASSERT_EQ(size, 8);
        const Bytes bytes(buffer, buffer + size);
        std::free(buffer);
        EXPECT_EQ(bytes, flip ? (Bytes{6, 5, 4, 0, 3, 2, 1, 0}) : (Bytes{3, 2, 1, 0, 6, 5, 4, 0}));
    }
}

}  // namespace
