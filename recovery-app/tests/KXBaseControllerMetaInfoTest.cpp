#include "recovery-app/KXBaseController.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "BaseControllerFixture.h"
#include "framework/OEMError.h"
#include "fileinf/FileInfo.h"
#include "fileinf/FileTypes.h"
#include "fileinf/Identify.h"
#include "framework/File.h"
#include "framework/Utf.h"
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
    KXBaseControllerMetaInfoTest() { removeOEM("Settings/MetaInfo/1 Width"); }

    std::vector<std::string> names(uint32_t type) {
        std::vector<std::string> out;
        for (uint32_t element : controller->getMetaInfoElements(type))
            out.push_back(FileInf::getFileInfoElementName(element));
        return out;
    }
};

TEST_F(KXBaseControllerMetaInfoTest, SortPrefixIsAWholeDecimalNumberBeforeTheFirstBlank) {
    const struct {
        const char* valueName;
        const char* element;
    } cases[] = {{"10 Width", "Width"}, {"2 Height", "Height"},   {"Width", "Width"},
                 {"X1 Width", "X1 Width"}, {"1x Width", "1x Width"}, {" Width", " Width"},
                 {"7 Device Model", "Device Model"}};
    for (const auto& c : cases) EXPECT_EQ(KXBaseController::stripSortPrefix(c.valueName), c.element) << c.valueName;
}

TEST_F(KXBaseControllerMetaInfoTest, SelectionsOfRootCategoryAndTypeGroupsAreMergedByValueName) {
    setOEM("Settings/MetaInfo/Width", Variant(true));
    setOEM("Settings/MetaInfo/5 FileSize", Variant(true));
    setOEM("Settings/MetaInfo/Disabled", Variant(false));
    setOEM("Settings/MetaInfo/Image/1 Width", Variant(true));
    setOEM("Settings/MetaInfo/Image/3 Height", Variant(true));
    setOEM("Settings/MetaInfo/Image/4 DeviceModel", Variant("yes"));  // not a bool: ignored
    setOEM("Settings/MetaInfo/Image/X1 Width", Variant(true));
    setOEM("Settings/MetaInfo/Image/ExifJPEG/3 Height", Variant(false));  // cannot take Height away
    setOEM("Settings/MetaInfo/Image/ExifJPEG/2 DeviceBrand", Variant(true));
    setOEM("Settings/MetaInfo/Other/Unknown/0 Category", Variant(true));
    TestController& kx = make();

    // "1 Width" and "Width" are two value names: Width twice, each at its place
    // ("10 ..." would sort before "2 ...": byte-wise).
    EXPECT_EQ(names(ftExifJPEG),
              (std::vector<std::string>{"Width", "DeviceBrand", "Height", "FileSize", "Width"}));
    EXPECT_EQ(names(ftJFIFJPEG), (std::vector<std::string>{"Width", "Height", "FileSize", "Width"}));
    EXPECT_EQ(names(ftAVI), (std::vector<std::string>{"FileSize", "Width"}));
    EXPECT_EQ(names(ftUnknown), (std::vector<std::string>{"Category", "FileSize", "Width"}));
    EXPECT_TRUE(logged(kx, "While processing ExifJPEG: X1 Width isn't a valid file info element name "));
    EXPECT_TRUE(names(400).empty());
}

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
    controller = std::make_unique<TestController>("Test.OEM", base() + "/");
    EXPECT_THROW(controller->start(), OEM::OEMError);
}

// The pairs of corpus camera JPEGs against what exiftool reads from them.
TEST_F(KXBaseControllerMetaInfoTest, CameraJpegsShowWhatExiftoolReads) {
    KX_SKIP_WITHOUT_CORPUS();
    if (!TestSupport::hasTool("exiftool")) GTEST_SKIP() << "exiftool missing (package libimage-exiftool-perl)";
    const char* elements[] = {"DeviceBrand", "DeviceModel", "Width", "Height", "TimeStamp"};
    for (size_t i = 0; i < 5; ++i) {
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
        ASSERT_EQ(pairs.size(), 5u) << FileInf::getFileTypeName(information->getFileType());
        for (size_t i = 0; i < 5; ++i) EXPECT_EQ(Utils::toUTF8(pairs[i].first), std::string(elements[i]) + ":");

        EXPECT_EQ(Utils::toUTF8(pairs[0].second), TestSupport::exiftoolTag(path, "Make"));
        EXPECT_EQ(Utils::toUTF8(pairs[1].second), TestSupport::exiftoolTag(path, "Model"));
        EXPECT_EQ(Utils::toUTF8(pairs[2].second), TestSupport::exiftoolTag(path, "ImageWidth"));
        EXPECT_EQ(Utils::toUTF8(pairs[3].second), TestSupport::exiftoolTag(path, "ImageHeight"));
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
    made.close();
    ASSERT_EQ(TestSupport::runCommand("convert -size 40x20 xc:gray '" + tiff + "'").status, 0);

    int finds = 0;
    for (const std::string& stored : {jpeg, tiff}) {
        for (int orientation = 1; orientation <= 8; ++orientation) {
            SCOPED_TRACE(stored + " orientation " + std::to_string(orientation));
            const std::string key = folder / ("KX" + std::to_string(++finds));
            std::filesystem::copy_file(stored, key);
            ASSERT_EQ(TestSupport::runCommand("exiftool -q -overwrite_original -Orientation#=" +
                                              std::to_string(orientation) + " '" + key + "'")
                          .status,
                      0);
            ASSERT_EQ(TestSupport::exiftoolTag(key, "Orientation#"), std::to_string(orientation));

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
            EXPECT_EQ(Utils::toUTF8(pairs[0].second), orientation >= 5 ? "20 x 40" : "40 x 20");
        }
    }
}

}  // namespace
