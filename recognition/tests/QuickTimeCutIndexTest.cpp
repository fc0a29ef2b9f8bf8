// Movies cut inside the tail of their index (moov), followed by random
// bytes, zeros or another file: never named whole, each kept with every
// byte the medium has. Made by ffmpeg with metadata (so the index ends with
// udta and meta), the index first and last, and real ones from the format
// corpus and Debian's forensics samples; each placed whole stays as found.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "MemoryDataView.h"
#include "recognition/ContentRecognizers/ContentRecognizerQuickTime.h"
#include "testsupport/ExternalTool.h"
#include "testsupport/RandomBytes.h"
#include "testsupport/ScratchFolder.h"

using namespace RecognitionTest;
using ContentRecognition::ContentRecognizerQuickTime;
using ContentRecognition::FileEnd;
using ContentRecognition::provesEnd;

namespace CutIndex {

struct Movie {
    std::string name;
    std::string bytes;
    bool whole;  // named whole when placed whole
};

struct Span {
    uint64_t begin = 0, end = 0;
};

uint32_t be32(const std::string& bytes, uint64_t at) {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value = value << 8 | uint8_t(bytes[at + i]);
    return value;
}

// The moov atom among the top-level atoms.
Span movieIndex(const std::string& bytes) {
    for (uint64_t at = 0; at + 8 <= bytes.size();) {
        const uint64_t size = be32(bytes, at);
        if (size < 8) break;
        if (bytes.compare(at + 4, 4, "moov") == 0) return {at, at + size};
        at += size;
    }
    return {};
}

struct Found {
    uint64_t size;
    FileEnd end;
};

Found recognize(const std::string& medium) {
    MemoryDataView view(std::vector<uint8_t>(medium.begin(), medium.end()), 512);
    ContentRecognizerQuickTime recognizer(&view);
    const uint64_t size = recognizer.getFileSize();
    return {size, recognizer.getEnd()};
}

}  // namespace CutIndex

using namespace CutIndex;

TEST(QuickTimeCutIndex, ACutInTheIndexTailIsNeverWhole) {
    ScratchFolder folder;
    std::vector<Movie> movies;
    if (TestSupport::hasTool("ffmpeg")) {
        const std::string av = "ffmpeg -v error -f lavfi -i testsrc=size=96x64:rate=25:duration=2 "
                               "-f lavfi -i sine=d=2 -metadata title=Probe -metadata comment='A cut index' ";
        const std::string h264 = "-c:v libx264 -pix_fmt yuv420p -c:a aac ", mpeg4 = "-c:v mpeg4 -c:a aac ";
        const std::string first = "-movflags +faststart ";
        const std::string make = "cd '" + folder.path() + "' && " + av + h264 + first + "first.mp4 && " + av + mpeg4 +
                                 first + "first.mov && " + av + h264 + "last.mp4 && " + av + mpeg4 + "last.mov";
        ASSERT_EQ(TestSupport::runCommand(make).status, 0) << "making the movies failed";
        // The index first: the last video sample proves an H.264 movie's
        // end, nothing an MPEG-4 part 2 one's.
        for (const auto& [name, whole] : {std::pair<const char*, bool>{"first.mp4", true}, {"first.mov", false},
                                          {"last.mp4", true}, {"last.mov", true}})
            movies.push_back({name, ScratchFolder::read(folder / name), whole});
    }
    const std::string forensics = "/usr/share/forensics-samples/original-files/";
    for (const char* path : {"movie1/VID_20191220_170832.mp4", "movie2/movie-hello.mp4"}) {
        const std::string bytes = ScratchFolder::read(forensics + path);
        if (!bytes.empty()) movies.push_back({path, bytes, true});
    }
    // Their media data left out: the index points past the file.
    for (const char* name : {"QuickTime.mov", "QuickTime.m4a"}) {
        const std::string bytes = ScratchFolder::read(std::string(KX_CORPUS_DIR) + "/format-samples/" + name);
        if (!bytes.empty()) movies.push_back({name, bytes, false});
    }
    if (movies.size() < 4) GTEST_SKIP() << "needs ffmpeg or the format corpus and package forensics-samples-files";
    const std::string other = ScratchFolder::read(forensics + "pic1/debian_logo.png");

    std::mt19937 random(5);
    for (const Movie& movie : movies) {
        SCOPED_TRACE(movie.name);
        const Span index = movieIndex(movie.bytes);
        ASSERT_NE(index.end, 0u);
        const Found whole = recognize(movie.bytes + TestSupport::randomBytes(4096, uint32_t(random())));
        EXPECT_EQ(provesEnd(whole.end), movie.whole);
        if (movie.whole) { EXPECT_EQ(whole.size, movie.bytes.size()); }
        EXPECT_GE(whole.size, movie.bytes.size());
        // Every few bytes over the last 2 KiB of the index. An index last
        // in the file, ending with a text, keeps its last few bytes from
        // bytes that happen to be text only by chance: zeros there.
        const bool indexLast = index.end == movie.bytes.size();
        const uint64_t first = std::max<uint64_t>(index.begin + 16, index.end > 2048 ? index.end - 2048 : 0);
        for (uint64_t cut = first; cut < index.end; cut += 3) {
            for (const char follower : {'r', 'z', 'f'}) {
                if (indexLast && follower != 'z' && index.end - cut <= 8) continue;
                std::string medium = movie.bytes.substr(0, cut);
                medium += follower == 'z' ? std::string(4096, '\0') : TestSupport::randomBytes(
                                                                          follower == 'r' ? 4096 : 512 - cut % 512,
                                                                          uint32_t(random()));
                if (follower == 'f') medium += other + TestSupport::randomBytes(4096, uint32_t(random()));
                const Found found = recognize(medium);
                EXPECT_FALSE(provesEnd(found.end)) << "cut at " << cut << " of " << movie.bytes.size() << ", then "
                                                   << follower << ": named whole with " << found.size << " bytes";
                EXPECT_GE(found.size, cut) << "cut at " << cut << ", then " << follower;
            }
        }
    }
}
