/*
 * Checks how a brand is read from a named text value and applied to the engine. The value's name
 * gives the brand name, less a leading sort number; its text is a list of patterns split at ";"
 * that picks from the file types passed in. The first tests look at the parsed result alone. The
 * last one lets a definition switch types in an engine over a fake device manager and compares the
 * whole type list afterwards.
 */
#include "recovery-app/BrandDefinition.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/Kestrix.h"
#include "enginetesting/FakeDeviceManager.h"
#include "fileinf/FileTypes.h"
#include "framework/Group.h"
#include "testsupport/LogCapture.h"

namespace {

const std::vector<uint32_t> kTypes = {ftExifJPEG, ftJFIFJPEG, ftGenericJPEG, ftPNG, ftCR2, ftTIFF};

// The group is gone when this returns, so the definition has to hold its own copies of the name
// and the types.
BrandDefinition brand(const std::string& name, const std::string& patterns,
                      const std::vector<uint32_t>& types = kTypes) {
    Group brands("Brands");
    return BrandDefinition(*brands.addValue(name, Variant(patterns)), types);
}

TEST(BrandDefinitionTest, SortNumberIsCutFromTheName) {
    struct Case {
        const char* valueName;
        const char* name;
    };
    // The number must be followed by a space: "12   Name  " loses the number and the blanks on
    // both sides, while "7a" is no number and stays. A sign may lead digits, as in "-3 Minus", but
    // a lone "+" is part of the name.
    const Case cases[] = {
        {"07 Nikon", "Nikon"},          {"Nikon", "Nikon"},
        {"7a Nikon", "7a Nikon"},       {" Nikon", "Nikon"},  // empty number
        {"12   Name  ", "Name"},         {"-3 Minus", "Minus"},
        {"Red Bird", "Red Bird"},       {"7\tTabbed", "7\tTabbed"},  // a tab is no separator
        {"+ Plus", "+ Plus"},
    };
    for (const Case& c : cases) {
        const BrandDefinition definition = brand(c.valueName, "");
        EXPECT_EQ(c.name, definition.getName()) << c.valueName;
        EXPECT_EQ(c.valueName, definition.getValueName());
    }
}

TEST(BrandDefinitionTest, PatternsSelectTypesInListOrder) {
    struct Case {
        const char* patterns;
        std::vector<uint32_t> types;
    };
    // Pieces are trimmed and searched for inside the type names, so "jpeg" finds three types. An
    // empty piece matches any name: "cr2;" and "png;;cr2" therefore select all six, whereas a text
    // of blanks alone selects none.
    const Case cases[] = {
        {"jpeg", {ftExifJPEG, ftJFIFJPEG, ftGenericJPEG}},
        {"^ExifJPEG$", {ftExifJPEG}},
        {"^exifjpeg$", {ftExifJPEG}},                            // caseless
        {" CR2 ; png,tif", {ftPNG, ftCR2, ftTIFF}},              // list order, not pattern order
        {"cr2;", {ftExifJPEG, ftJFIFJPEG, ftGenericJPEG, ftPNG, ftCR2, ftTIFF}},  // trailing ";"
        {"png;;cr2", {ftExifJPEG, ftJFIFJPEG, ftGenericJPEG, ftPNG, ftCR2, ftTIFF}},
        {"  ", {}},
        {"gif", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(c.types, brand("Brand", c.patterns).getFileTypes()) << c.patterns;

    // Not a text value: no patterns at all.
    Group brands("Brands");
    EXPECT_TRUE(BrandDefinition(*brands.addValue("Odd", Variant(int32_t{1})), kTypes).getFileTypes().empty());
}

TEST(BrandDefinitionTest, InvalidPieceIsLoggedAndDropped) {
    LogCapture log;
    const BrandDefinition definition = brand("05 Canon", "cr2;(unclosed;png");
    // The pieces on both sides of the bad one still count, and PNG leads because kTypes lists it
    // before CR2.
    EXPECT_EQ((std::vector<uint32_t>{ftPNG, ftCR2}), definition.getFileTypes());
    // The message carries the full value name with its sort number, not the name cut to "Canon".
    EXPECT_EQ(1u, log.count(Log::llError, "05 Canon file type pattern '(unclosed' is not a valid regular expression"));
}

TEST(BrandDefinitionTest, EnablingLeavesExcludedAndForeignTypesAlone) {
    EngineTesting::FakeDeviceManager manager;
    std::unique_ptr<KX::Kestrix> engine = KX::Kestrix::create(manager);
    std::vector<uint32_t> listed;
    for (uint32_t i = 0; i < engine->getFileTypeCount(); ++i) listed.push_back(engine->getFileTypeAt(i));
    for (uint32_t type : {ftExifJPEG, ftJFIFJPEG, ftPNG})
        ASSERT_NE(std::find(listed.begin(), listed.end(), type), listed.end()) << type;
    // With all types off at the start, a type found on later was switched on by the definition or
    // by the test itself.
    for (uint32_t type : listed) ASSERT_EQ(resOK, engine->enableFileType(type, false));

    const BrandDefinition definition = brand("Brand", "jfif;exif", listed);
    ASSERT_EQ((std::vector<uint32_t>{ftExifJPEG, ftJFIFJPEG}), definition.getFileTypes());
    definition.enableFileTypes(*engine, {ftJFIFJPEG});
    // The patterns select Exif and JFIF; JFIF is excluded, so Exif alone goes on.
    for (uint32_t type : listed) EXPECT_EQ(type == ftExifJPEG, engine->isFileTypeEnabled(type)) << type;

    // Excluded types are switched off even when they were on.
    ASSERT_EQ(resOK, engine->enableFileType(ftJFIFJPEG, true));
    ASSERT_EQ(resOK, engine->enableFileType(ftPNG, true));
    definition.enableFileTypes(*engine, {ftJFIFJPEG});
    EXPECT_FALSE(engine->isFileTypeEnabled(ftJFIFJPEG));
    EXPECT_TRUE(engine->isFileTypeEnabled(ftPNG));

    // A brand without types changes nothing.
    ASSERT_EQ(resOK, engine->enableFileType(ftPNG, false));
    // PNG was just switched off again, so the expected state is once more Exif alone, and a brand
    // that touched anything would show in the loop.
    brand("Empty", "nothing-like-this", listed).enableFileTypes(*engine, {});
    for (uint32_t type : listed) EXPECT_EQ(type == ftExifJPEG, engine->isFileTypeEnabled(type)) << type;
}

}  // namespace
