// A find is named whole only when its own end was found. Real files of the
// types whose recognizers look for an end (sample files and files made by
// ffmpeg in the set-up) are cut at several places and followed by random
// bytes, zeros, another file or the medium's end; the content pass must keep
// every cut file as partial, its own bytes first, and name no find whole
// that is not byte for byte an original (or an item inside one).
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "testsupport/ByteSearch.h"
#include "testsupport/ScratchFolder.h"
#include "testsupport/ShellCommand.h"

namespace {

namespace fs = std::filesystem;

const std::string corpus = std::string(KX_CORPUS_DIR) + "/format-samples/";
const std::string samples = "/usr/share/forensics-samples/original-files/";
constexpr size_t sector = 512;

int run(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Original {
    std::string name;
    std::string bytes;
    // Its end can be found: placed whole, it comes back whole.
    bool hasEnd;
};

std::string randomBytes(size_t n, std::mt19937& random) {
    std::string bytes(n, '\0');
    for (char& c : bytes) c = char(random());
    return bytes;
}

void padToSector(std::string& medium, char fill, std::mt19937& random) {
    const size_t pad = (sector - medium.size() % sector) % sector;
    medium += fill == 'r' ? randomBytes(pad, random) : std::string(pad, '\0');
}

struct Placed {
    const Original* original;
    size_t length;  // bytes of it on the medium
};

struct Found {
    std::string name;
    std::string bytes;
    bool partial() const { return name.find(".partial.") != std::string::npos; }
};

class KxScanCutFindsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!fs::exists(samples) || !fs::exists(corpus + "PNG.png")) return;
        s_folder = new ScratchFolder();
        const auto add = [](const std::string& path, bool hasEnd) {
            s_originals.push_back({fs::path(path).filename(), ScratchFolder::read(path), hasEnd});
        };
        add(samples + "pic1/debian.png", true);
        add(corpus + "GIF.gif", true);
        add(samples + "text1/a-text.docx", true);
        add(samples + "text1/a-text.odt", true);
        add(corpus + "OpenDoc.ods", true);
        add(samples + "text1/a-text.pdf", true);
        add(corpus + "PDF.pdf", true);
        // No %%EOF of its own: partial even whole.
        add(corpus + "PostScript.eps", false);
        // Its samples come last, sized by their header alone: partial even whole.
        add(samples + "audio1/debian.wav", false);
        add(samples + "movie2/movie-hello.avi", true);
        add(samples + "audio1/debian.ogg", true);
        add(samples + "movie2/movie-hello.ogg", true);
        // No program end code: partial even whole.
        add(samples + "movie2/movie-hello.mpeg", false);
        // Itself cut short (its recorded size is 414,891 bytes).
        add(corpus + "ASF.wmv", false);
        const std::string mp3 = *s_folder / "tone.mp3";
        if (run("ffmpeg -v error -f lavfi -i sine=frequency=440:duration=12 -c:a libmp3lame -b:a 64k '" + mp3 +
                "'") == 0)
            add(mp3, true);
        // Movies with their index after the media data (ffmpeg's way), and
        // with it first (a phone's, ffmpeg's "faststart"; H.264 and H.265,
        // their last pictures decoded). Each stands after another kind of
        // file.
        const std::string movie = "ffmpeg -v error -f lavfi -i testsrc=size=160x120:rate=10:duration=3 -pix_fmt yuv420p ";
        size_t at = 1;
        const struct {
            const char* file;
            const char* options;
        } movies[] = {
            {"clip.mp4", ""},
            {"faststart.mp4", "-movflags +faststart "},
            {"faststart.mov", "-c:v libx265 -x265-params log-level=error -tag:v hvc1 -movflags +faststart "}};
        for (const auto& m : movies) {
            const std::string path = *s_folder / m.file;
            if (run(movie + m.options + "'" + path + "'") != 0) continue;
            add(path, true);
            std::rotate(s_originals.begin() + at, s_originals.end() - 1, s_originals.end());
            at += 4;
        }
        add(samples + "movie1/VID_20191220_170832.mp4", true);
        // Made here: an end of their own (end blocks, checksummed blocks
        // filling the recorded size, tag sizes repeated, an index after the
        // packets, packets as many as recorded and closed by zeros), or none
        // (samples and pixels sized by a header).
        const std::string made = *s_folder / "made";
        const std::string av = "ffmpeg -v error -f lavfi -i testsrc=size=160x120:rate=10:duration=2 -f lavfi -i sine=d=2 ";
        if (run("mkdir -p '" + made + "' && cd '" + made + "' && head -c 70000 /dev/urandom > r.bin && seq 1 9000 > t.txt"
                " && tar -cf x.tar r.bin t.txt && gcab -c x.cab r.bin t.txt"
                " && " + av + "-c:v flv -c:a mp3 x.flv && " + av + "-c:v wmv2 -c:a wmav2 x.wmv"
                " && " + av + "-vf scale=160:128 -c:v rv10 -c:a ac3 x.rm && " + av + "-vf scale=160:128 -c:v rv20 -an v.rm"
                " && " + av + "-vn -c:a ac3 a.rm"
                " && sox -n -r 22050 -c 1 x.aiff synth 1 sine 440 && sox -n -r 8000 -c 1 x.au synth 2 sine 440"
                " && convert -size 120x90 gradient:red-blue BMP3:x.bmp"
                " >/dev/null 2>&1") == 0) {
            for (const char* name : {"x.tar", "x.cab", "x.flv", "x.wmv", "x.rm", "v.rm", "a.rm"}) add(made + "/" + name, true);
            for (const char* name : {"x.aiff", "x.au", "x.bmp"}) add(made + "/" + name, false);
        }
        s_other = ScratchFolder::read(samples + "pic1/debian_logo.png");
    }
    static void TearDownTestSuite() {
        delete s_folder;
        s_folder = nullptr;
        s_originals.clear();
    }
    void SetUp() override {
        if (!s_folder) GTEST_SKIP() << "needs forensics-samples-files and the format corpus";
        for (const Original& o : s_originals) ASSERT_FALSE(o.bytes.empty()) << o.name;
    }

    // Scans the medium with kxscan into a fresh folder: the finds.
    std::vector<Found> scan(const std::string& medium, int* status) {
        const std::string image = *s_folder / "medium.img", out = *s_folder / ("out" + std::to_string(++m_runs));
        s_folder->write("medium.img", medium);
        *status = run("timeout 120 '" + std::string(KXSCAN_PROGRAM) + "' scan '" + image + "' --out '" + out +
                      "' >/dev/null 2>&1");
        std::vector<Found> finds;
        for (const auto& entry : fs::directory_iterator(out))
            finds.push_back({entry.path().filename(), ScratchFolder::read(entry.path())});
        fs::remove_all(out);
        return finds;
    }

    // A whole-named find must be an original placed whole, or an item inside
    // an original's placed bytes (not its start: that would be a cut file).
    void expectWholeFindsAreOriginals(const std::vector<Found>& finds, const std::vector<Placed>& placed,
                                      const std::string& what) {
        for (const Found& find : finds) {
            if (find.partial()) continue;
            bool original = find.bytes == s_other;
            for (const Placed& p : placed) {
                const std::string present = p.original->bytes.substr(0, p.length);
                // Whole also where what follows the cut completes it (zeros
                // after a cut in an archive's zero padding).
                if (find.bytes == p.original->bytes) original = true;
                const size_t inside = TestSupport::findBytes(present, find.bytes, 1);
                if (inside != std::string::npos && inside > 0) original = true;
            }
            EXPECT_TRUE(original) << what << ": " << find.name << " (" << find.bytes.size()
                                  << " bytes) is named whole but is no original";
        }
    }

    // A cut file comes back as a partial find that starts with its bytes (or
    // whole, byte for byte, where what follows the cut completes it).
    void expectKeptAsPartial(const std::vector<Found>& finds, const Placed& cut, const std::string& what) {
        const std::string& bytes = cut.original->bytes;
        const bool kept = std::any_of(finds.begin(), finds.end(), [&](const Found& f) {
            if (!f.partial() && f.bytes == bytes) return true;
            const size_t same = std::min(f.bytes.size(), cut.length);
            return f.partial() && same >= std::min<size_t>(cut.length, 512) && f.bytes.compare(0, same, bytes, 0, same) == 0;
        });
        std::string found;
        for (const Found& f : finds) found += " " + f.name + ":" + std::to_string(f.bytes.size());
        EXPECT_TRUE(kept) << what << ": " << cut.original->name << " cut to " << cut.length << " of " << bytes.size()
                          << " bytes is not kept as partial; finds:" << found;
    }

    static ScratchFolder* s_folder;
    static std::vector<Original> s_originals;
    static std::string s_other;
    int m_runs = 0;
};

ScratchFolder* KxScanCutFindsTest::s_folder = nullptr;
std::vector<Original> KxScanCutFindsTest::s_originals;
std::string KxScanCutFindsTest::s_other;

// Every file cut at one place, one after the other on a medium, each followed
// by the same kind of bytes before the next starts at a sector.
TEST_F(KxScanCutFindsTest, CutFilesFollowedByOtherBytesAreKeptAsPartial) {
    const struct {
        const char* what;
        char fill;  // 'r' random bytes, 'z' zeros, 'f' another file
    } followers[] = {{"random bytes follow", 'r'}, {"zeros follow", 'z'}, {"another file follows", 'f'}};
    for (const double place : {0.35, 0.5, 0.65, 0.8, 0.95}) {
        for (const auto& follower : followers) {
            const std::string what = std::string(follower.what) + ", cut at " + std::to_string(int(place * 100)) + "%";
            SCOPED_TRACE(what);
            std::mt19937 random(unsigned(place * 100) + follower.fill);
            std::string medium = randomBytes(64 * 1024, random);
            std::vector<Placed> placed;
            for (const Original& o : s_originals) {
                const size_t length = size_t(double(o.bytes.size()) * place);
                placed.push_back({&o, length});
                medium += o.bytes.substr(0, length);
                if (follower.fill == 'f') {
                    padToSector(medium, 'r', random);
                    medium += s_other;
                } else {
                    const size_t run = 16 * 1024 + random() % (48 * 1024);
                    medium += follower.fill == 'r' ? randomBytes(run, random) : std::string(run, '\0');
                }
                padToSector(medium, follower.fill == 'z' ? 'z' : 'r', random);
            }
            medium += randomBytes(64 * 1024, random);
            int status = 0;
            const std::vector<Found> finds = scan(medium, &status);
            EXPECT_EQ(status, 3) << "kxscan tells that finds were not saved whole";
            expectWholeFindsAreOriginals(finds, placed, what);
            for (const Placed& p : placed) expectKeptAsPartial(finds, p, what);
        }
    }
}

// A file cut at a sector and the next written at once behind it, as a reused
// card holds them: MP3s (a header frame, a leading tag), program streams
// (the next one's first pack inside the cut one's last packet, or right
// after its last pack) and office documents (sized and streamed members,
// cut in a member's header, data or the directory). The cut one keeps every
// byte the card holds of it and none of the next; the next one is offered
// with all of it, whole when its end is its own, in either mode.
TEST_F(KxScanCutFindsTest, AFileWrittenRightAfterACutOneIsOfferedWithAllItsBytes) {
    const std::string made = *s_folder / "next";
    const std::string slides = "awk 'BEGIN{srand(7); for(i=0;i<900;i++){printf \"<a:t>\"; for(j=0;j<16;j++) "
                               "printf \"%04x\", int(rand()*65536); print \"</a:t>\"}}'";
    ASSERT_EQ(run("mkdir -p '" + made + "/ppt/slides' && cd '" + made +
                  "' && ffmpeg -v error -f lavfi -i sine=frequency=500:duration=8 -c:a libmp3lame -q:a 4 "
                  "-metadata title=Next tagged.mp3"
                  " && ffmpeg -v error -f lavfi -i testsrc=size=160x120:rate=25:duration=3 -f lavfi -i sine=d=3 "
                  "-c:v mpeg2video -c:a mp2 -f vob program.mpg"
                  " && echo '<?xml version=\"1.0\"?><Types/>' > '[Content_Types].xml'"
                  " && (echo '<p:presentation>'; " + slides + "; echo '</p:presentation>') > ppt/presentation.xml"
                  " && (echo '<p:sld>'; " + slides + " | rev; echo '</p:sld>') > ppt/slides/slide1.xml"
                  " && zip -q -X sized.pptx '[Content_Types].xml' ppt/presentation.xml ppt/slides/slide1.xml"
                  " && zip -q -X - '[Content_Types].xml' ppt/presentation.xml ppt/slides/slide1.xml | cat > streamed.pptx"),
              0);
    const Original table[] = {
        {"tone.mp3", ScratchFolder::read(*s_folder / "tone.mp3"), true},
        {"tagged.mp3", ScratchFolder::read(made + "/tagged.mp3"), true},
        // No program end code (the last pack padded): partial even whole.
        {"movie-hello.mpeg", ScratchFolder::read(samples + "movie2/movie-hello.mpeg"), false},
        {"program.mpg", ScratchFolder::read(made + "/program.mpg"), false},
        {"a-text.docx", ScratchFolder::read(samples + "text1/a-text.docx"), true},
        {"OOXML.docx", ScratchFolder::read(corpus + "OOXML.docx"), true},
        {"sized.pptx", ScratchFolder::read(made + "/sized.pptx"), true},
        {"streamed.pptx", ScratchFolder::read(made + "/streamed.pptx"), true},
    };
    const double places[] = {0.2, 0.5, 0.65, 0.8, 0.95};
    for (const Original& o : table) {
        ASSERT_GT(o.bytes.size(), 4000u) << o.name;
        // Each cut and the intact one behind it, the pairs apart.
        std::mt19937 random{unsigned(o.bytes.size())};
        std::string medium = randomBytes(64 * 1024, random);
        std::vector<size_t> cuts;
        for (const double place : places) {
            cuts.push_back(size_t(double(o.bytes.size()) * place) / sector * sector);
            medium += o.bytes.substr(0, cuts.back()) + o.bytes;
            medium += randomBytes(16 * 1024, random);
            padToSector(medium, 'r', random);
        }
        s_folder->write("next.img", medium);
        for (const char* mode : {"", " --no-overlap"}) {
            SCOPED_TRACE(o.name + mode);
            const std::string out = *s_folder / ("next" + std::to_string(++m_runs));
            EXPECT_EQ(run("'" + std::string(KXSCAN_PROGRAM) + "' scan '" + (*s_folder / "next.img") + "' --out '" + out +
                          "'" + mode + " >/dev/null 2>'" + out + ".err'"),
                      3);
            std::vector<Found> finds;
            std::string found;
            for (const auto& entry : fs::directory_iterator(out)) {
                finds.push_back({entry.path().filename(), ScratchFolder::read(entry.path())});
                found += " " + finds.back().name + ":" + std::to_string(finds.back().bytes.size());
            }
            for (const size_t kept : cuts)
                EXPECT_TRUE(std::any_of(finds.begin(), finds.end(),
                                        [&](const Found& f) { return f.partial() && f.bytes == o.bytes.substr(0, kept); }))
                    << "cut to " << kept << " of " << o.bytes.size() << ", not kept with exactly its bytes; finds:"
                    << found;
            const auto next = std::count_if(finds.begin(), finds.end(),
                                            [&](const Found& f) { return f.partial() != o.hasEnd && f.bytes == o.bytes; });
            EXPECT_EQ(size_t(next), cuts.size()) << "intact ones behind a cut one offered with all of them; finds:"
                                                 << found;
            const std::string errors = ScratchFolder::read(out + ".err");
            EXPECT_EQ(errors.find("was not saved:"), std::string::npos) << errors;
            fs::remove_all(out);
        }
    }
}

// Cuts a few bytes into the structure that ends a file: a movie's index
// after its packets (ASF, AVI), a streamed member's data descriptor (DOCX),
// a packet's header (RealMedia with real_144 sound), then random bytes, text
// or another file at once. Each piece comes back as a partial find holding
// every byte of it up to the cut, and nothing is named whole over the bytes
// that follow.
TEST_F(KxScanCutFindsTest, ACutInsideTheClosingStructureKeepsEveryByteUpToIt) {
    const std::string made = *s_folder / "closing";
    const std::string av = "ffmpeg -v error -f lavfi -i testsrc=size=160x120:rate=10:duration=2 -f lavfi -i sine=d=2 ";
    ASSERT_EQ(run("mkdir -p '" + made + "' && cd '" + made + "' && " + av + "-c:v wmv2 -c:a wmav2 x.wmv && " + av +
                  "-c:v mpeg4 -c:a mp3 x.avi && " + av + "-c:v mjpeg -c:a pcm_s16le j.avi"
                  " && ffmpeg -v error -f lavfi -i sine=d=4 -ar 8000 -ac 1 -c:a real_144 a.rm"),
              0);
    const Original files[] = {
        {"x.wmv", ScratchFolder::read(made + "/x.wmv"), true},
        {"x.avi", ScratchFolder::read(made + "/x.avi"), true},
        {"j.avi", ScratchFolder::read(made + "/j.avi"), true},
        {"a.rm", ScratchFolder::read(made + "/a.rm"), true},
        {"a-text.docx", ScratchFolder::read(samples + "text1/a-text.docx"), true},
    };
    std::vector<Placed> pieces;
    for (const Original& o : files) {
        ASSERT_GT(o.bytes.size(), 4000u) << o.name;
        if (o.name.ends_with(".docx")) {
            // Into each descriptor after a streamed member's data.
            for (size_t d = o.bytes.find("PK\x07\x08"); d != std::string::npos; d = o.bytes.find("PK\x07\x08", d + 1))
                for (const size_t into : {2, 6, 10}) pieces.push_back({&o, d + into});
        } else {
            // Index entries last; a packet's header every 32 bytes from the
            // sound's end.
            for (const size_t before : {1, 2, 3, 5, 8, 10, 50, 35, 36, 67, 68, 99, 100})
                pieces.push_back({&o, o.bytes.size() - before});
        }
    }
    const std::string text = [] {
        std::string lines;
        for (int i = 0; lines.size() < 6000; ++i) lines += "line " + std::to_string(i) + " of a note\n";
        return lines;
    }();
    for (const char follower : {'r', 't', 'f'}) {
        const std::string what = follower == 'r' ? "random bytes follow" : follower == 't' ? "text follows" : "a file follows";
        SCOPED_TRACE(what);
        std::mt19937 random{unsigned(follower)};
        std::string medium = randomBytes(64 * 1024, random);
        for (const Placed& p : pieces) {
            medium += p.original->bytes.substr(0, p.length);
            medium += follower == 'r' ? randomBytes(6000, random) : follower == 't' ? text : s_other;
            padToSector(medium, 'r', random);
        }
        medium += randomBytes(64 * 1024, random);
        int status = 0;
        const std::vector<Found> finds = scan(medium, &status);
        expectWholeFindsAreOriginals(finds, pieces, what);
        for (const Placed& p : pieces) {
            const std::string cut = p.original->bytes.substr(0, p.length);
            EXPECT_TRUE(std::any_of(finds.begin(), finds.end(),
                                    [&](const Found& f) { return f.partial() && f.bytes.compare(0, cut.size(), cut) == 0; }))
                << p.original->name << " cut to " << p.length << " of " << p.original->bytes.size()
                << " is not kept as partial with every byte up to the cut";
        }
    }
}

// The same files whole, between random bytes: those with an end of their own
// come back whole, byte for byte.
TEST_F(KxScanCutFindsTest, WholeFilesWithTheirOwnEndStayWhole) {
    std::mt19937 random(5);
    std::string medium = randomBytes(64 * 1024, random);
    std::vector<Placed> placed;
    for (const Original& o : s_originals) {
        placed.push_back({&o, o.bytes.size()});
        medium += o.bytes + randomBytes(16 * 1024, random);
        padToSector(medium, 'r', random);
    }
    int status = 0;
    const std::vector<Found> finds = scan(medium, &status);
    expectWholeFindsAreOriginals(finds, placed, "whole files");
    // A file without an end of its own is kept as partial, which the exit status tells.
    const bool allEnded = std::all_of(s_originals.begin(), s_originals.end(), [](const Original& o) { return o.hasEnd; });
    EXPECT_EQ(status, allEnded ? 0 : 3);
    for (const Original& o : s_originals) {
        const bool whole = std::any_of(finds.begin(), finds.end(),
                                       [&](const Found& f) { return !f.partial() && f.bytes == o.bytes; });
        EXPECT_EQ(whole, o.hasEnd) << o.name;
    }
}

// A file cut off by the medium's end keeps every byte the medium holds of
// it: a movie cut in its media data keeps that data.
TEST_F(KxScanCutFindsTest, FilesCutOffByTheMediumsEndKeepWhatItHolds) {
    std::vector<const Original*> originals;
    for (const Original& o : s_originals) originals.push_back(&o);
    const Original movie{"movie-hello.mp4", ScratchFolder::read(samples + "movie2/movie-hello.mp4"), true};
    originals.push_back(&movie);
    for (const Original* o : originals) {
        for (const double place : {0.5, 0.9}) {
            const std::string what = o->name + " cut at " + std::to_string(int(place * 100)) + "% by the medium's end";
            SCOPED_TRACE(what);
            std::mt19937 random(17);
            const size_t length = size_t(double(o->bytes.size()) * place) / sector * sector;
            const std::string medium = randomBytes(64 * 1024, random) + o->bytes.substr(0, length);
            int status = 0;
            const std::vector<Found> finds = scan(medium, &status);
            EXPECT_EQ(status, 3);
            const Placed cut{o, length};
            expectWholeFindsAreOriginals(finds, {cut}, what);
            expectKeptAsPartial(finds, cut, what);
            // Formats whose structure runs to the cut keep all of it.
            const std::string name = o->name;
            if (name.ends_with(".mp4") || name.ends_with(".mov") || name.ends_with(".png") || name.ends_with(".ogg") ||
                name.ends_with(".wav")) {
                EXPECT_TRUE(std::any_of(finds.begin(), finds.end(), [&](const Found& f) {
                    return f.partial() && f.bytes == o->bytes.substr(0, length);
                })) << "not every byte of it is kept";
            }
        }
    }
}

// Streams over and behind one another on one card: an MP3 whose middle a
// short tagged MP3 overwrote, lame MP3s at 48 kHz (Info frame counting 835
// frames) cut at a frame with a bare one of the same settings closed by a
// tag right behind, and program streams cut at 2, 4 and 32 KiB with another
// written at once. Every piece comes back (its frames behind the intruder
// from the first whole frame ffprobe lists there), compared by md5, and
// every whole-named find is an intact original, in either mode.
TEST_F(KxScanCutFindsTest, StreamsOverAndBehindOneAnotherKeepEveryPiece) {
    const std::string made = *s_folder / "seams";
    const std::string av = "ffmpeg -v error -f lavfi -i testsrc=size=160x120:rate=25:duration=4 -f lavfi -i sine=d=4 ";
    ASSERT_EQ(run("mkdir -p '" + made + "' && cd '" + made +
                  "' && ffmpeg -v error -f lavfi -i sine=frequency=440:duration=12 -ac 2 -b:a 192k a.mp3"
                  " && ffmpeg -v error -f lavfi -i sine=frequency=880:duration=0.9 -ac 2 -b:a 192k -metadata title=B b.mp3"
                  " && sox -n -r 48000 -c 2 c.wav synth 20 sine 300 && sox -n -r 48000 -c 2 d.wav synth 15 sine 600"
                  " && lame --quiet -b 128 c.wav c.mp3 && lame --quiet -t -b 128 --id3v1-only --tt D d.wav d.mp3"
                  " && " + av + "-c:v mpeg1video -c:a mp2 -f mpeg p.mpg && " + av +
                  "-c:v mpeg2video -c:a mp2 -f vob p.vob && ffmpeg -v error -i p.mpg -c copy -f mpeg -output_ts_offset 30 "
                  "ahead.mpg && ffprobe -v error -show_entries packet=pos -of csv=p=0 a.mp3 > a.pos"),
              0);
    const auto read = [&](const char* name) { return ScratchFolder::read(made + "/" + name); };
    const std::string a = read("a.mp3"), b = read("b.mp3"), c = read("c.mp3"), d = read("d.mp3");
    const std::string mpg = read("p.mpg"), vob = read("p.vob"), ahead = read("ahead.mpg") + std::string("\0\0\1\xB9", 4);
    const std::string hello = ScratchFolder::read(samples + "movie2/movie-hello.mpeg");
    ASSERT_EQ(c.size(), 836u * 384) << "not 835 frames behind the Info frame";

    // Pieces whose bytes come back as one find each, and originals that may be whole.
    std::vector<std::string> exact, wholeOriginals = {b, c, d, ahead};
    std::mt19937 random(15);
    std::string medium = randomBytes(64 * 1024, random);
    const auto gap = [&] {
        medium += randomBytes(16 * 1024, random);
        padToSector(medium, 'r', random);
    };
    // The MP3 overwritten from 30% on; its frames behind the intruder from
    // the first frame that lies wholly behind it.
    const size_t over = a.size() * 3 / 10 / sector * sector;
    medium += a.substr(0, over) + b + a.substr(over + b.size());
    gap();
    exact.push_back(a.substr(0, over));
    exact.push_back(b);
    size_t tailAt = 0;
    const std::string positions = read("a.pos");
    for (size_t at = 0; at < positions.size() && tailAt == 0;) {
        const size_t end = std::min(positions.find('\n', at), positions.size());
        const std::string line = positions.substr(at, end - at);
        at = end + 1;
        if (!line.empty() && std::isdigit(uint8_t(line[0])) && std::stoul(line) >= over + b.size()) tailAt = std::stoul(line);
    }
    ASSERT_GT(tailAt, over) << "ffprobe lists no frame behind the intruder";
    exact.push_back(a.substr(tailAt));
    // Intact, then cut at a frame, each with the bare one behind.
    const size_t cKept = 600 * 384;
    const size_t cutCAt = [&] {
        medium += c + d;
        gap();
        exact.push_back(c);
        exact.push_back(d);
        const size_t at = medium.size();
        medium += c.substr(0, cKept) + d;
        gap();
        return at;
    }();
    // Program streams cut on cluster boundaries (an odd number of clusters).
    const struct {
        const std::string* first;
        const std::string* next;
        size_t cluster;
    } programs[] = {{&mpg, &vob, 2048}, {&vob, &ahead, 32768}, {&hello, &vob, 4096}, {&mpg, &ahead, 2048}};
    for (const auto& p : programs) {
        if (p.first->empty()) continue;
        size_t cut = p.first->size() / 2 / p.cluster * p.cluster;
        if (cut / p.cluster % 2 == 0) cut -= p.cluster;
        medium += p.first->substr(0, cut) + *p.next;
        gap();
        exact.push_back(p.first->substr(0, cut));
        exact.push_back(*p.next);
    }
    medium += randomBytes(64 * 1024, random);
    s_folder->write("seams.img", medium);
    std::vector<std::string> piecePaths, wholePaths;
    for (size_t i = 0; i < exact.size(); ++i) {
        piecePaths.push_back(*s_folder / ("seams-piece" + std::to_string(i)));
        s_folder->write("seams-piece" + std::to_string(i), exact[i]);
    }
    for (size_t i = 0; i < wholeOriginals.size(); ++i) {
        wholePaths.push_back(*s_folder / ("seams-whole" + std::to_string(i)));
        s_folder->write("seams-whole" + std::to_string(i), wholeOriginals[i]);
    }
    const std::vector<std::string> pieceSums = ShellCommand::md5sumsOf(piecePaths);
    const std::vector<std::string> wholeSums = ShellCommand::md5sumsOf(wholePaths);
    ASSERT_FALSE(pieceSums.empty() || pieceSums[0].empty() || wholeSums[0].empty()) << "md5sum failed";

    for (const char* mode : {"", " --no-overlap"}) {
        SCOPED_TRACE(std::string("mode:") + mode);
        const std::string out = *s_folder / ("seams" + std::to_string(++m_runs));
        EXPECT_EQ(run("'" + std::string(KXSCAN_PROGRAM) + "' scan '" + (*s_folder / "seams.img") + "' --out '" + out +
                      "'" + mode + " >/dev/null 2>&1"),
                  3);
        std::vector<std::string> paths;
        std::vector<Found> finds;
        for (const auto& entry : fs::directory_iterator(out)) {
            paths.push_back(entry.path());
            finds.push_back({entry.path().filename(), ScratchFolder::read(entry.path())});
        }
        const std::vector<std::string> sums = ShellCommand::md5sumsOf(paths);
        std::string listed;
        for (size_t i = 0; i < finds.size(); ++i) listed += " " + finds[i].name + ":" + std::to_string(finds[i].bytes.size());
        for (size_t i = 0; i < exact.size(); ++i)
            EXPECT_TRUE(std::find(sums.begin(), sums.end(), pieceSums[i]) != sums.end())
                << "piece " << i << " (" << exact[i].size() << " bytes) in no find; finds:" << listed;
        for (size_t i = 0; i < finds.size(); ++i)
            if (!finds[i].partial())
                EXPECT_TRUE(std::find(wholeSums.begin(), wholeSums.end(), sums[i]) != wholeSums.end())
                    << finds[i].name << " is named whole but is no intact original";
        // The cut one and the bare one behind it: the cut one's find starts
        // with its frames, and the bare one's bytes lie in it and in one
        // find that holds the rest.
        const std::string seam = medium.substr(cutCAt, cKept + d.size());
        bool covered = false;
        for (const Found& first : finds) {
            if (first.bytes.size() < cKept || first.bytes.size() > seam.size() || seam.compare(0, first.bytes.size(), first.bytes) != 0)
                continue;
            const std::string rest = seam.substr(first.bytes.size());
            covered = covered || rest.empty() ||
                      std::any_of(finds.begin(), finds.end(), [&](const Found& f) { return f.bytes == rest; });
        }
        EXPECT_TRUE(covered) << "the MP3 behind the cut one is not in the finds:" << listed;
        fs::remove_all(out);
    }
}

}  // namespace
