// Where printing the report to a file goes: the proposed file, its URI, and
// the desktop's print settings that carry it to the print dialog and back.
#include <gtest/gtest.h>

#include <wx/cmndata.h>

#include "diagnosticsapp/PrintFile.h"
#include "diagnosticsapp/PrintOutputSetting.h"
#include "testsupport/GuiSession.h"
#include "testsupport/ScratchFolder.h"

TEST(PrintFileTest, ProposesTheFilePrintedToLastWhileItsFolderExists) {
    ScratchFolder scratch;
    const std::string kept = scratch / "reports/card.pdf";
    scratch.write("reports/old.txt", "x");
    const struct {
        const char* what;
        std::string last;
        std::string home;
        std::string expected;
    } cases[] = {
        {"nothing printed yet", "", "/home/user", "/home/user/report.pdf"},
        {"home ends with a slash", "", "/", "/report.pdf"},
        {"printed before", kept, "/home/user", kept},
        {"its folder is gone", scratch / "gone/card.pdf", "/home/user", "/home/user/report.pdf"},
        {"not a path", "card.pdf", "/home/user", "/home/user/report.pdf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(PrintFile::proposed(c.last, c.home), c.expected);
    }
}

TEST(PrintFileTest, FileURIsCarryEveryByteOfThePath) {
    const struct {
        std::string path;
        std::string uri;
    } cases[] = {
        {"/home/user/report.pdf", "file:///home/user/report.pdf"},
        {"/home/a b/50%#?.pdf", "file:///home/a%20b/50%25%23%3F.pdf"},
        {"/home/\xc3\xa9t\xc3\xa9/r.pdf", "file:///home/%C3%A9t%C3%A9/r.pdf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(PrintFile::toURI(c.path), c.uri);
        EXPECT_EQ(PrintFile::fromURI(c.uri), c.path);
    }
    EXPECT_EQ(PrintFile::fromURI("file://localhost/tmp/r%2fx.pdf"), "/tmp/r/x.pdf");
    for (const char* other : {"", "http://host/r.pdf", "file://host/r.pdf", "file:relative.pdf", "file:///r%2.pdf",
                              "file:///r%zz.pdf"})
        EXPECT_EQ(PrintFile::fromURI(other), "") << other;
}

// The proposal reaches the settings the print dialog starts from.
TEST(PrintFileTest, OutputURIGoesIntoThePrintSettings) {
    KX_REQUIRE_GUI();
    wxPrintData data;
    ASSERT_TRUE(setPrintOutputURI(data, "file:///home/user/report.pdf"));
    EXPECT_EQ(getPrintOutputURI(data), "file:///home/user/report.pdf");
    // A copy, as the printer makes one, shares them.
    const wxPrintData copy(data);
    EXPECT_EQ(getPrintOutputURI(copy), "file:///home/user/report.pdf");
    EXPECT_EQ(getPrintOutputURI(wxPrintData()), "");
}
