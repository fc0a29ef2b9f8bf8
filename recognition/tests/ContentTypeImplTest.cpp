/*
 * Checks how ContentTypeImpl answers from a ContentTypeRecord, first on a hand-made record with
 * properties, then on the shipped types reached through ContentAnalyzerImpl. Properties can be
 * read and overwritten by name but not added, and failing reads must leave the caller's buffer as
 * it was.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "recognition/ContentAnalyzerImpl.h"
#include "recognition/ContentTypeImpl.h"
#include "recognition/ContentTypeRecord.h"
#include "recognition/ContentTypeTable.h"

using namespace ContentRecognition;

namespace {
// The null-named entry sits mid-list to show that it is passed over without ending the list:
// greeting, after it, is still found.
const ContentTypeRecord withProperties{
    "Props", 100, 0, 0, {sig(0, "P")}, 0, 0, 10, 20, {1, 2, 3},
    {{"mode", "first"}, {nullptr, "skipped"}, {"greeting", "hello"}, {"mode", "last"}}};
}

TEST(ContentTypeImpl, ReadsItsRecord) {
    ContentTypeImpl type(withProperties, nullptr);
    EXPECT_STREQ(type.getName(), "Props");
    EXPECT_EQ(type.getFileTypeCount(), 3u);
    EXPECT_EQ(type.getFileType(2), 3u);
    EXPECT_EQ(type.getFileType(3), 0u);  // index equal to the count
    EXPECT_EQ(type.getMinSize(), 10u);
    EXPECT_EQ(type.getMaxSize(), 20u);
    EXPECT_EQ(type.getPriority(), 100u);
    EXPECT_TRUE(type.isEnabled());
}

TEST(ContentTypeImpl, PropertiesKeepTheLastValueOfANameAndNeverGrow) {
    ContentTypeImpl type(withProperties, nullptr);
    char buffer[8];
    // Non-zero filler, so the terminator that the string comparison needs must come from
    // getProperty.
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_TRUE(type.getProperty("mode", buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "last");
    EXPECT_FALSE(type.hasProperty("skipped"));

    // Cut to the buffer, always terminated.
    EXPECT_TRUE(type.getProperty("greeting", buffer, 3));
    // Of 3 bytes one goes to the terminator, leaving two of the five characters; a cut value still
    // returns true.
    EXPECT_STREQ(buffer, "he");

    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_FALSE(type.getProperty("absent", buffer, sizeof buffer));
    EXPECT_FALSE(type.getProperty("mode", buffer, 0));  // no room: nothing written
    EXPECT_EQ(buffer[0], 'x');

    EXPECT_TRUE(type.setProperty("mode", "new"));
    EXPECT_TRUE(type.getProperty("mode", buffer, sizeof buffer));
    EXPECT_STREQ(buffer, "new");
    // Setting an unknown name fails and does not create it.
    EXPECT_FALSE(type.setProperty("absent", "value"));
    EXPECT_FALSE(type.hasProperty("absent"));
}

TEST(ContentTypeImpl, ShippedTypesHaveNoProperties) {
    ContentAnalyzerImpl analyzer;
    char buffer[4] = {'x', 'x', 'x', 'x'};
    for (uint32_t i = 0; i < analyzer.getContentTypeCount(); ++i) {
        ContentType* type = analyzer.getContentType(i);
        EXPECT_FALSE(type->hasProperty("mode"));
        EXPECT_FALSE(type->getProperty("mode", buffer, sizeof buffer));
        EXPECT_FALSE(type->setProperty("mode", "x"));
    }
    EXPECT_EQ(buffer[0], 'x');
    // Valid indexes end at 176; the index equal to the count gives null, not an exception.
    EXPECT_EQ(analyzer.getContentType(177), nullptr);
    // A shared display name finds the first type in register order.
    EXPECT_EQ(analyzer.findContentType("Lotus 1-2-3 File"), analyzer.getContentType(54));
    EXPECT_EQ(analyzer.findContentType("Aldus Freehand File"), analyzer.getContentType(91));
    EXPECT_EQ(analyzer.findContentType("No Such Type"), nullptr);
}
