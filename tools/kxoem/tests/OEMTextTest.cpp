/*
 * Checks the text form at two levels. Most cases call OEMText::parse inside the test process:
 * compile takes good text through the binary form and back, while parseError returns the message
 * for bad text. The last two cases run the built tool as a separate process through runTool and
 * look at its exit code and the files it leaves. Sources, images and outputs live in a
 * ScratchFolder of the test that needs them.
 */
#include "OEMText.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "framework/File.h"
#include "framework/Group.h"
#include "framework/OEMBlockStore.h"
#include "testsupport/ExternalTool.h"
#include "testsupport/MemoryStreams.h"
#include "testsupport/ScratchFolder.h"

namespace {

// No decodable image, just the signature and some filler: the parser looks at the first 8 bytes
// and must hand on the rest unchanged. The explicit length ends the first part exactly behind the
// signature.
const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + "IHDR-and-the-rest";

// Parses, writes with the OEM writer and reads the file back, so every case
// also passes through the binary form.
std::unique_ptr<OEMBlockStore> compile(const std::string& text, const std::string& base = std::string()) {
    OEMBlockStore source;
    std::string error;
    // EXPECT rather than ASSERT, since ASSERT returns without a value and cannot be used in a
    // function that returns one. After a failure the caller still gets a store, with less in it.
    EXPECT_TRUE(OEMText::parse(text, base, source.getRoot(), error)) << error;
    MemoryOutput out;
    EXPECT_TRUE(source.write(out));
    MemoryInput in(out.bytes);
    auto back = std::make_unique<OEMBlockStore>();
    EXPECT_TRUE(back->read(in));
    return back;
}

// Expects the parse to fail and returns its message for a closer look. With the empty base folder,
// file names in the text are taken relative to the working directory.
std::string parseError(const std::string& text) {
    OEMBlockStore store;
    std::string error;
    EXPECT_FALSE(OEMText::parse(text, "", store.getRoot(), error)) << text;
    return error;
}

TEST(OEMTextTest, EveryTypeReadsBack) {
    const auto oem = compile(
        "# a comment\n"
        "\n"
        "Settings/AppDataPath = string \"Maker/KX5\"\n"
        "  Settings/Quoted = string \"say \\\"hi\\\"\\tC:\\\\x \\xC3\\xA4\"\r\n"
        "Settings/On = bool true\n"
        "Settings/Off = bool false\n"
        "Settings/Count = int32 -25\n"
        "UI/Styles/Title/TextColor = int32 0xFFFF8000\n"
        "Settings/Big = int64 -9000000000\n"
        "Settings/Scale = float 1.5\n"
        "Settings/Ratio = double -0.125\n"
        "Settings/Mode = list 1 \"fast\" \"safe\"\n"
        "Settings/Empty = list -1\n"
        "Settings/Key = hex \"00ff10\"\n"
        "Settings/Sorted/10 Width = bool true\n");
    const Group& root = oem->getRoot();
    EXPECT_TRUE(root.getValue("Settings/Sorted/10 Width").getVariant().getBool());
    EXPECT_EQ("Maker/KX5", root.getValue("Settings/AppDataPath").getVariant().getString());
    // This source line also has leading blanks and a CR before its end, neither of which may reach
    // the value. In C:\\x the two backslashes are used up as one pair, so the x behind them starts
    // no hexadecimal escape; \xC3 and \xA4 become one byte each.
    EXPECT_EQ("say \"hi\"\tC:\\x \xC3\xA4", root.getValue("Settings/Quoted").getVariant().getString());
    EXPECT_EQ(vtBool, root.getValue("Settings/On").getVariant().getType());
    EXPECT_TRUE(root.getValue("Settings/On").getVariant().getBool());
    EXPECT_FALSE(root.getValue("Settings/Off").getVariant().getBool());
    EXPECT_EQ(-25, root.getValue("Settings/Count").getVariant().getInt());
    // The top bit is set, so the stored number is negative, -32768, with the same 32 bits as the
    // text.
    EXPECT_EQ(static_cast<int32_t>(0xFFFF8000u), root.getValue("UI/Styles/Title/TextColor").getVariant().getInt());
    // Beyond the range of int32, so a value cut to 32 bits anywhere on the way would show.
    EXPECT_EQ(-9000000000LL, root.getValue("Settings/Big").getVariant().getInt64());
    // 1.5 and -0.125 have exact binary forms, which allows comparing for equality here and below.
    EXPECT_EQ(1.5f, root.getValue("Settings/Scale").getVariant().getFloat());
    EXPECT_EQ(-0.125, root.getValue("Settings/Ratio").getVariant().getDouble());
    const Variant& mode = root.getValue("Settings/Mode").getVariant();
    ASSERT_EQ(2, mode.getItemCount());
    // Index 1 counts from zero and so means the second item.
    EXPECT_EQ("safe", mode.getItem(mode.getSelectedIndex()));
    EXPECT_EQ(0, root.getValue("Settings/Empty").getVariant().getItemCount());
    const Variant& key = root.getValue("Settings/Key").getVariant();
    // ASSERT, because the next line reads byte 1 and must not run on shorter data.
    ASSERT_EQ(3u, key.getSize());
    EXPECT_EQ(0xFF, key.getData()[1]);
}

TEST(OEMTextTest, GroupsKeepTheOrderTheyFirstAppearIn) {
    // The last line returns to UI/Config after two other groups were started. It must fill the
    // group made by the first line, not open a second one or change the order.
    const auto oem = compile(
        "UI/Config/Splash/Enabled = bool false\n"
        "Settings/A = int32 1\n"
        "group UI/Styles\n"
        "UI/Config/Other = int32 2\n");
    const Group& root = oem->getRoot();
    ASSERT_EQ(2, root.getGroupCount());
    EXPECT_EQ("UI", root.getGroupAt(0).getName());
    EXPECT_EQ("Settings", root.getGroupAt(1).getName());
    const Group& ui = root.getGroup("UI");
    ASSERT_EQ(2, ui.getGroupCount());
    EXPECT_EQ("Styles", ui.getGroupAt(1).getName());
    EXPECT_EQ(0, ui.getGroupAt(1).getValueCount()) << "an empty group is kept";
    // One value, Other, and one group, Splash.
    EXPECT_EQ(2, root.getGroup("UI/Config").getValueCount() + root.getGroup("UI/Config").getGroupCount());
}

TEST(OEMTextTest, MistakesNameTheirLine) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"A = bool yes", "line 1: a bool is true or false"},
        {"# x\nA = int32 3000000000", "line 2: '3000000000' is no number"},
        {"A = int32 0x1FFFFFFFF", "is no number"},
        {"A = int32 12abc", "is no number"},
        {"A = float", "a word is missing"},
        {"A = string unquoted", "double quotes is missing"},
        {"A = string \"open", "no closing double quote"},
        {"A = string \"bad \\q\"", "unknown escape \\q"},
        {"A = string \"x\" trailing", "unexpected text after the value"},
        {"A = list 2 \"a\" \"b\"", "selected index"},
        {"A = hex \"abc\"", "two digits per byte"},
        {"A = hex \"zz\"", "no hexadecimal byte"},
        {"A = colour 1", "unknown type 'colour'"},
        {"A bool true", "'=' is missing"},
        {"A//B = int32 1", "no path of names"},
        {"/A = int32 1", "no path of names"},
        {"A/../B = int32 1", "no path of names"},
        {"A|text = int32 1", "holds '|'"},
        {"S/A = int32 1\nS/A = int32 2", "line 2: the value S/A is given twice"},
        {"A = image \"missing.png\"", "cannot read the file"},
    };
    for (const auto& c : cases) {
        const std::string error = parseError(c.text);
        // Looks for a part of the message, so the line prefix and the closing words need not be
        // repeated in the table.
        EXPECT_NE(std::string::npos, error.find(c.error)) << c.text << " gave " << error;
    }
}

TEST(OEMTextTest, ImagesComeFromFilesBesideTheSource) {
    ScratchFolder folder;
    folder.write("images/splash.png", kPng);
    // A file that exists and can be read, so that the refusal below comes from its content and not
    // from a failed open.
    folder.write("images/splash.txt", "not an image");
    const auto oem = compile("UI/Graphics/Splash = image \"images/splash.png\"\n", folder.path());
    const Variant& image = oem->getRoot().getValue("UI/Graphics/Splash").getVariant();
    ASSERT_EQ(vtBinary, image.getType());
    // Comparing with the explicit size covers the whole content, including bytes that are no text.
    EXPECT_EQ(kPng, std::string(reinterpret_cast<const char*>(image.getData()), image.getSize()));

    OEMBlockStore store;
    std::string error;
    // Calls parse directly because parseError has no way to pass a base folder.
    EXPECT_FALSE(OEMText::parse("A = image \"images/splash.txt\"", folder.path(), store.getRoot(), error));
    EXPECT_NE(std::string::npos, error.find("is no PNG file")) << error;
}

// An SVG becomes PNG bytes; ImageMagick decodes them to check size and pixels
// (straight alpha: the transparent half stays transparent, not black).
TEST(OEMTextTest, SvgIsRenderedToPngWithAlpha) {
    if (!TestSupport::hasTool("convert")) GTEST_SKIP() << "ImageMagick's convert is not installed";
    ScratchFolder folder;
    // Colour fills the left half and nothing is drawn on the right, which gives one opaque and one
    // transparent area to probe.
    folder.write("art/half.svg",
                 "<svg xmlns='http://www.w3.org/2000/svg' width='40' height='20' viewBox='0 0 40 20'>"
                 "<rect x='0' y='0' width='20' height='20' fill='#2A6F97'/></svg>");
    // Without width, height and viewBox there is nothing to take a size from, so this file works
    // only with a size in the definition.
    folder.write("art/nosize.svg", "<svg xmlns='http://www.w3.org/2000/svg'><rect width='5' height='5'/></svg>");
    const auto oem = compile(
        "A/Own = svg \"art/half.svg\"\n"
        "A/Scaled = svg \"art/half.svg\" 20 10\n"
        "A/Given = svg \"art/nosize.svg\" 8 8\n",
        folder.path());
    // The scaled size keeps the 2:1 shape of the drawing, so it fills the image without margins
    // and the same probe points hold for both.
    const struct {
        const char* path;
        int width;
        int height;
    } cases[] = {{"A/Own", 40, 20}, {"A/Scaled", 20, 10}, {"A/Given", 8, 8}};
    for (const auto& c : cases) {
        const Variant& value = oem->getRoot().getValue(c.path).getVariant();
        ASSERT_EQ(vtBinary, value.getType()) << c.path;
        // Dropping the first two characters removes "A/", so the file is called Own.png and not
        // placed in a subfolder.
        const std::string png = folder.write(std::string(c.path).substr(2) + ".png",
                                             std::string(reinterpret_cast<const char*>(value.getData()), value.getSize()));
        const std::string rgba = TestSupport::runCommand("convert '" + png + "' -depth 8 rgba:-").out;
        // Raw output has 4 bytes per pixel and no header, so its length proves the size: 40 x 20
        // gives 3200 bytes. It also keeps the index below inside the string.
        ASSERT_EQ(size_t(c.width * c.height * 4), rgba.size()) << c.path;
        // This drawing is a plain small rectangle without the two halves, so the colour checks do
        // not apply.
        if (std::string(c.path) == "A/Given") continue;
        const auto at = [&](int x, int y, int channel) {
            // Rows follow each other without gaps: pixel (1, 10) of the 40 wide image starts at
            // byte (10 * 40 + 1) * 4 = 1604. The cast matters where char is signed, as 0x97 would
            // otherwise come out negative.
            return static_cast<unsigned char>(rgba[(size_t(y) * c.width + x) * 4 + channel]);
        };
        // The middle row, probed one pixel in from the left and right edges, stays clear of the
        // border between the halves, where smoothing could mix colours.
        const int y = c.height / 2;
        EXPECT_EQ(0x2A, at(1, y, 0)) << c.path;
        EXPECT_EQ(0x6F, at(1, y, 1)) << c.path;
        EXPECT_EQ(0x97, at(1, y, 2)) << c.path;
        EXPECT_EQ(255, at(1, y, 3)) << c.path;
        EXPECT_EQ(0, at(c.width - 2, y, 3)) << c.path << ": the right half is transparent";
    }

    // The mistakes are caught at different stages: the missing file, the missing size and the 5000
    // above the limit of 4096 by the renderer, the zero and the lone width while reading the
    // value, and the third number as text left over on the line.
    const struct {
        const char* text;
        const char* error;
    } mistakes[] = {
        {"A = svg \"art/missing.svg\"", "cannot render"},
        {"A = svg \"art/nosize.svg\"", "no size of its own"},
        {"A = svg \"art/half.svg\" 0 10", "above 0"},
        {"A = svg \"art/half.svg\" 10", "a word is missing"},
        {"A = svg \"art/half.svg\" 5000 10", "out of range"},
        {"A = svg \"art/nosize.svg\" 8 8 8", "unexpected text"},
    };
    for (const auto& c : mistakes) {
        OEMBlockStore store;
        std::string error;
        EXPECT_FALSE(OEMText::parse(c.text, folder.path(), store.getRoot(), error)) << c.text;
        EXPECT_NE(std::string::npos, error.find(c.error)) << c.text << " gave " << error;
    }
}

// Returns the tool's exit code, or -1 if it did not end normally, so a crash cannot pass for the
// expected 1. The quotes keep paths with blanks in one piece, and the messages of intended
// failures are dropped.
int runTool(const std::vector<std::string>& sources, const std::string& output) {
    std::string command = std::string("'") + KXOEM_TOOL + "'";
    for (const std::string& source : sources) command += " '" + source + "'";
    command += " '" + output + "' 2>/dev/null";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(OEMTextTest, TheToolWritesTheFileOrKeepsTheOldOne) {
    ScratchFolder folder;
    const std::string output = folder / "Test.OEM";
    // The first run must succeed, as the rest of the test needs an existing output to compare
    // with.
    ASSERT_EQ(0, runTool({folder.write("good.txt", "Settings/AppDataPath = string \"Maker/Test\"\n")}, output));
    OEMBlockStore store;
    Files::File file(output);
    ASSERT_TRUE(file.open(false));
    ASSERT_TRUE(store.read(file));
    EXPECT_EQ("Maker/Test", store.getRoot().getValue("Settings/AppDataPath").getVariant().getString());
    const std::string before = ScratchFolder::read(output);

    // The text lacks its quotes, so parsing fails before the tool creates its partial file.
    EXPECT_EQ(1, runTool({folder.write("bad.txt", "Settings/AppDataPath = string Maker\n")}, output));
    EXPECT_EQ(before, ScratchFolder::read(output)) << "a failed run keeps the earlier file";
    EXPECT_FALSE(std::filesystem::exists(output + ".partial"));
    // Uses a new output name: here the question is whether a failed run creates a file where there
    // was none.
    EXPECT_EQ(1, runTool({folder / "missing.txt"}, folder / "Other.OEM"));
    EXPECT_FALSE(std::filesystem::exists(folder / "Other.OEM"));
}

// A definition kept in fragments: each fragment resolves files beside
// itself, groups fill up across fragments, and a value both give is refused.
TEST(OEMTextTest, TheToolJoinsFragmentsInOrder) {
    ScratchFolder folder;
    const std::string licence = "<html><body>Licence \xc3\xa9</body></html>";
    // Stored beside the second fragment and not beside the first, so the lookup works only if each
    // source uses its own folder.
    folder.write("b/licence.html", licence);
    const std::string first = folder.write("a/base.oem.txt", "Settings/AppDataPath = string \"Maker/Test\"\n");
    const std::string second = folder.write("b/page.oem.txt",
                                            "Settings/Page = int32 7\nUI/Licence = file \"licence.html\"\n");
    const std::string output = folder / "Test.OEM";
    ASSERT_EQ(0, runTool({first, second}, output));
    OEMBlockStore store;
    Files::File file(output);
    ASSERT_TRUE(file.open(false));
    ASSERT_TRUE(store.read(file));
    const Group& settings = store.getRoot().getGroup("Settings");
    // One value from each fragment, so the second one added to the group Settings instead of
    // replacing it.
    ASSERT_EQ(2, settings.getValueCount());
    EXPECT_EQ(7, store.getRoot().getValue("Settings/Page").getVariant().getInt());
    const Variant& bytes = store.getRoot().getValue("UI/Licence").getVariant();
    // The two bytes of the accented letter must come back as they were, since a file entry is
    // taken as raw bytes without conversion.
    EXPECT_EQ(licence, std::string(reinterpret_cast<const char*>(bytes.getData()), bytes.getSize()));

    // The same path with a different number: a repeated value is an error even so, and the later
    // one does not win.
    const std::string twice = folder.write("c/again.oem.txt", "Settings/Page = int32 8\n");
    EXPECT_EQ(1, runTool({first, second, twice}, folder / "Twice.OEM"));
    EXPECT_FALSE(std::filesystem::exists(folder / "Twice.OEM"));
}

}  // namespace
