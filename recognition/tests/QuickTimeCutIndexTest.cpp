// Movies cut inside the tail of their index (moov), and HEIF images inside
// theirs (a top-level meta), followed by random bytes, zeros or another
// file: never named whole, each kept with every byte the medium has. Made by ffmpeg with metadata (so the index ends with
// udta and meta: item lists, by name or key index, QuickTime texts, 3GPP
// assets, chapters), the index first and last; with the other leaves a
// user data or metadata atom may end with added to the index; and real ones
// from the format corpus and Debian's forensics samples. Each placed whole
// is named whole when its last leaf's bytes prove where it ends.
#include <gtest/gtest.h>

#include <algorithm>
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
    // Cut from here on, it still holds every byte its index places (the
    // medium's end at most); 0: not checked.
    uint64_t holdsAllFrom = 0;
};

struct Span {
    uint64_t begin = 0, end = 0;
};

uint32_t be32(const std::string& bytes, uint64_t at) {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value = value << 8 | uint8_t(bytes[at + i]);
    return value;
}

void putBe32(std::string& bytes, uint64_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = char(value >> (24 - 8 * i));
}

std::string atom(const std::string& type, const std::string& payload) {
    std::string bytes(4, '\0');
    putBe32(bytes, 0, uint32_t(8 + payload.size()));
    return bytes + type + payload;
}

// The first top-level atom of a type.
Span topLevel(const std::string& bytes, const std::string& type) {
    for (uint64_t at = 0; at + 8 <= bytes.size();) {
        const uint64_t size = be32(bytes, at);
        if (size < 8) break;
        if (bytes.compare(at + 4, 4, type) == 0) return {at, at + size};
        at += size;
    }
    return {};
}

// The index among the top-level atoms: a movie's moov, an image's meta.
Span movieIndex(const std::string& bytes) {
    const Span movie = topLevel(bytes, "moov");
    return movie.end != 0 ? movie : topLevel(bytes, "meta");
}

// A HEIF image (ftyp, meta, then its media data) with its media data moved
// before its index, the file offsets of the item locations (iloc, each
// with a 32-bit base offset) moved with it; empty if it is laid out
// otherwise.
std::string mediaFirst(const std::string& image) {
    const Span meta = topLevel(image, "meta"), ftyp = topLevel(image, "ftyp");
    if (ftyp.end != meta.begin || meta.end == 0) return {};
    std::string index = image.substr(meta.begin, meta.end - meta.begin);
    const uint64_t shift = index.size();
    for (uint64_t at = 12; at + 8 <= index.size();) {
        const uint64_t size = be32(index, at);
        if (size < 8) return {};
        if (index.compare(at + 4, 4, "iloc") == 0) {
            const uint32_t version = uint8_t(index[at + 8]), sizes = uint8_t(index[at + 12]),
                           base = uint8_t(index[at + 13]) >> 4, indexSize = version ? uint8_t(index[at + 13]) & 15 : 0;
            const uint32_t extentBytes = indexSize + (sizes >> 4) + (sizes & 15);
            if (version > 1 || base != 4) return {};
            uint64_t p = at + 16;
            for (uint32_t items = uint8_t(index[at + 14]) << 8 | uint8_t(index[at + 15]); items != 0; --items) {
                const uint32_t method = version ? uint8_t(index[p + 3]) & 15 : 0;
                p += version ? 6 : 4;
                if (method == 0) putBe32(index, p, uint32_t(be32(index, p) - shift));
                const uint32_t extents = uint8_t(index[p + 4]) << 8 | uint8_t(index[p + 5]);
                p += 6 + uint64_t(extents) * extentBytes;
            }
        }
        at += size;
    }
    return image.substr(0, meta.begin) + image.substr(meta.end) + index;
}

// The movie with `child` added as the last atom of its index, which ends it.
std::string withLastInIndex(const std::string& movie, const std::string& child) {
    const Span index = movieIndex(movie);
    if (index.end != movie.size()) return {};
    std::string bytes = movie + child;
    putBe32(bytes, index.begin, uint32_t(index.end - index.begin + child.size()));
    return bytes;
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
        const std::string src = "ffmpeg -v error -f lavfi -i testsrc=size=96x64:rate=25:duration=1 ",
                          video = src + "-an " + h264;
        const std::string place = "-metadata location=+48.8577+002.2950/ ";
        const std::string make =
            "cd '" + folder.path() + "' && " + av + h264 + first + "first.mp4 && " + av + mpeg4 + first +
            "first.mov && " + av + h264 + "last.mp4 && " + av + mpeg4 + "last.mov && " + av + h264 +
            "-metadata title='Ünïcode tïtle' " + place + "place.mp4 && " + video +
            "-f 3gp -metadata title=x title.3gp && " + video + place + "place.mov && " + video +
            "-movflags +use_metadata_tags -metadata title=Keyed keys.mov && " +
            "printf ';FFMETADATA1\\n[CHAPTER]\\nTIMEBASE=1/1000\\nSTART=0\\nEND=500\\ntitle=One\\n"
            "[CHAPTER]\\nTIMEBASE=1/1000\\nSTART=500\\nEND=1000\\ntitle=Two\\n' > chapters.txt && " +
            src + "-f ffmetadata -i chapters.txt -map 0 -map_chapters 1 -an " + h264 + "chapters.mp4 && " + src +
            "-frames:v 1 cover.png && " + src + "-frames:v 1 cover.jpg && for image in png jpg; do "
            "ffmpeg -v error -f lavfi -i sine=d=1 -i cover.$image -map 0 -map 1 -c:a aac -c:v copy "
            "-disposition:v attached_pic cover-$image.m4a || exit 1; done && " + src +
            "-c:v mpeg4 -an -f 3g2 chunks.3g2";
        ASSERT_EQ(TestSupport::runCommand(make).status, 0) << "making the movies failed";
        // The index first: the last video sample proves an H.264 movie's
        // end, nothing an MPEG-4 part 2 one's; the AAC blocks that end the
        // QuickTime one's media data do (its sound entry of version 1).
        // Last: a 3GPP location, a 3GPP title, a QuickTime location text,
        // an item by key index, a chapter list, PNG and JPEG cover art; a
        // chunk offset table (its values cut to zeros point outside the
        // media data).
        for (const auto& [name, whole] :
             {std::pair<const char*, bool>{"first.mp4", true}, {"first.mov", true}, {"last.mp4", true},
              {"last.mov", true}, {"place.mp4", true}, {"title.3gp", true}, {"place.mov", true}, {"keys.mov", true},
              {"chapters.mp4", true}, {"cover-png.m4a", true}, {"cover-jpg.m4a", true},
              {"chunks.3g2", true}})
            movies.push_back({name, ScratchFolder::read(folder / name), whole});
        // Other leaves user data may end with; a number, or a text whose
        // last byte is zero, proves no end.
        const std::string full(4, '\0'), und = "\x55\xC4", utf16 = std::string("\xFE\xFF\0T\0i\0t\0l\0e\0\0", 14);
        const std::string keys = atom("keys", std::string("\0\0\0\0\0\0\0\1", 8) + atom("mdtarate", "")),
                          hdlr = atom("hdlr", std::string(8, '\0') + "mdta" + std::string(13, '\0'));
        const auto item = [&](uint32_t kind, const std::string& value) {
            std::string data = atom("data", std::string(8, '\0') + value);
            putBe32(data, 8, kind);
            return atom("meta", hdlr + keys + atom("ilst", atom(std::string("\0\0\0\1", 4), data)));
        };
        // Longitude, latitude and altitude in 16.16 fixed point.
        const std::string place3GPP("\0\x02\x4B\x85\0\x30\xDB\x92\0\0\0\x64", 12);
        const struct {
            const char* name;
            std::string leaf;
            bool whole;
        } leaves[] = {
            {"UTF-16 titl", atom("udta", atom("titl", full + und + utf16)), true},
            {"dscp ending in U+4E00", atom("udta", atom("dscp", full + und + std::string("\xFE\xFF\x4E\0\0\0", 6))),
             false},
            {"kywd", atom("udta", atom("kywd", full + und + "\2\4one" + '\0' + "\4two" + '\0')), true},
            {"rtng", atom("udta", atom("rtng", full + "BBFC" + "PG  " + und + "Parental guidance" + '\0')), true},
            {"clsf", atom("udta", atom("clsf", full + "ABCD" + "\0\1" + und + "Drama" + '\0')), true},
            {"auth, perf, gnre",
             atom("udta", atom("auth", full + und + "Au" + '\0') + atom("perf", full + und + "Pf" + '\0') +
                              atom("gnre", full + und + "Gn" + '\0')),
             true},
            {"albm", atom("udta", atom("albm", full + und + "Album" + '\0')), true},
            {"albm with a track", atom("udta", atom("albm", full + und + "Album" + '\0' + '\3')), false},
            {"yrrc", atom("udta", atom("yrrc", full + "\x07\xE8")), false},
            {"loci without body or notes",
             atom("udta", atom("loci", full + und + "Home" + '\0' + '\0' + place3GPP + '\0' + '\0')), false},
            {"keyed text item", item(1, "Phone 1.0"), true},
            {"keyed float item", item(23, "\x41\xF0\0\0"), false},
        };
        const std::string title = ScratchFolder::read(folder / "title.3gp");
        for (const auto& leaf : leaves) movies.push_back({leaf.name, withLastInIndex(title, leaf.leaf), leaf.whole});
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
    // HEIF images: their media data after the index proves their end only
    // where it ends with an item's picture that decodes (ImageMagick's; the
    // corpus sample's media data holds no picture), their index last does
    // once its last leaf names the items placed in the media data before
    // it. Cut after the item locations, a HEIF holds the bytes they place.
    // ImageMagick's ends with the references of a grid whose tile data lies
    // in the index.
    std::vector<std::pair<std::string, std::string>> images;
    const std::string heic = ScratchFolder::read(std::string(KX_CORPUS_DIR) + "/format-samples/QuickTime.heic");
    if (!heic.empty()) images.emplace_back("QuickTime.heic", heic);
    if (TestSupport::hasTool("convert") &&
        TestSupport::runCommand("cd '" + folder.path() + "' && convert -size 64x48 gradient:red-blue grid.heic")
                .status == 0)
        images.emplace_back("grid.heic", ScratchFolder::read(folder / "grid.heic"));
    for (const auto& [name, bytes] : images) {
        const uint64_t locations = bytes.find("iloc");
        ASSERT_NE(locations, std::string::npos) << name;
        movies.push_back({name, bytes, name == "grid.heic", locations - 4 + be32(bytes, locations - 4)});
        const std::string last = mediaFirst(bytes);
        EXPECT_FALSE(last.empty()) << name;
        if (!last.empty()) movies.push_back({name + ", index last", last, true});
    }
    if (movies.size() < 4) GTEST_SKIP() << "needs ffmpeg or the format corpus and package forensics-samples-files";
    const std::string other = ScratchFolder::read(forensics + "pic1/debian_logo.png");

    std::mt19937 random(5);
    for (const Movie& movie : movies) {
        SCOPED_TRACE(movie.name);
        const Span index = movieIndex(movie.bytes);
        ASSERT_NE(index.end, 0u);
        const CutIndex::Found whole = recognize(movie.bytes + TestSupport::randomBytes(4096, uint32_t(random())));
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
                // Zeros after a cut in zeros that end the movie: the same bytes.
                if (follower == 'z' && movie.bytes.find_first_not_of('\0', cut) == std::string::npos) continue;
                std::string medium = movie.bytes.substr(0, cut);
                medium += follower == 'z' ? std::string(4096, '\0') : TestSupport::randomBytes(
                                                                          follower == 'r' ? 4096 : 512 - cut % 512,
                                                                          uint32_t(random()));
                if (follower == 'f') medium += other + TestSupport::randomBytes(4096, uint32_t(random()));
                const CutIndex::Found found = recognize(medium);
                EXPECT_FALSE(provesEnd(found.end)) << "cut at " << cut << " of " << movie.bytes.size() << ", then "
                                                   << follower << ": named whole with " << found.size << " bytes";
                EXPECT_GE(found.size, cut) << "cut at " << cut << ", then " << follower;
                if (movie.holdsAllFrom != 0 && cut >= movie.holdsAllFrom) {
                    EXPECT_GE(found.size, std::min<uint64_t>(medium.size(), movie.bytes.size()))
                        << "cut at " << cut << ", then " << follower;
                }
            }
        }
    }
}
