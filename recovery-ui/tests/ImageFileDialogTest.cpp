// Which files the image-file dialogs' filter offers.
#include <gtest/gtest.h>

#include <wx/arrstr.h>
#include <wx/filedlg.h>
#include <wx/filefn.h>

#include "recovery-ui/DeviceChoice.h"

namespace {

// Parses the wildcard as wxWidgets itself does, then tries sample names against the first filter's
// patterns, so the test holds however those patterns spell upper and lower case.
TEST(ImageFileDialogTest, FilterOffersRawImagesInAnyCaseAndAllFiles) {
    const wxString wildcard = wxString::FromUTF8(KXUI::imageFileWildcard("Image files", "All files"));
    wxArrayString descriptions, filters;
    // Stops the test here on any other count, as the lines below index both entries.
    ASSERT_EQ(wxParseCommonDialogsFilter(wildcard, descriptions, filters), 2);
    EXPECT_EQ(descriptions[0], "Image files (*.img;*.dd;*.raw;*.bin;*.iso;*.vfat)");
    EXPECT_EQ(descriptions[1], "All files (*)");
    EXPECT_EQ(filters[1], "*");
    wxArrayString patterns = wxSplit(filters[0], ';');
    // One matching pattern is enough; wxMatchWild compares letters case-sensitively, so CARD.IMG
    // needs more than *.img.
    const auto offered = [&](const wxString& name) {
        for (const wxString& pattern : patterns)
            if (wxMatchWild(pattern, name)) return true;
        return false;
    };
    for (const char* name : {"card.img", "CARD.IMG", "disk.dd", "DISK.DD", "sd.raw", "SD.RAW", "x.bin", "X.BIN",
                             "cd.iso", "CD.ISO", "fs.vfat", "FS.VFAT", "Card.Img"})
        EXPECT_TRUE(offered(name)) << name;
    // The whole name must match: card.img.txt ends wrongly, and img has no dot.
    for (const char* name : {"photo.jpg", "img", "card.img.txt"}) EXPECT_FALSE(offered(name)) << name;
}

}  // namespace
