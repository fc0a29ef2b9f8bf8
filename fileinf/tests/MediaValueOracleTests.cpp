// Durations, artists, titles and authors that identification reads from
// files made in a scratch folder by ffmpeg, lame, sox and qpdf, against what
// ffprobe and pdfinfo read from the same files; and the same values from
// damaged data. Skipped with a message when a tool is missing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "AudioTools.h"
#include "TiffTestSupport.h"
#include "fileinf/FileInfo.h"
#include "fileinf/FileTypes.h"
#include "fileinf/Identify.h"
#include "testsupport/ScratchFolder.h"

using namespace AudioTest;

// GTEST_SKIP returns from the function it stands in, so the macro belongs in the test body itself,
// ahead of the first call that runs a tool. The tool names become one braced list, and `missing`
// is visible only within the `if`.
#define REQUIRE_TOOLS(...)                                                                  \
    if (const std::string missing = missingTools({__VA_ARGS__}); !missing.empty())         \
    GTEST_SKIP() << "missing tools: " << missing << " (packages ffmpeg, lame, sox, qpdf, poppler-utils)"

namespace {

using Bytes = std::vector<uint8_t>;

std::unique_ptr<FileInfo> identify(const Bytes& bytes) {
    // The size is passed as 32 bits, so test data has to stay below 4 GiB.
    return FileInf::identifyBuffer(bytes.data(), uint32_t(bytes.size()));
}

// The value after "key=" (ffprobe) or "key:" (pdfinfo) on the tool's output.
std::string field(const std::string& output, const std::string& key) {
    // The first line that starts with the key wins. The key has to include its "=" or ":", so that
    // "Title:" cannot match a longer name. Blanks used for alignment are dropped: "Title:
    // Annual Report" gives "Annual Report". A missing key gives an empty string, the same text the
    // tests expect for an element that is absent.
    std::stringstream in(output);
    for (std::string line; std::getline(in, line);) {
        if (line.compare(0, key.size(), key) != 0) continue;
        std::string value = line.substr(key.size());
        value.erase(0, value.find_first_not_of(' '));
        return value;
    }
    return {};
}

std::string ffprobe(const std::string& path, const std::string& entries) {
    std::string out;
    // `nw=1` leaves out the section wrapper lines, so the output is plain "key=value" lines as
    // `field` needs them. The exit code is not looked at: when ffprobe prints nothing, `field`
    // returns an empty string.
    runTool("ffprobe", {"-v", "error", "-show_entries", entries, "-of", "default=nw=1", path}, &out);
    return out;
}

double ffprobeDuration(const std::string& path) {
    // `atof` turns an empty or non-numeric text into 0, so a failed ffprobe run shows up as a
    // duration mismatch in `expectDuration`.
    return std::atof(field(ffprobe(path, "format=duration"), "duration=").c_str());
}

// A value read is one the information rows offer for the type.
void expectReadable(const FileInfo& info, uint32_t element) {
    EXPECT_TRUE(FileInf::canReadElement(info.getFileType(), element))
        << FileInf::getFileTypeName(info.getFileType()) << " " << FileInf::getFileInfoElementName(element);
}

void expectDuration(const FileInfo& info, double oracle) {
    // The assertion leaves only this helper; the calling test goes on with its next check.
    ASSERT_TRUE(info.isPresent(fieDuration)) << "oracle " << oracle;
    expectReadable(info, fieDuration);
    // The tolerance is 0.1 s up to 10 s and one percent beyond: 0.1 s for a 5 s file, 0.6 s for
    // one of 60 s.
    EXPECT_NEAR(info.getDuration(), oracle, std::max(0.1, oracle / 100));
}

void writeFile(const std::string& path, const std::string& bytes) {
    // Binary mode keeps line ends as they are. The PDF tables hold byte offsets, which a
    // translated newline would shift. The stream closes on return, so the bytes are written out
    // before a tool opens the file.
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// Makes the input files with outside tools. GoogleTest builds a new fixture object for each test,
// so tests share no `scratch` member and each has to make the files it reads.
class MediaValues : public ::testing::Test {
protected:
    std::string make(const std::string& name, const std::string& tool, std::vector<std::string> arguments) {
        const std::string path = scratch / name;
        // This has to be EXPECT: the ASSERT macros return without a value, which a function
        // returning a string cannot do. After a failure the path is still returned, and the test
        // meets the missing file when it reads it.
        EXPECT_EQ(makeWithTool(path, tool, std::move(arguments)), 0) << tool << " did not make " << name;
        return path;
    }
    std::vector<std::string> ffmpeg(std::vector<std::string> arguments) {
        // The general options go in front and the output last, because ffmpeg applies options to
        // the file named after them. The word OUT holds the place of the output path, which the
        // caller does not know yet.
        arguments.insert(arguments.begin(), {"-hide_banner", "-loglevel", "error"});
        arguments.push_back("OUT");
        return arguments;
    }

    ScratchFolder scratch;
};

}  // namespace

TEST_F(MediaValues, DurationsAgainstFfprobe) {
    REQUIRE_TOOLS("ffmpeg", "ffprobe", "lame", "sox");
    const std::vector<std::string> sine = {"-f", "lavfi", "-i", "sine=frequency=440:duration=5"};
    const std::vector<std::string> video = {"-f", "lavfi", "-i", "testsrc=duration=4.5:size=160x120:rate=25",
                                            "-f", "lavfi", "-i", "sine=duration=4.5"};
    // Takes the first list by value, so `sine` and `video` stay unchanged and can be used again
    // for the next file.
    auto with = [](std::vector<std::string> a, const std::vector<std::string>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // Made ahead of the table because the lame entries read it as their input; it is also checked
    // as a file of its own.
    const std::string wav = make("sine.wav", "sox", {"-n", "-r", "44100", "-c", "2", "-b", "16", "OUT", "synth",
                                                     "4.3", "sine", "440"});
    // The type is the name identification gives, not the file's extension: the Layer II file is
    // expected as "MP3", the .vob file as "MPEG2". The lengths differ between sources (5, 4.3, 4.5
    // and 2.7 s), and the variable bit-rate file cannot be timed from the bit rate of a single
    // frame.
    const struct {
        std::string path;
        const char* type;
    } files[] = {
        {make("cbr.mp3", "ffmpeg", ffmpeg(with(sine, {"-b:a", "128k"}))), "MP3"},
        {make("vbr-xing.mp3", "lame", {"--quiet", "-V", "2", wav, "OUT"}), "MP3"},
        {make("mpeg2.mp3", "lame", {"--quiet", "-b", "64", "--resample", "22.05", "-m", "m", wav, "OUT"}), "MP3"},
        {make("layer2.mp2", "ffmpeg", ffmpeg(with(sine, {"-c:a", "mp2", "-ar", "48000"}))), "MP3"},
        {make("vorbis.ogg", "ffmpeg", ffmpeg(with(sine, {"-c:a", "libvorbis", "-ar", "22050"}))), "OGG"},
        {make("opus.ogg", "ffmpeg", ffmpeg(with(sine, {"-c:a", "libopus", "-ar", "24000", "-ac", "2"}))), "OGG"},
        {wav, "WAV"},
        {make("mono8.wav", "sox", {"-n", "-r", "8000", "-c", "1", "-b", "8", "OUT", "synth", "2.7", "sine", "440"}),
         "WAV"},
        {make("video.avi", "ffmpeg", ffmpeg(with(video, {"-c:v", "mpeg4", "-c:a", "mp3", "-shortest"}))), "AVI"},
        {make("video-mjpeg.avi", "ffmpeg", ffmpeg(with(video, {"-c:v", "mjpeg", "-an"}))), "AVI"},
        {make("mpeg1.mpg", "ffmpeg", ffmpeg(with(video, {"-c:v", "mpeg1video", "-c:a", "mp2", "-f", "mpeg"}))),
         "MPEG1"},
        {make("mpeg2.vob", "ffmpeg", ffmpeg(with(video, {"-c:v", "mpeg2video", "-c:a", "mp2", "-f", "vob"}))),
         "MPEG2"},
    };
    for (const auto& file : files) {
        SCOPED_TRACE(file.path);
        const Bytes bytes = TiffTest::readFile(file.path);
        // Stops here when the tool made no file, before the identification of empty data could
        // blur the cause.
        ASSERT_FALSE(bytes.empty());
        const auto info = identify(bytes);
        ASSERT_EQ(info->getElementText(fieFileType), file.type);
        expectDuration(*info, ffprobeDuration(file.path));
        if (std::string(file.type) == "OGG") {
            // The expected values come from ffprobe rather than from the arguments above, because
            // Opus is decoded at 48 kHz whatever rate went into the encoder.
            const std::string stream = ffprobe(file.path, "stream=sample_rate,channels");
            EXPECT_EQ(info->getElementText(fieAudioFrequency), field(stream, "sample_rate="));
            EXPECT_EQ(info->getElementText(fieAudioChannels), field(stream, "channels="));
        }
    }
}

// A find cut short lasts as long as the audio it still holds, not the length
// its headers declare (an encoder's frame count, a data chunk's size).
TEST_F(MediaValues, CutFilesLastAsLongAsTheAudioTheyHold) {
    REQUIRE_TOOLS("ffmpeg", "sox");
    const std::string mp3 = make("cbr.mp3", "ffmpeg",
                                 ffmpeg({"-f", "lavfi", "-i", "sine=duration=6", "-b:a", "128k", "-write_xing", "1"}));
    const std::string wav = make("cut.wav", "sox", {"-n", "-r", "8000", "-c", "1", "-b", "16", "OUT", "synth", "6",
                                                    "sine", "440"});
    // Both files hold about 16000 bytes of sound a second: 128 kbit/s for the MP3, 8000 samples of
    // 2 bytes for the WAV. At a constant rate half the bytes are half the time.
    for (const std::string& path : {mp3, wav}) {
        SCOPED_TRACE(path);
        Bytes bytes = TiffTest::readFile(path);
        const auto whole = identify(bytes);
        ASSERT_TRUE(whole->isPresent(fieDuration));
        EXPECT_NEAR(whole->getDuration(), 6, 0.1);
        // Only the tail is removed. The headers at the front still declare 6 s, so a duration
        // taken from them alone would miss the 3 s expected below.
        bytes.resize(bytes.size() / 2);
        const auto cut = identify(bytes);
        ASSERT_TRUE(cut->isPresent(fieDuration));
        EXPECT_NEAR(cut->getDuration(), 3, 0.15);
    }
}

TEST_F(MediaValues, ArtistAndTitleAgainstFfprobe) {
    REQUIRE_TOOLS("ffmpeg", "ffprobe");
    // The artist has letters outside ASCII, so a value decoded with the wrong character set would
    // not match.
    const std::vector<std::string> tags = {"-metadata", "artist=Ünïcode Ärtist", "-metadata", "title=A Title (live)"};
    // The tags go after the input and ahead of the output, where ffmpeg takes them as options of
    // the file it writes.
    auto tagged = [&](std::vector<std::string> codec) {
        std::vector<std::string> arguments = {"-f", "lavfi", "-i", "sine=duration=2"};
        arguments.insert(arguments.end(), tags.begin(), tags.end());
        arguments.insert(arguments.end(), codec.begin(), codec.end());
        return ffmpeg(arguments);
    };
    // Ogg keeps its comments with the stream, WAV and AVI keep theirs with the container, so
    // ffprobe has to be asked in different places.
    const struct {
        std::string path;
        const char* entries;  // where ffprobe keeps the tags of the format
    } files[] = {
        {make("vorbis.ogg", "ffmpeg", tagged({"-c:a", "libvorbis"})), "stream_tags=artist,title"},
        {make("opus.ogg", "ffmpeg", tagged({"-c:a", "libopus"})), "stream_tags=artist,title"},
        {make("info.wav", "ffmpeg", tagged({"-c:a", "pcm_s16le"})), "format_tags=artist,title"},
        {make("info.avi", "ffmpeg", tagged({"-c:a", "pcm_s16le"})), "format_tags=artist,title"},
    };
    for (const auto& file : files) {
        SCOPED_TRACE(file.path);
        const std::string oracle = ffprobe(file.path, file.entries);
        // Checks the oracle against the literal first. Without this an ffprobe that found no tags
        // would give empty strings, and two empty strings would compare as equal.
        ASSERT_EQ(field(oracle, "TAG:artist="), "Ünïcode Ärtist");
        const auto info = identify(TiffTest::readFile(file.path));
        EXPECT_EQ(info->getElementText(fieArtist), field(oracle, "TAG:artist="));
        EXPECT_EQ(info->getElementText(fieTitle), field(oracle, "TAG:title="));
        expectReadable(*info, fieArtist);
        expectReadable(*info, fieTitle);
    }
    // Untagged files carry neither.
    const auto plain = identify(TiffTest::readFile(make("plain.ogg", "ffmpeg",
                                                        ffmpeg({"-f", "lavfi", "-i", "sine=duration=1", "-c:a",
                                                                "libvorbis", "-fflags", "+bitexact"}))));
    EXPECT_FALSE(plain->isPresent(fieArtist));
    EXPECT_FALSE(plain->isPresent(fieTitle));
}

namespace {

// A PDF with one page, the given information dictionary (object 4) and a
// cross-reference table; `update` appends an incremental update that
// replaces the dictionary.
std::string smallPdf(const std::string& info, const std::string& update = "") {
    // Object numbers are positions in this list plus one. The information dictionary has to stay
    // fourth, as the trailers name it as 4 0 R and the update replaces object 4.
    const std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>", info};
    std::string pdf = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    for (size_t i = 0; i < objects.size(); ++i) {
        // Taken before the object is added, as the table has to point at the first digit of "1 0
        // obj".
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    // Writes one table section. The first section starts at object 0 with its free entry, so four
    // objects give the heading "0 5"; the update's section holds object 4 alone and is headed "4
    // 1".
    auto xref = [](size_t first, const std::vector<size_t>& at) {
        std::string table = "xref\n" + std::string(first == 1 ? "0 " : std::to_string(first) + " ") +
                            std::to_string(at.size() + (first == 1 ? 1 : 0)) + "\n";
        if (first == 1) table += "0000000000 65535 f \n";
        char line[32];
        for (size_t offset : at) {
            // Each entry has to be exactly 20 bytes, as readers find entries by multiplication: 10
            // digits, blank, 5 digits, blank, letter, blank, newline.
            std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset);
            table += line;
        }
        return table;
    };
    // Kept because two places need it: the first startxref, and the update's /Prev, which leads
    // back to this table.
    const size_t start = pdf.size();
    pdf += xref(1, offsets) + "trailer\n<< /Size 5 /Root 1 0 R /Info 4 0 R >>\nstartxref\n" +
           std::to_string(start) + "\n%%EOF\n";
    if (update.empty()) return pdf;
    const size_t updated = pdf.size();
    // The old object 4 stays in the file. A reader has to follow the last startxref to learn that
    // this later one counts.
    pdf += "4 0 obj\n" + update + "\nendobj\n";
    const size_t updateStart = pdf.size();
    pdf += xref(4, {updated}) + "trailer\n<< /Size 5 /Root 1 0 R /Info 4 0 R /Prev " + std::to_string(start) +
           " >>\nstartxref\n" + std::to_string(updateStart) + "\n%%EOF\n";
    return pdf;
}

}  // namespace

TEST_F(MediaValues, PdfAuthorAndTitleAgainstPdfinfo) {
    REQUIRE_TOOLS("pdfinfo", "qpdf");
    // The rows cover the ways a PDF can write a string. In "escapes", \351 is an octal code for é,
    // and a backslash before a line end joins the lines, giving "TwoLines". In "utf16", FEFF is
    // the byte order mark and D83D DE00 is one character made of two units. "updated" has to give
    // the newer dictionary's values, and "title only" has a key that merely begins with /Author.
    const struct {
        const char* name;
        std::string pdf;
        bool rewrite;  // through qpdf, which writes the strings its own way
    } cases[] = {
        {"literal", smallPdf("<< /Author (Jane Doe) /Title (Annual Report) >>"), false},
        {"escapes", smallPdf("<< /Author (J. Doe \\(ed.\\)\\\\ \\351t\\351) /Title (Two\\\nLines) >>"), false},
        {"utf16", smallPdf("<< /Title <FEFF00C400720074002000D80020D83DDE00> /Author <FEFF004A006F> >>"), false},
        {"updated", smallPdf("<< /Author (Old Author) >>", "<< /Author (New Author) /Title (New) >>"), false},
        {"qpdf", smallPdf("<< /Author (J\\374rgen Smith) /Title (\\334ber) >>"), true},
        {"title only", smallPdf("<< /Title (Just a Title) /AuthorName (Not the author) >>"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = scratch / (std::string(c.name) + ".pdf");
        writeFile(path, c.pdf);
        if (c.rewrite) {
            // From here on both pdfinfo and identification read the rewritten file, so they are
            // compared on the same bytes.
            const std::string rewritten = scratch / (std::string(c.name) + "-qpdf.pdf");
            ASSERT_EQ(runTool("qpdf", {path, rewritten}), 0);
            path = rewritten;
        }
        std::string oracle;
        // The output encoding is set to UTF-8 because the comparison below is byte by byte.
        ASSERT_EQ(runTool("pdfinfo", {"-enc", "UTF-8", path}, &oracle), 0);
        const auto info = identify(TiffTest::readFile(path));
        ASSERT_EQ(info->getElementText(fieFileType), "PDF");
        // In "title only" both sides are empty: pdfinfo prints no author line and identification
        // has no author.
        EXPECT_EQ(info->getElementText(fieAuthor), field(oracle, "Author:"));
        EXPECT_EQ(info->getElementText(fieTitle), field(oracle, "Title:"));
        expectReadable(*info, fieAuthor);
        expectReadable(*info, fieTitle);
    }
}

// Damaged information dictionaries give no author rather than a wrong one or
// a failed identification.
TEST_F(MediaValues, DamagedPdfInformationGivesNoAuthor) {
    // The first three rows damage the string itself, the others the way to it: an author that
    // points to object 7, which the file does not have, and two trailers that name another object
    // than the dictionary.
    const struct {
        const char* name;
        std::string pdf;
    } cases[] = {
        {"unclosed string", smallPdf("<< /Author (never closed >>")},
        {"unclosed hex", smallPdf("<< /Author <4A6F")},
        {"bad hex", smallPdf("<< /Author <4AZZ> >>")},
        {"reference", smallPdf("<< /Author 7 0 R >>")},
        {"missing object", [] {
             std::string pdf = smallPdf("<< /Author (Hidden) >>");
             // The new text is also 11 characters long, so the file keeps its length and its
             // offsets. No object 9 exists, and the author in object 4 must not be found in its
             // place.
             pdf.replace(pdf.find("/Info 4 0 R"), 11, "/Info 9 0 R");
             return pdf;
         }()},
        {"object number suffix", [] {
             std::string pdf = smallPdf("<< /Author (Hidden) >>");
             pdf.replace(pdf.find("/Info 4 0 R"), 11, "/Info 1 0 R");
             // "41 0 obj" ends in "1 0 obj", the text that opens object 1. A search that ignores
             // the digit in front would take this dictionary for the object the trailer names.
             pdf.replace(pdf.find("4 0 obj"), 7, "41 0 obj");
             return pdf;
         }()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto info = identify(Bytes(c.pdf.begin(), c.pdf.end()));
        EXPECT_EQ(info->getElementText(fieFileType), "PDF");
        // The type must still be PDF: damage to the dictionary costs the author, not the
        // identification. On failure the message shows the text that was wrongly taken.
        EXPECT_FALSE(info->isPresent(fieAuthor)) << info->getAuthor();
    }
}

namespace {

// Ogg pages of one stream, each packet laced into 255-byte segments; the
// checksum is left zero (identification does not check it).
struct OggBuilder {
    Bytes bytes;
    // The flags are those of Ogg: 1 for a page that goes on with a packet, 2 for the first page of
    // a stream, 4 for the last. The segment count is a single byte, so a page can hold at most 255
    // lacing values.
    void page(uint8_t flags, uint64_t granule, const std::vector<Bytes>& packets, bool lastContinues = false) {
        Bytes lacing, body;
        for (size_t i = 0; i < packets.size(); ++i) {
            const Bytes& packet = packets[i];
            size_t left = packet.size();
            // A packet ends at the first lacing value below 255: 600 bytes give 255, 255, 90, and
            // 510 bytes give 255, 255, 0. With `lastContinues` that closing value is left out, so
            // such a packet has to be a multiple of 255 long or its last bytes would not be
            // counted.
            for (; left >= 255; left -= 255) lacing.push_back(255);
            if (!(lastContinues && i + 1 == packets.size())) lacing.push_back(uint8_t(left));
            body.insert(body.end(), packet.begin(), packet.end());
        }
        const uint8_t header[] = {'O', 'g', 'g', 'S', 0, flags};
        bytes.insert(bytes.end(), header, header + sizeof header);
        for (int i = 0; i < 8; ++i) bytes.push_back(uint8_t(granule >> (8 * i)));
        // Four bytes of stream serial number, the same on each page so that they belong to one
        // stream, then page number and checksum, both zero.
        const uint8_t serialAndRest[] = {0x11, 0x22, 0x33, 0x44, 0, 0, 0, 0, 0, 0, 0, 0};
        bytes.insert(bytes.end(), serialAndRest, serialAndRest + sizeof serialAndRest);
        bytes.push_back(uint8_t(lacing.size()));
        bytes.insert(bytes.end(), lacing.begin(), lacing.end());
        bytes.insert(bytes.end(), body.begin(), body.end());
    }
};

Bytes le32(uint32_t value) { return {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)}; }

Bytes vorbisIdentification(uint32_t rate) {
    // The packet type and name take 7 bytes, the version 4, and then comes the channel count, 2.
    // The rate follows at offset 12. Bit rates and block sizes stay zero, and the byte at 29 holds
    // the framing bit.
    Bytes packet = {1, 'v', 'o', 'r', 'b', 'i', 's', 0, 0, 0, 0, 2};
    const Bytes r = le32(rate);
    packet.insert(packet.end(), r.begin(), r.end());
    packet.resize(30, 0);
    packet[29] = 1;
    return packet;
}

// A comment packet; `count` may claim more comments than follow.
Bytes vorbisComments(const std::vector<std::string>& comments, uint32_t count) {
    Bytes packet = {3, 'v', 'o', 'r', 'b', 'i', 's'};
    // The length is given apart from the text, as the format stores it in front without a closing
    // zero.
    auto text = [&](const std::string& s, uint32_t length) {
        const Bytes l = le32(length);
        packet.insert(packet.end(), l.begin(), l.end());
        packet.insert(packet.end(), s.begin(), s.end());
    };
    text("vendor", 6);
    const Bytes c = le32(count);
    packet.insert(packet.end(), c.begin(), c.end());
    for (const std::string& comment : comments) text(comment, uint32_t(comment.size()));
    packet.push_back(1);
    return packet;
}

}  // namespace

// Hand-made streams: a comment packet spread over two pages is read whole;
// lengths and counts that run past the packet stop the reading there.
TEST(OggValues, CommentPacketsAcrossPagesAndLyingLengths) {
    const Bytes audio(100, 0x55);
    const std::string longTitle = "TITLE=" + std::string(600, 'x');
    // `titleLength` is compared instead of the title because the long one has 600 letters; 0 means
    // that no title may be read. In the rows with false lengths, what was read before the bad
    // field stays: "First" is kept although the count claims more comments.
    const struct {
        const char* name;
        Bytes comments;
        bool split;
        const char* artist;
        size_t titleLength;
    } cases[] = {
        {"plain", vorbisComments({"artist=Someone", "TITLE=Song"}, 2), false, "Someone", 4},
        {"across pages", vorbisComments({longTitle, "Artist=Later"}, 2), true, "Later", 600},
        {"count beyond the packet", vorbisComments({"ARTIST=First"}, 0xFFFFFFFF), false, "First", 0},
        {"length beyond the packet", [] {
             Bytes packet = vorbisComments({"ARTIST=Cut"}, 1);
             // The index skips the 7 bytes of type and name, the vendor length, "vendor" and the
             // count. The low byte becomes 240 while only the 10 bytes of "ARTIST=Cut" and the
             // framing byte follow.
             packet[7 + 4 + 6 + 4] = 0xF0;  // the comment's length
             return packet;
         }(), false, "", 0},
        {"vendor beyond the packet", [] {
             Bytes packet = vorbisComments({"ARTIST=Cut"}, 1);
             // This is the highest byte of the vendor length, which turns 6 into 0x7F000006.
             // Adding such a length to a position must not carry the reader out of the packet.
             packet[7 + 3] = 0x7F;
             return packet;
         }(), false, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OggBuilder ogg;
        ogg.page(2, 0, {vorbisIdentification(8000)});
        if (c.split) {
            // 510 is twice 255, as `page` needs for a packet that goes on. The packet has 648
            // bytes and its title runs from offset 25 to 631, so the break falls inside the title.
            const Bytes first(c.comments.begin(), c.comments.begin() + 510);
            const Bytes rest(c.comments.begin() + 510, c.comments.end());
            // A granule position with its bits all set means that no packet ends on this page, so
            // it must not be taken for a time.
            ogg.page(0, ~uint64_t(0), {first}, true);
            ogg.page(1, 0, {rest});
        } else {
            ogg.page(0, 0, {c.comments});
        }
        ogg.page(0, 16000, {audio});
        // The last granule position gives the length: 20000 samples at 8000 a second are 2.5 s.
        // The page before it, at 16000, would give 2.
        ogg.page(4, 20000, {audio});
        const auto info = identify(ogg.bytes);
        ASSERT_EQ(info->getElementText(fieFileType), "OGG");
        EXPECT_EQ(info->getElementText(fieEstimatedFileSize), std::to_string(ogg.bytes.size()));
        EXPECT_EQ(info->getElementText(fieArtist), c.artist);
        EXPECT_EQ(info->getTitle().size(), c.titleLength);
        EXPECT_FLOAT_EQ(info->getDuration(), 2.5f);
        EXPECT_EQ(info->getElementText(fieAudioFrequency), "8000");
    }
}

namespace {

std::string le32Text(uint32_t value) {
    const Bytes bytes = le32(value);
    return std::string(bytes.begin(), bytes.end());
}

// A WAV of 8 kHz mono 16-bit sound (16000 bytes a second) with an INFO list
// of the given chunks before `seconds` of data whose header declares
// `declared` bytes (0: the bytes that follow).
Bytes wavWithInfo(const std::string& chunks, double seconds, uint32_t declared = 0) {
    const uint32_t dataSize = uint32_t(seconds * 16000);
    // The binary fields are built with an explicit length, since a plain literal would end at its
    // first zero byte. They say PCM and one channel here, then 2 bytes a sample frame and 16 bits
    // below the two rates.
    std::string body = "WAVEfmt " + le32Text(16) + std::string("\x01\x00\x01\x00", 4) + le32Text(8000) +
                       le32Text(16000) + std::string("\x02\x00\x10\x00", 4);
    // The list's size includes the four letters "INFO", hence the 4 added to the chunks.
    body += "LIST" + le32Text(uint32_t(4 + chunks.size())) + "INFO" + chunks;
    // `declared` changes the number in the header only; the bytes written still follow `seconds`.
    // The RIFF size below is also taken from what is really there.
    body += "data" + le32Text(declared ? declared : dataSize) + std::string(dataSize, '\0');
    const std::string riff = "RIFF" + le32Text(uint32_t(body.size())) + body;
    return Bytes(riff.begin(), riff.end());
}

std::string infoChunk(const char* id, const std::string& text, uint32_t declared = 0) {
    std::string chunk = id + le32Text(declared ? declared : uint32_t(text.size())) + text;
    // RIFF chunks start at even offsets. The padding byte is not counted in the chunk's length:
    // "Ann" declares 3 and takes 4 bytes after the length field.
    if (text.size() & 1) chunk += '\0';
    return chunk;
}

}  // namespace

// INFO texts end at their zero, their chunk or their list, whichever comes
// first; a data chunk claiming more than the file holds counts what is there.
TEST(WavValues, InfoTextsAndDataStayInsideTheirChunks) {
    // In "text claims past the list" the artist declares 4000 bytes, but the list ends after "Ann"
    // and its padding byte, and the sound data behind must not become part of the name. In the
    // last row 32000 bytes are present, which is 2 s whatever size the header declares.
    const struct {
        const char* name;
        Bytes wav;
        const char* artist;
        const char* title;
        float seconds;
    } cases[] = {
        {"plain", wavWithInfo(infoChunk("IART", std::string("Ann\0", 4)) + infoChunk("INAM", "Song"), 1.0),
         "Ann", "Song", 1.0f},
        {"no zero, trailing blanks", wavWithInfo(infoChunk("INAM", "Song  "), 0.5), "", "Song", 0.5f},
        {"text claims past the list", wavWithInfo(infoChunk("IART", "Ann", 4000), 1.0), "Ann", "", 1.0f},
        {"data claims past the file", wavWithInfo("", 2.0, 0xFFFFFF00), "", "", 2.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto info = identify(c.wav);
        ASSERT_EQ(info->getElementText(fieFileType), "WAV");
        EXPECT_EQ(info->getElementText(fieArtist), c.artist);
        EXPECT_EQ(info->getElementText(fieTitle), c.title);
        EXPECT_NEAR(info->getDuration(), c.seconds, 0.01);
    }
}
