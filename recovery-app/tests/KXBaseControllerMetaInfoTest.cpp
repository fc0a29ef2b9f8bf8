/*
 * Checks which file info elements a controller picks for a file type from the OEM settings, and
 * which label and value rows getMetaInfo then builds for a FileInfo or a scan result item. The
 * tests put selections into the settings and texts into the string list first and then call
 * make(), so the controller starts with them in place. The base fixture drops a default selection
 * to leave room for hand-written ones; the derived one loads the selections and English texts of
 * the shipped program. Expected rows come from literal tables or from outside tools such as
 * exiftool, ffprobe and pdfinfo, and a test is skipped where its tools are not installed.
 */
#include "recovery-app/KXBaseController.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>

#include "BaseControllerFixture.h"
#include "engine/RecoverableFile.h"
#include "framework/OEMError.h"
#include "fileinf/FileInfo.h"
#include "fileinf/FileTypes.h"
#include "fileinf/Identify.h"
#include "framework/File.h"
#include "framework/Utf.h"
#include "recovery-app/DamageReason.h"
#include "recovery-app/MetaInfoText.h"
#include "recovery-app/ScanResult.h"
#include "recovery-app/ScanThreadEvents.h"
#include "testsupport/Corpus.h"
#include "testsupport/ExternalTool.h"
#include "testsupport/JpegMaker.h"
#include "testsupport/ScratchFolder.h"

namespace {

using KXApp::KXBaseController;

class KXBaseControllerMetaInfoTest : public BaseControllerFixture {
protected:
    // A selection directly under MetaInfo reaches types of different categories, so leaving this
    // one in would add a Width row and upset the exact lists and row counts the tests expect.
    KXBaseControllerMetaInfoTest() { removeOEM("Settings/MetaInfo/1 Width"); }

    // Reads the controller member, so make() must have run before. The order the controller gives
    // is kept, which lets the tests check the sorting along with the selection.
    std::vector<std::string> names(uint32_t type) {
        std::vector<std::string> out;
        for (uint32_t element : controller->getMetaInfoElements(type))
            out.push_back(FileInf::getFileInfoElementName(element));
        return out;
    }
};

// The prefix goes only if the text before the first blank is all digits and not empty. "1x Width"
// and "X1 Width" therefore stay whole, " Width" has nothing before its blank and stays too, and "7
// Device Model" is cut once, at the first blank, leaving "Device Model".
TEST_F(KXBaseControllerMetaInfoTest, SortPrefixIsAWholeDecimalNumberBeforeTheFirstBlank) {
    const struct {
        const char* valueName;
        const char* element;
    } cases[] = {{"10 Width", "Width"}, {"2 Height", "Height"},   {"Width", "Width"},
                 {"X1 Width", "X1 Width"}, {"1x Width", "1x Width"}, {" Width", " Width"},
                 {"7 Device Model", "Device Model"}};
    for (const auto& c : cases) EXPECT_EQ(KXBaseController::stripSortPrefix(c.valueName), c.element) << c.valueName;
}

// For ExifJPEG the merged value names sort as "1 Width", "2 DeviceBrand", "3 Height", "5
// FileSize", "Width", and the prefixes are cut off after that. The number thus sets a row's place
// across the groups, and a name without a number comes after the numbered ones, as digits sort
// before letters.
TEST_F(KXBaseControllerMetaInfoTest, SelectionsOfRootCategoryAndTypeGroupsAreMergedByValueName) {
    setOEM("Settings/MetaInfo/Width", Variant(true));
    setOEM("Settings/MetaInfo/5 FileSize", Variant(true));
    setOEM("Settings/MetaInfo/Disabled", Variant(false));
    setOEM("Settings/MetaInfo/Image/1 Width", Variant(true));
    setOEM("Settings/MetaInfo/Image/3 Height", Variant(true));
    setOEM("Settings/MetaInfo/Image/4 DeviceModel", Variant("yes"));  // not a bool: ignored
    // "X1" is no number, so the name is looked up whole, matches no element and ends up in the log
    // instead of in a list.
    setOEM("Settings/MetaInfo/Image/X1 Width", Variant(true));
    setOEM("Settings/MetaInfo/Image/ExifJPEG/3 Height", Variant(false));  // cannot take Height away
    setOEM("Settings/MetaInfo/Image/ExifJPEG/2 DeviceBrand", Variant(true));
    setOEM("Settings/MetaInfo/Other/Unknown/0 Category", Variant(true));
    TestController& kx = make();

    // "1 Width" and "Width" are two value names: Width twice, each at its place
    // ("10 ..." would sort before "2 ...": byte-wise).
    EXPECT_EQ(names(ftExifJPEG),
              (std::vector<std::string>{"Width", "DeviceBrand", "Height", "FileSize", "Width"}));
    // JFIFJPEG has no group of its own here and gets the root and Image selections; AVI lies
    // outside Image and gets the root ones alone. Unknown adds "0 Category", which sorts to the
    // front.
    EXPECT_EQ(names(ftJFIFJPEG), (std::vector<std::string>{"Width", "Height", "FileSize", "Width"}));
    EXPECT_EQ(names(ftAVI), (std::vector<std::string>{"FileSize", "Width"}));
    EXPECT_EQ(names(ftUnknown), (std::vector<std::string>{"Category", "FileSize", "Width"}));
    EXPECT_TRUE(logged(kx, "While processing ExifJPEG: X1 Width isn't a valid file info element name "));
    // A type number without a list gives an empty one, even though root selections exist.
    EXPECT_TRUE(names(400).empty());
}

// The one selection sits in the Video group, so AVI inherits an element while ZOO ends up with
// none. That is logged during the start but does not stop it, and asking for the rows of such a
// type later gives an empty list.
TEST_F(KXBaseControllerMetaInfoTest, TypesWithoutElementsAreReported) {
    setOEM("Settings/MetaInfo/Video/1 Duration", Variant(true));
    TestController& kx = make();
    EXPECT_TRUE(logged(kx, "FileType ZOO has no defined metainfo elements"));
    EXPECT_FALSE(logged(kx, "FileType AVI has no defined metainfo elements"));

    FileInfo information;
    information.setFileType(ftZOO);
    std::vector<KXBaseController::MetaInfoPair> pairs;
    kx.getMetaInfo(information, pairs);
    EXPECT_TRUE(pairs.empty());
}

TEST_F(KXBaseControllerMetaInfoTest, MissingGroupStopsTheStart) {
    definition.getRoot().getGroup("Settings").removeGroup("MetaInfo");
    writeFiles();
    // Built by hand and not through make(), so that the construction stays outside the
    // EXPECT_THROW and the error is pinned to start().
    controller = std::make_unique<TestController>("Test.OEM", base() + "/");
    EXPECT_THROW(controller->start(), OEM::OEMError);
}

// The pairs of corpus camera JPEGs against what exiftool reads from them.
TEST_F(KXBaseControllerMetaInfoTest, CameraJpegsShowWhatExiftoolReads) {
    KX_SKIP_WITHOUT_CORPUS();
    if (!TestSupport::hasTool("exiftool")) GTEST_SKIP() << "exiftool missing (package libimage-exiftool-perl)";
    const char* elements[] = {"DeviceBrand", "DeviceModel", "Width", "Height", "TimeStamp"};
    for (size_t i = 0; i < 5; ++i) {
        // The numbers 1 to 5 fix the order of the rows, which the checks of pairs[0] to pairs[4]
        // below rely on. The value text is a template: "$(Width)" is replaced by the element's
        // value.
        setOEM("Settings/MetaInfo/Image/" + std::to_string(i + 1) + " " + elements[i], Variant(true));
        strings.push_back({std::string("MetaInfo.") + elements[i] + ".Label", std::string(elements[i]) + ":"});
        strings.push_back({std::string("MetaInfo.") + elements[i] + ".Value", std::string("$(") + elements[i] + ")"});
    }
    TestController& kx = make();

    int compared = 0;
    for (const char* name : {"Canon.jpg", "Nikon.jpg", "Olympus.jpg", "Pentax.jpg", "Sony.jpg", "FujiFilm.jpg",
                             "Kodak.jpg", "Panasonic.jpg", "Casio.jpg", "Ricoh.jpg"}) {
        SCOPED_TRACE(name);
        const std::string path = TestSupport::corpusSample(name).string();
        Files::File file(path);
        ASSERT_TRUE(file.open(false));
        const std::unique_ptr<FileInfo> information = FileInf::identifyStream(file);
        ASSERT_NE(information, nullptr);
        std::vector<KXBaseController::MetaInfoPair> pairs;
        kx.getMetaInfo(*information, pairs);
        // An ASSERT, because the lines below index five rows.
        ASSERT_EQ(pairs.size(), 5u) << FileInf::getFileTypeName(information->getFileType());
        for (size_t i = 0; i < 5; ++i) EXPECT_EQ(Utils::toUTF8(pairs[i].first), std::string(elements[i]) + ":");

        EXPECT_EQ(Utils::toUTF8(pairs[0].second), TestSupport::exiftoolTag(path, "Make"));
        EXPECT_EQ(Utils::toUTF8(pairs[1].second), TestSupport::exiftoolTag(path, "Model"));
        EXPECT_EQ(Utils::toUTF8(pairs[2].second), TestSupport::exiftoolTag(path, "ImageWidth"));
        EXPECT_EQ(Utils::toUTF8(pairs[3].second), TestSupport::exiftoolTag(path, "ImageHeight"));
        // Cameras differ in which date tags they write, so the expected date is the first one
        // present: when it was taken, then when it was digitized, then when it was last changed.
        // The TimeStamp element has to prefer them in the same order for the row to match.
        std::string date = TestSupport::exiftoolTag(path, "DateTimeOriginal");
        if (date.empty()) date = TestSupport::exiftoolTag(path, "CreateDate");
        if (date.empty()) date = TestSupport::exiftoolTag(path, "ModifyDate");
        EXPECT_EQ(Utils::toUTF8(pairs[4].second), date);
        ++compared;
    }
    EXPECT_EQ(compared, 10);
}

// A picture stored 40 x 20 with each EXIF orientation (written by exiftool)
// is listed with the sides it is shown with: swapped for the quarter turns.
TEST_F(KXBaseControllerMetaInfoTest, QuarterTurnedPicturesListTheirShownSize) {
    if (!TestSupport::hasTool("exiftool")) GTEST_SKIP() << "exiftool missing (package libimage-exiftool-perl)";
    if (!TestSupport::hasTool("convert")) GTEST_SKIP() << "ImageMagick missing (package imagemagick)";
    setOEM("Settings/MetaInfo/Image/1 Width", Variant(true));
    // Width is the one element selected, so there is a single row, yet its text may name other
    // elements as well. Both sides in one row show a swap at a glance: 40 x 20 stored becomes "20
    // x 40".
    strings.push_back({"MetaInfo.Width.Value", "$(Width) x $(Height)"});
    TestController& kx = make();

    ScratchFolder folder;
    KXApp::ScanResult model{8, 32, 24, 8, 160, 120, folder / "Pixmorn"};
    const std::string jpeg = folder / "stored.jpg", tiff = folder / "stored.tif";
    Files::File made(jpeg);
    ASSERT_TRUE(made.create(false));
    TestSupport::JpegOptions options;
    options.width = 40;
    options.height = 20;
    options.exifModel = "Camera";
    const std::vector<uint8_t> bytes = TestSupport::makeJpeg(options);
    ASSERT_EQ(made.write(bytes.data(), uint32_t(bytes.size())), bytes.size());
    // Closed before the loop copies the file by its path, so that the copies get the full content.
    made.close();
    ASSERT_EQ(TestSupport::runCommand("convert -size 40x20 xc:gray '" + tiff + "'").status, 0);

    int finds = 0;
    for (const std::string& stored : {jpeg, tiff}) {
        for (int orientation = 1; orientation <= 8; ++orientation) {
            SCOPED_TRACE(stored + " orientation " + std::to_string(orientation));
            // The counter runs on over both pictures, giving KX1 to KX16. Starting again at 1 for
            // the TIFF would make copy_file throw on an existing file and give two finds the same
            // key in the model.
            const std::string key = folder / ("KX" + std::to_string(++finds));
            std::filesystem::copy_file(stored, key);
            // The "#" makes exiftool take the orientation as a number instead of its text, and
            // -overwrite_original keeps it from leaving a backup copy beside the file.
            ASSERT_EQ(TestSupport::runCommand("exiftool -q -overwrite_original -Orientation#=" +
                                              std::to_string(orientation) + " '" + key + "'")
                          .status,
                      0);
            ASSERT_EQ(TestSupport::exiftoolTag(key, "Orientation#"), std::to_string(orientation));

            // The item passes through the model as in a scan: the first event enters the find
            // under its key, the second brings its work file. The completed event is built with no
            // file information, so identify() must run before it is dispatched; otherwise the item
            // would have no size or orientation to show.
            KXApp::ScanThreadEventFileRecoverableContent found("", std::filesystem::file_size(key), key,
                                                               stored == jpeg ? ftExifJPEG : ftTIFF);
            model.dispatchEvent(found);
            auto file = std::make_unique<Files::File>(key);
            ASSERT_TRUE(file->open(false));
            KXApp::ScanThreadEventFileRecoveryCompleted completed(std::move(file), nullptr, key);
            completed.identify();
            model.dispatchEvent(completed);
            const ScanResultItem* item = model.findItem(key);
            ASSERT_NE(item, nullptr);

            std::vector<KXBaseController::MetaInfoPair> pairs;
            kx.getMetaInfo(*item, pairs);
            ASSERT_EQ(pairs.size(), 1u);
            // EXIF orientations 1 to 4 mirror the picture or turn it by half and keep its sides; 5
            // to 8 include a quarter turn, which swaps width and height.
            EXPECT_EQ(Utils::toUTF8(pairs[0].second), orientation >= 5 ? "20 x 40" : "40 x 20");
        }
    }
}

// The rows the shipped definition selects, with the program's English texts.
class ShippedMetaInfoTest : public KXBaseControllerMetaInfoTest {
protected:
    ShippedMetaInfoTest() {
        removeOEM("Settings/MetaInfo/1 Width");
        std::ifstream oem(std::string(KX_SOURCE_DIR) + "/apps/KX5/oem/program.oem.txt");
        // Takes whole lines such as "Settings/MetaInfo/Image/1 Width = bool true" and captures the
        // path without the blank before the equals sign. Selections set to false do not match and
        // are left out. If the file cannot be opened the loop sees no lines, so nothing is
        // selected and the failure shows up in the tests' own checks.
        const std::regex selection(R"(^(Settings/MetaInfo/[^=]*[^ ]) = bool true$)");
        for (std::string line; std::getline(oem, line);)
            if (std::smatch m; std::regex_match(line, m, selection)) setOEM(m[1], Variant(true));
        std::ifstream texts(std::string(KX_SOURCE_DIR) + "/apps/KX5/lng/en/program.lng");
        // The value may stand in double or single quotes; the back reference asks for the same
        // kind at its end, so the other kind may occur inside the text. The raw string needs the
        // "#" delimiter because the pattern itself contains a bracket followed by a quote, which
        // would end a plain one.
        const std::regex text(R"#(<String ID="(MetaInfo\.[^"]+)" Value=(["'])(.*)\2/>)#");
        for (std::string line; std::getline(texts, line);)
            if (std::smatch m; std::regex_search(line, m, text)) strings.push_back({m[1], m[3]});
    }

    // Label to value of the rows identification gives the file.
    std::map<std::string, std::string> rows(TestController& kx, const std::string& path) {
        Files::File file(path);
        EXPECT_TRUE(file.open(false)) << path;
        // The result is used without a check, so callers must pass a file whose type
        // identification knows. EXPECT stands above instead of ASSERT because ASSERT cannot be
        // used in a function that returns a value.
        const std::unique_ptr<FileInfo> information = FileInf::identifyStream(file);
        std::vector<KXBaseController::MetaInfoPair> pairs;
        kx.getMetaInfo(*information, pairs);
        // Keyed by label, so the order of the rows is lost and a later row with the same label
        // replaces an earlier one. Looking up a row that is not there with at() throws and fails
        // the test.
        std::map<std::string, std::string> out;
        for (const auto& [label, value] : pairs) out[Utils::toUTF8(label)] = Utils::toUTF8(value);
        return out;
    }

    // The path is put in quotes at the end of the command, so the command must take its output
    // file as the last argument. ffmpeg chooses the container by the extension in the name. A
    // failed command is reported, but the path is still returned.
    std::string makeFile(const std::string& name, const std::string& command) {
        const std::string path = folder / name;
        EXPECT_EQ(TestSupport::runCommand(command + " '" + path + "'").status, 0) << command;
        return path;
    }

    ScratchFolder folder;
};

// Audio, video and documents show the duration, artist, title and author
// ffprobe and pdfinfo read from them.
TEST_F(ShippedMetaInfoTest, MediaAndDocumentRowsShowWhatTheToolsRead) {
    for (const char* tool : {"ffmpeg", "ffprobe", "pdfinfo"})
        if (!TestSupport::hasTool(tool)) GTEST_SKIP() << tool << " missing (packages ffmpeg, poppler-utils)";
    TestController& kx = make();
    const std::string ffmpeg = "ffmpeg -v error -f lavfi -i sine=duration=3.4 ";
    const std::string tags = "-metadata artist='Some Artist' -metadata title='Some Title' ";
    const struct {
        std::string path;
        bool tagged;
    } media[] = {
        {makeFile("tagged.ogg", ffmpeg + tags + "-c:a libvorbis"), true},
        {makeFile("tagged.wav", ffmpeg + tags), true},
        {makeFile("plain.mp3", ffmpeg + "-b:a 96k"), false},
        {makeFile("video.avi", "ffmpeg -v error -f lavfi -i testsrc=duration=3.4:size=64x48:rate=10 -c:v mjpeg"), false},
        {makeFile("video.mpg", "ffmpeg -v error -f lavfi -i testsrc=duration=3.4:size=64x48:rate=25 -c:v mpeg1video"),
         false},
    };
    for (const auto& file : media) {
        SCOPED_TRACE(file.path);
        const auto shown = rows(kx, file.path);
        const double oracle = std::atof(
            TestSupport::runCommand("ffprobe -v error -show_entries format=duration -of csv=p=0 '" + file.path + "'")
                .out.c_str());
        // If ffprobe fails or prints no number, atof gives 0, and this stops the test before a
        // comparison with a meaningless figure.
        ASSERT_GT(oracle, 3.0);
        ASSERT_EQ(shown.count("Duration"), 1u);
        // The panel's tenths beside ffprobe's figure.
        EXPECT_NEAR(std::atof(shown.at("Duration").c_str()), oracle, 0.15) << shown.at("Duration");
        EXPECT_EQ(shown.at("Duration").substr(shown.at("Duration").size() - 2), " s");
        // The untagged MP3 must still have both rows, reading "unknown". The two videos are passed
        // over, since at() would throw for a row their type does not have.
        if (file.path.find(".mp3") != std::string::npos || file.tagged) {
            EXPECT_EQ(shown.at("Artist"), file.tagged ? "Some Artist" : "unknown");
            EXPECT_EQ(shown.at("Title"), file.tagged ? "Some Title" : "unknown");
        }
    }

    const std::string pdf = folder / "doc.pdf";
    {
        // The inner block closes the stream, so the whole document is on disk before pdfinfo and
        // identification read it.
        std::ofstream out(pdf, std::ios::binary);
        out << "%PDF-1.4\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\nendobj\n"
               "2 0 obj\n<< /Type /Pages /Kids [3 0 R] /Count 1 >>\nendobj\n"
               "3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] >>\nendobj\n"
               "4 0 obj\n<< /Author (Jane Doe) >>\nendobj\n"
               "trailer\n<< /Size 5 /Root 1 0 R /Info 4 0 R >>\n%%EOF\n";
    }
    const std::string author = TestSupport::runCommand("pdfinfo '" + pdf + "' | sed -n 's/^Author: *//p'").out;
    const auto shown = rows(kx, pdf);
    // sed ends its line with a newline, hence the one added here. If pdfinfo told no author, the
    // right side would be empty and the comparison would fail.
    EXPECT_EQ(shown.at("Author") + "\n", author);
    EXPECT_EQ(shown.at("Title"), "unknown");  // a PDF could carry one, this one does not
}

// A damaged find's first row tells why it is not whole as the engine knows
// it: its unreadable blocks, else its cut, a cancelled scan or its cluster
// chain's break, in the panel's few words; "end missing" only when nothing
// else is known.
TEST_F(ShippedMetaInfoTest, TheDamagedRowTellsTheReasonTheEngineKnows) {
    using Cut = KX::RecoverableFileImpl::Cut;
    using Break = KX::RecoverableFileImpl::ChainBreak;
    TestController& kx = make();
    struct Case {
        uint64_t blocks;
        Cut cut;
        bool cancelled;
        bool fileSystemFind;
        Break chainBreak;
        // The code word damageReasonOf gives for the record, empty when it knows none; the next
        // field is the text the panel makes of it together with the block count.
        const char* reason;
        const char* shown;
    };
    // A block count outranks the reason in the text shown: the third case has the reason
    // "unreadable" but shows "3 blocks not read". With no blocks, the reason picks the words, and
    // with neither the row falls back to "end missing".
    const Case cases[] = {
        {0, Cut::none, false, false, Break::none, "", "end missing"},
        {128, Cut::none, false, false, Break::none, "", "128 blocks not read"},
        {3, Cut::unreadable, false, false, Break::none, "unreadable",
         "3 blocks not read"},
        {0, Cut::mediumEnded, false, false, Break::none, "mediumEnded", "medium ended"},
        {0, Cut::mediumStopped, false, false, Break::none, "mediumStopped",
         "medium stopped answering"},
        {0, Cut::structureBroken, false, false, Break::none, "structureBroken",
         "structure broken"},
        {0, Cut::mixedData, false, true, Break::none, "mixedData", "other data inside"},
        {0, Cut::unproven, false, false, Break::none, "unproven", "end not proven"},
        {0, Cut::checkTooCostly, false, false, Break::none, "checkTooCostly",
         "check too costly"},
        {0, Cut::none, true, false, Break::none, "cancelled", "search cancelled"},
        {0, Cut::none, false, true, Break::ended, "chainEnded", "cluster chain too short"},
        {0, Cut::none, false, true, Break::loop, "chainLoop", "cluster chain loops"},
        {0, Cut::none, false, true, Break::freeLink, "chainFreeLink", "chain hits a free cluster"},
        {0, Cut::none, false, true, Break::badLink, "chainBadLink", "chain hits a bad link"},
        {0, Cut::none, false, true, Break::fatUnread, "chainFatUnread", "FAT not read"},
        {0, Cut::none, false, true, Break::notFollowed, "chainNotFollowed", "only first cluster known"},
        {0, Cut::none, false, true, Break::notCompared, "chainNotCompared", "FAT copies not compared"},
        {0, Cut::none, false, true, Break::freeFirst, "chainFreeFirst", "first cluster marked free"},
        {0, Cut::none, false, true, Break::overwritten, "chainOverwritten", "overwritten by a live file or folder"},
        {0, Cut::none, false, true, Break::overwrittenByDeleted, "chainOverwrittenByDeleted",
         "overwritten by a deleted file or folder"},
        {0, Cut::none, false, true, Break::anotherStartsThere, "chainAnotherStartsThere",
         "another file's chain starts in it"},
        {0, Cut::none, false, true, Break::copiesDisagree, "chainCopiesDisagree", "FAT copies disagree on its chain"},
        // The tie explains other data in it; no end proven shows no damage,
        // and a cut of the medium is told as such.
        {0, Cut::mixedData, false, true, Break::overlapsSameStamp, "chainOverlapsSameStamp",
         "overlaps a deleted file of the same time"},
        {0, Cut::unproven, false, true, Break::overlapsSameStamp, "unproven", "end not proven"},
        {0, Cut::mediumEnded, false, true, Break::overlapsSameStamp, "mediumEnded", "medium ended"},
        // A content find has no chain to blame.
        {0, Cut::none, false, false, Break::ended, "", "end missing"},
    };
    KXApp::ScanResult model{8, 32, 24, 8, 160, 120, folder / "Pixmorn"};
    int finds = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        KX::RecoverableFileImpl record = c.fileSystemFind
                                             ? KX::RecoverableFileImpl::makeFileSystemFind("a.jpg", "FAT", "", true, 4096)
                                             : KX::RecoverableFileImpl::makeContentFind(4096, ftJFIFJPEG);
        // Called for a count of 0 as well, so every record here is partial and the cases differ in
        // why.
        record.markPartial(c.blocks);
        if (c.cut != Cut::none) record.markCut(c.cut);
        if (c.cancelled) record.markScanCanceled();
        record.setChainBreak(c.chainBreak);
        const std::string reason = KXApp::damageReasonOf(KX::RecoverableFile(std::move(record)));
        EXPECT_EQ(reason, c.reason);

        // The four bytes match the size given to the event below. They are no JPEG, so the type is
        // set by hand and identify() is not called.
        const std::string key = folder.write("KX" + std::to_string(++finds), "data");
        KXApp::ScanThreadEventFileRecoverableContent found("", 4, key, ftJFIFJPEG);
        model.dispatchEvent(found);
        auto work = std::make_unique<Files::File>(key);
        ASSERT_TRUE(work->open(false));
        auto information = std::make_unique<FileInfo>();
        information->setFileType(ftJFIFJPEG);
        KXApp::ScanThreadEventFileRecoveryCompleted completed(std::move(work), std::move(information), key);
        // Must come before the dispatch, as this is how the count and the reason reach the item
        // whose rows are read below.
        completed.markDamaged(c.blocks, reason);
        model.dispatchEvent(completed);
        const ScanResultItem* item = model.findItem(key);
        ASSERT_NE(item, nullptr);
        std::vector<KXBaseController::MetaInfoPair> pairs;
        kx.getMetaInfo(*item, pairs);
        ASSERT_FALSE(pairs.empty());
        // A find kept as partial only for want of proof of its end is not
        // checked rather than damaged.
        const bool unchecked = c.cut == Cut::unproven || c.cut == Cut::checkTooCostly;
        EXPECT_EQ(Utils::toUTF8(pairs[0].first), unchecked ? "Not checked" : "Damaged");
        EXPECT_EQ(Utils::toUTF8(pairs[0].second), c.shown);
    }
}

// Rows for values no handler of the type reads are left out; a type that can
// carry a value but whose file does not says "unknown".
TEST_F(ShippedMetaInfoTest, RowsOnlyForValuesTheTypeCanCarry) {
    TestController& kx = make();
    // The labels stand in alphabetical order because the ones found are sorted before the
    // comparison: the test checks which rows there are, not their order. A new case must be sorted
    // the same way.
    const struct {
        FileType type;
        std::vector<std::string> labels;
    } cases[] = {
        {ftOGG, {"Artist", "Duration", "Size", "Title", "Type"}},
        {ftWAV, {"Artist", "Duration", "Size", "Title", "Type"}},
        {ftAMR, {"Duration", "Size", "Type"}},
        {ftMID, {"Size", "Type"}},
        {ftWMA, {"Duration", "Size", "Title", "Type"}},
        {ftMPEG2, {"Dimensions", "Duration", "Size", "Type"}},
        {ftMTS, {"Dimensions", "Size", "Type"}},
        {ftPDF, {"Author", "Size", "Title", "Type"}},
        {ftDOC, {"Size", "Type"}},
        // Pictures without Exif carry no date or camera; those with it do.
        {ftPNG, {"Dimensions", "Size", "Type"}},
        {ftGIF, {"Dimensions", "Size", "Type"}},
        {ftBMP, {"Dimensions", "Size", "Type"}},
        {ftExifJPEG, {"Camera make", "Camera model", "Dimensions", "Size", "Taken", "Type"}},
        {ftCR2, {"Camera make", "Camera model", "Dimensions", "Size", "Taken", "Type"}},
        {ftCRW, {"Camera make", "Camera model", "Dimensions", "Size", "Taken", "Type"}},
        {ftDC2, {"Camera make", "Camera model", "Dimensions", "Size", "Type"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(FileInf::getFileTypeName(c.type));
        // There is no file behind this information, just a type and a size. A row other than
        // "Type" and "Size" is therefore there because the type could carry the value, and must
        // read "unknown".
        FileInfo information;
        information.setFileType(c.type);
        information.setFileSize(2048);
        std::vector<KXBaseController::MetaInfoPair> pairs;
        kx.getMetaInfo(information, pairs);
        std::vector<std::string> labels;
        for (const auto& pair : pairs) {
            labels.push_back(Utils::toUTF8(pair.first));
            if (labels.back() != "Type" && labels.back() != "Size") {
                EXPECT_EQ(Utils::toUTF8(pair.second), "unknown") << labels.back();
            }
        }
        std::sort(labels.begin(), labels.end());
        EXPECT_EQ(labels, c.labels);
    }
}

}  // namespace
