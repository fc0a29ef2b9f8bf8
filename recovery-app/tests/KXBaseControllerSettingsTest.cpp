/*
 * Drives the controller's settings through its public setters and getters and checks both what
 * lands in the settings file and what reaches the engine. Values of the OEM definition are set
 * first, since they have to be in place before `make()` or `writeFiles()` followed by a
 * construction. A test then changes a setting on the controller and reads the stored text back
 * through `storedText` or `settings()`. Filter tests go one step further: categories, brand and
 * exclusions meet in `applyFileTypeFilter()`, and `enabled` asks the engine for the outcome.
 * Counters such as `brandChanged` show how often the controller announced a change.
 */
#include "recovery-app/KXBaseController.h"

#include <gtest/gtest.h>

#include "BaseControllerFixture.h"
#include "framework/OEMError.h"
#include "engine/Kestrix.h"
#include "fileinf/FileTypes.h"
#include "framework/ControllerEventHandler.h"
#include "framework/TranslationManager.h"
#include "platform/UserFolders.h"
#include "recovery-app/BrandDefinition.h"
#include "recovery-app/ScanResult.h"

namespace {

namespace DataTypeCategory = KXApp::DataTypeCategory;
namespace ScanMode = KXApp::ScanMode;

// Counts translation changes. It is handed to nobody: constructing it is enough to receive the
// events, so it has to exist before the language switch it should count.
class TranslationCounter : public Application::ControllerEventHandler {
public:
    void onOEMLoaded() override {}
    void onTranslationChanged() override { ++changes; }
    void onConfigurationLoaded() override {}
    void onText(const std::string&) override {}
    int changes = 0;
};

class KXBaseControllerSettingsTest : public BaseControllerFixture {
protected:
    KXBaseControllerSettingsTest() {
        // The digits in front fix the order of the brands and are not part of their names. Nikon
        // is set first but numbered 2, so a list in order of insertion would fail the order test.
        setOEM("Settings/Brands/2 Nikon", Variant("NEF"));
        setOEM("Settings/Brands/1 Canon", Variant("CR2;CRW"));
        // Bitmaps are keyed by the brand name without its number. The sets differ on purpose:
        // Nikon has a brand and a bitmap, Canon has no bitmap, and Gone has a bitmap but no brand.
        setOEM("UI/Graphics/Brands/Nikon", Variant("nikon!"));
        setOEM("UI/Graphics/Brands/Gone", Variant("gone"));
        setOEM("UI/Graphics/ScanModes/FileSystemNormal", Variant("normal"));
    }

    // A German translation beside the English one.
    void writeGerman() {
        // Has to run before the controller is made. The one key is the last part of the default
        // save folder, so a switch to German shows up in that path.
        environment.folder().write("base/lng/de.lng",
                                   TranslationFiles::makeLng("de", "", {{"Generic.SaveDirectory", "Gerettet"}}));
    }

    // Reads the engine's present state, so a changed category or brand shows here once the filter
    // has been applied.
    bool enabled(uint32_t type) { return controller->getEngine()->isFileTypeEnabled(type); }
};

// Names and numbers map to each other both ways for valid values. The fallbacks are not
// symmetrical: an unknown number gives "None", while the name "None" gives -1.
TEST_F(KXBaseControllerSettingsTest, NamesOfScanModesAndCategories) {
    const char* modes[] = {"ContentNonOverlapping", "ContentOverlapping", "FileSystemUndelete", "FileSystemNormal",
                           "FileSystemExtended"};
    for (int32_t mode = 0; mode < 5; ++mode) {
        EXPECT_STREQ(ScanMode::getName(mode), modes[mode]);
        EXPECT_EQ(ScanMode::fromName(modes[mode]), mode);
    }
    for (int32_t other : {-1, 5, 7, -2}) EXPECT_STREQ(ScanMode::getName(other), "None");
    // Matching is exact, so a different case, an empty text or a trailing blank gives -1.
    for (const char* other : {"None", "contentoverlapping", "", "FileSystemNormal "})
        EXPECT_EQ(ScanMode::fromName(other), -1) << other;

    const char* categories[] = {"Image", "Video", "Audio", "Other"};
    for (int32_t category = 0; category < 4; ++category) {
        EXPECT_STREQ(DataTypeCategory::getName(category), categories[category]);
        EXPECT_EQ(DataTypeCategory::fromName(categories[category]), category);
    }
    EXPECT_STREQ(DataTypeCategory::getName(4), "None");
    EXPECT_EQ(DataTypeCategory::fromName("image"), -1);
    // The finer file categories fold into four. Text, document, archive and the unknown value 99
    // all end in Other, 3, so no file type is left without a category to tick.
    const uint32_t fileCategories[] = {fcImage, fcVideo, fcAudio, fcText, fcDocument, fcArchive, fcOther, 99};
    const int32_t expected[] = {0, 1, 2, 3, 3, 3, 3, 3};
    for (size_t i = 0; i < 8; ++i) EXPECT_EQ(DataTypeCategory::fromFileCategory(fileCategories[i]), expected[i]);

    // `getIcon` is called without a controller object, so one has to be made first for the OEM
    // graphics to be found. The bitmap's width tells which one was loaded.
    make();
    EXPECT_EQ(ScanMode::getIcon(ScanMode::FileSystemNormal).GetWidth(), bitmapOf("normal"));
    EXPECT_FALSE(ScanMode::getIcon(ScanMode::ContentOverlapping).IsOk());
}

TEST_F(KXBaseControllerSettingsTest, BrandsComeInValueNameOrderAndAForgottenBrandReadsEmpty) {
    TestController& kx = make();
    ASSERT_EQ(kx.getBrands().size(), 2u);
    EXPECT_EQ(kx.getBrands()[0]->getName(), "Canon");
    EXPECT_EQ(kx.getBrands()[1]->getName(), "Nikon");
    // The same object is expected, not a copy of equal content. The lookup respects case, as the
    // next line shows.
    EXPECT_EQ(kx.findBrand("Nikon"), kx.getBrands()[1].get());
    EXPECT_EQ(kx.findBrand("nikon"), nullptr);

    kx.setSelectedBrand("Nikon");
    EXPECT_EQ(storedText("SelectedBrand"), "Nikon");
    EXPECT_EQ(kx.getSelectedBrand(), "Nikon");
    // No such brand is defined, so the empty text replaces Nikon in the store. The call still
    // counts as a change, which makes two.
    kx.setSelectedBrand("Sony");
    EXPECT_EQ(storedText("SelectedBrand"), "");
    EXPECT_EQ(kx.brandChanged, 2);

    // A brand the OEM file no longer has: read as "" and cleared by the read.
    settings().getValue("SelectedBrand").setString("Gone");
    EXPECT_EQ(kx.getSelectedBrand(), "");
    EXPECT_EQ(storedText("SelectedBrand"), "");

    EXPECT_EQ(kx.getBrandBitmap("Nikon").GetWidth(), bitmapOf("nikon!"));
    EXPECT_FALSE(kx.getBrandBitmap("Canon").IsOk());  // known, no bitmap
    EXPECT_FALSE(kx.getBrandBitmap("Gone").IsOk());   // bitmap, no brand
}

// A medium remembered from an earlier run may hold the folders the file
// chooser writes: until the devices are listed no chooser opens (a path is
// typed); then only where the medium really holds them.
TEST_F(KXBaseControllerSettingsTest, TheChooserWaitsUntilTheRememberedMediumIsKnown) {
    TestController& kx = make();
    EXPECT_FALSE(kx.isChooserStoreOnSearchedMedium()) << "no medium remembered";
    // The order of the steps matters. Without a remembered medium the answer is no, with one it is
    // yes as long as nothing is listed, and `rescanDevices()` settles it.
    kx.setSelectedDevice("/nowhere/remembered-card.img");
    EXPECT_TRUE(kx.isChooserStoreOnSearchedMedium()) << "before the devices are listed";
    kx.rescanDevices();
    EXPECT_FALSE(kx.isChooserStoreOnSearchedMedium()) << "listed: the card is not there, nor are the folders on it";
}

TEST_F(KXBaseControllerSettingsTest, SaveDirectoryEqualToTheDefaultIsStoredEmptyAndFollowsTheLanguage) {
    writeGerman();
    TestController& kx = make();
    const std::string documents = Platform::userDocumentsFolder();
    // Stops the test early if the documents folder is not the one inside the test's own home,
    // since the paths below are built on it.
    ASSERT_EQ(documents, environment.home() + "/Documents");
    EXPECT_EQ(kx.getDefaultSaveDirectory(), documents + "/Recovered Files");

    // Choosing the default stores an empty text rather than the path. The read then works the
    // default out anew, which is why the language switch below moves the folder from "Recovered
    // Files" to "Gerettet".
    kx.setSaveDirectory(documents + "/Recovered Files");
    EXPECT_EQ(storedText("SaveDir"), "");
    EXPECT_EQ(kx.getSaveDirectory(), documents + "/Recovered Files");
    kx.setLanguage("de");
    EXPECT_EQ(kx.getSaveDirectory(), documents + "/Gerettet");

    kx.setSaveDirectory("/data/finds");
    EXPECT_EQ(storedText("SaveDir"), "/data/finds");
    EXPECT_EQ(kx.getSaveDirectory(), "/data/finds");
    // Both calls of `setSaveDirectory` count, the one that stored an empty text too. The language
    // switch adds nothing, although it moved the folder.
    EXPECT_EQ(kx.saveDirectoryChanged, 2);

    // A customer name puts the save folder below the default one.
    kx.customerName = u"Müller";
    // The stored "/data/finds" is passed over while a customer name is set; the folder is built
    // from the default one.
    EXPECT_EQ(kx.getSaveDirectory(), documents + "/Gerettet/Müller");
    // A folder chosen instead (the forced one refused) is used for that
    // customer only.
    kx.setSaveDirectory("/data/for-mueller");
    EXPECT_EQ(kx.getSaveDirectory(), "/data/for-mueller");
    // `rfind` with position 0 tests for a prefix, so what follows the save folder is left open.
    EXPECT_EQ(kx.getScanDirectory().rfind("/data/for-mueller/", 0), 0u);
    // The chosen folder is tied to the name it was chosen under: Meier gets his own default, and
    // returning to Müller brings the choice back.
    kx.customerName = u"Meier";
    EXPECT_EQ(kx.getSaveDirectory(), documents + "/Gerettet/Meier");
    kx.customerName = u"Müller";
    EXPECT_EQ(kx.getSaveDirectory(), "/data/for-mueller");
    kx.customerName.clear();
    // Without a customer the stored folder applies again, and the choice made for Müller has
    // replaced "/data/finds" there.
    EXPECT_EQ(kx.getSaveDirectory(), "/data/for-mueller");

    // The scan folder joins the save folder and the scan name.
    kx.setSaveDirectory("/data//finds/");
    // The doubled slash is reduced to one. The scan name is empty here, so nothing follows the
    // final slash.
    EXPECT_EQ(kx.getScanDirectory(), "/data/finds/");
}

TEST_F(KXBaseControllerSettingsTest, WithoutADocumentsFolderTheHomeFolderHoldsRecovered) {
    TestController& kx = make();
    // A file where the documents folder should be.
    std::filesystem::remove_all(environment.home() + "/Documents");
    // The change is made after `make()`, so the test also needs the default to be worked out at
    // the call and not kept from the start.
    environment.folder().write("home/Documents", "not a folder");
    EXPECT_EQ(kx.getDefaultSaveDirectory(), environment.home() + "/Recovered");
}

TEST_F(KXBaseControllerSettingsTest, CategoriesAreBitsOfOneInteger) {
    TestController& kx = make();
    EXPECT_FALSE(kx.hasEnabledCategory());
    kx.setCategoryEnabled(DataTypeCategory::Other, true);
    EXPECT_EQ(settings().getValue("EnabledDataTypeCategories").getType(), ConfigValue::Integer);
    // Category n is bit n: Other is 3, so 1 << 3 = 8.
    EXPECT_EQ(settings().getValue("EnabledDataTypeCategories").getInt(), 8);
    EXPECT_TRUE(kx.isCategoryEnabled(3));
    EXPECT_FALSE(kx.isCategoryEnabled(0));
    EXPECT_TRUE(kx.hasEnabledCategory());
    kx.setCategoryEnabled(32, true);  // taken modulo 32: Image
    // 32 modulo 32 is 0, so bit 0 joins the 8 already there: 8 + 1 = 9.
    EXPECT_EQ(settings().getValue("EnabledDataTypeCategories").getInt(), 9);
    kx.setCategoryEnabled(3, false);
    kx.setCategoryEnabled(0, false);
    EXPECT_EQ(settings().getValue("EnabledDataTypeCategories").getInt(), 0);
    EXPECT_FALSE(kx.hasEnabledCategory());
    // Two categories switched on and two off, each call announced once.
    EXPECT_EQ(kx.categoriesChanged, 4);
}

TEST_F(KXBaseControllerSettingsTest, SelectedDeviceChangesOnlyOnANewName) {
    TestController& kx = make();
    kx.setSelectedDevice("/dev/sdz");
    EXPECT_EQ(storedText("SelectedDevice"), "/dev/sdz");
    EXPECT_EQ(kx.getSelectedDevice(), "/dev/sdz");
    // Setting the name already selected is not announced, so the counter stays at 1.
    kx.setSelectedDevice("/dev/sdz");
    EXPECT_EQ(kx.deviceChanged, 1);
}

TEST_F(KXBaseControllerSettingsTest, LanguageIsStoredOnlyWhenItCanBeSelected) {
    writeGerman();
    TestController& kx = make();
    // Created after `make()`, so anything announced during the start is not counted.
    TranslationCounter counter;
    kx.setLanguage("de");
    EXPECT_EQ(kx.getTranslationManager()->getCurrentLanguageID(), "de");
    EXPECT_EQ(storedText("Language"), "de");
    EXPECT_EQ(counter.changes, 1);

    kx.setLanguage("de");
    EXPECT_EQ(counter.changes, 1);

    // Unknown: the current language stays selected and nothing is stored.
    kx.setLanguage("xx");
    EXPECT_EQ(kx.getTranslationManager()->getCurrentLanguageID(), "de");
    EXPECT_EQ(storedText("Language"), "de");
    EXPECT_EQ(counter.changes, 1);
    // The German texts are still in use as well, so the refused switch did not leave the
    // translation half changed.
    EXPECT_EQ(kx.getDefaultSaveDirectory(), environment.home() + "/Documents/Gerettet");
}

TEST_F(KXBaseControllerSettingsTest, StoredLanguageIsSelectedAtStart) {
    writeGerman();
    writeFiles();
    // Construction and start are kept apart here because the language has to be in the settings
    // before `start()` reads them.
    controller = std::make_unique<TestController>("Test.OEM", base() + "/");
    settings().getValue("Language").setString("de");
    controller->start();
    EXPECT_EQ(controller->getTranslationManager()->getCurrentLanguageID(), "de");
}

TEST_F(KXBaseControllerSettingsTest, TextValuedThumbnailWidthReachesTheModelAsMinusOne) {
    // A text where a number is expected reads as -1 and does not stop the start. The height next
    // to it keeps its own value.
    setOEM("UI/Config/Thumbnails/ImageWidth", Variant("wide"));
    TestController& kx = make();
    ASSERT_NE(kx.getScanResult(), nullptr);
    EXPECT_EQ(kx.getScanResult()->getThumbnailSize().GetWidth(), -1);
    EXPECT_EQ(kx.getScanResult()->getThumbnailSize().GetHeight(), 72);
}

TEST_F(KXBaseControllerSettingsTest, MissingRequiredOEMValuesStopTheStart) {
    for (const char* path : {"Settings/PreviewCacheMB", "Settings/PretendSaveErrors", "Settings/PretendScratchErrors"}) {
        SCOPED_TRACE(path);
        // The test framework sets a fixture up once per test, so each round takes the environment
        // down and builds it again. The last one is left to the framework's own teardown.
        BaseControllerFixture::TearDown();
        BaseControllerFixture::SetUp();
        // Kept so that it can be put back at the end of the round; otherwise later rounds would
        // lack several values and no longer show which one stopped the start.
        const Variant kept = definition.getRoot().getValue(path).getVariant();
        removeOEM(path);
        writeFiles();
        controller = std::make_unique<TestController>("Test.OEM", base() + "/");
        EXPECT_THROW(controller->start(), OEM::OEMError);
        setOEM(path, kept);
    }
}

TEST_F(KXBaseControllerSettingsTest, ExcludedTypesAndCategoriesNarrowTheFilter) {
    // Comma, blank and semicolon all separate names. The unknown name is logged and skipped, and
    // the names before it still count.
    setOEM("Settings/ExcludedFileTypes", Variant("BMP, GIF;Nonsense"));
    writeFiles();
    controller = std::make_unique<TestController>("Test.OEM", base() + "/");
    // 0xF ticks all four categories. It is set before `start()`, which applies the filter itself,
    // so the first checks need no call of `applyFileTypeFilter()`.
    settings().getValue("EnabledDataTypeCategories").setInt(0xF);
    TestController& kx = *controller;
    kx.start();
    EXPECT_EQ(kx.getExcludedFileTypes(), (std::set<uint32_t>{ftBMP, ftGIF}));
    EXPECT_TRUE(logged(kx, "Filetype Nonsense in exclusion list, but filetype doesn't exist"));
    EXPECT_FALSE(enabled(ftBMP));
    EXPECT_FALSE(enabled(ftGIF));
    EXPECT_TRUE(enabled(ftExifJPEG));
    EXPECT_TRUE(enabled(ftAVI));
    EXPECT_TRUE(enabled(ftMP3));

    // Images off: every image type goes, whatever the exclusions say.
    kx.setCategoryEnabled(DataTypeCategory::Image, false);
    kx.applyFileTypeFilter();
    EXPECT_FALSE(enabled(ftExifJPEG));
    EXPECT_FALSE(enabled(ftCR2));
    EXPECT_TRUE(enabled(ftAVI));

    // A brand narrows the photos to its types, less the excluded ones; the
    // videos it lists none of and the music stay as ticked.
    kx.setCategoryEnabled(DataTypeCategory::Image, true);
    // Canon lists CR2 and CRW, so Exif JPEG goes although images are ticked again.
    kx.setSelectedBrand("Canon");
    kx.applyFileTypeFilter();
    EXPECT_TRUE(enabled(ftCR2));
    EXPECT_TRUE(enabled(ftCRW));
    EXPECT_FALSE(enabled(ftExifJPEG));
    EXPECT_FALSE(enabled(ftBMP));
    EXPECT_TRUE(enabled(ftAVI));
    EXPECT_TRUE(enabled(ftMP3));

    // The brand gone from the selection: back to everything not excluded.
    kx.setSelectedBrand("");
    kx.applyFileTypeFilter();
    EXPECT_TRUE(enabled(ftExifJPEG));
    EXPECT_FALSE(enabled(ftBMP));
}

// A brand answers "which camera took the photos": it narrows the photos and
// leaves every other ticked kind, videos too, even where it lists a video
// type (cameras record movies in the common containers).
TEST_F(KXBaseControllerSettingsTest, ABrandNarrowsOnlyThePhotosItWrites) {
    setOEM("Settings/Brands/3 Camcorder", Variant("CR2;AVI"));
    TestController& kx = make();
    // Each row gives a brand, the ticked categories as bits, and types expected on and off. In the
    // first row 1 << 2 = 4 ticks music alone: the brand does not bring its CR2 back while images
    // are unticked. In the fourth, 2 + 8 = 10 keeps AVI through the video tick and drops CR2.
    const struct {
        const char* brand;
        int categories;
        std::vector<uint32_t> on;
        std::vector<uint32_t> off;
    } cases[] = {
        {"Canon", 1 << DataTypeCategory::Audio, {ftMP3, ftWAV}, {ftCR2, ftExifJPEG, ftAVI}},
        {"Canon", 0xF, {ftCR2, ftCRW, ftAVI, ftMP4, ftMOV, ftMPEG1, ftMP3, ftPDF}, {ftExifJPEG, ftPNG}},
        {"Camcorder", 0xF, {ftCR2, ftAVI, ftMP4, ftMOV, ftMP3, ftPDF}, {ftCRW, ftExifJPEG}},
        {"Camcorder", 1 << DataTypeCategory::Video | 1 << DataTypeCategory::Other, {ftAVI, ftMP4, ftPDF}, {ftCR2, ftMP3}},
        {"", 0xF, {ftCR2, ftExifJPEG, ftAVI, ftMP4, ftMP3, ftPDF}, {}},
    };
    for (const auto& c : cases) {
        // The rows share one controller, so each sets both categories and brand before filtering
        // and inherits nothing from the row before.
        settings().getValue("EnabledDataTypeCategories").setInt(c.categories);
        kx.setSelectedBrand(c.brand);
        kx.applyFileTypeFilter();
        for (uint32_t type : c.on) EXPECT_TRUE(enabled(type)) << c.brand << " " << FileInf::getFileTypeName(type);
        for (uint32_t type : c.off) EXPECT_FALSE(enabled(type)) << c.brand << " " << FileInf::getFileTypeName(type);
    }
}

TEST_F(KXBaseControllerSettingsTest, FileTypeListIsOrderedByCategoryAndName) {
    TestController& kx = make();
    const std::vector<uint32_t>& list = kx.getFileTypeList();
    // Together with the strict order checked below, which rules out duplicates, the equal count
    // means that no type is missing.
    ASSERT_EQ(list.size(), kx.getEngine()->getFileTypeCount());
    for (size_t i = 1; i < list.size(); ++i) {
        // The key is compared as text, so category numbers sort properly as long as they have the
        // same number of digits.
        const std::string before = std::to_string(KX::getFileTypeCategory(list[i - 1])) + " " +
                                   FileInf::getFileTypeName(list[i - 1]);
        const std::string after =
            std::to_string(KX::getFileTypeCategory(list[i])) + " " + FileInf::getFileTypeName(list[i]);
        EXPECT_LT(before, after);
    }
}

}  // namespace
