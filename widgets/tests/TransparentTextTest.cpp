/*
 * Tests a text control that draws on a transparent ground, looking at its repaint counter, its
 * size and the pixels it leaves on a white bitmap. The drawing helpers call drawText() on a memory
 * DC and then search the image for dark pixels, so position and colour are measured from the ink
 * and not from the control's settings. Fonts differ between systems, so the checks use ranges and
 * comparisons between two measurements where exact pixel values would not hold.
 */
#include "widgets/TransparentText.h"

#include <gtest/gtest.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/stattext.h>

#include "testsupport/GuiSession.h"

namespace {

using WXUtils::TransparentText;

// Provides a white panel in a shown frame as parent. The tests allocate their texts with new and
// leave them to the panel, which deletes them with the frame.
class TransparentTextTest : public ::testing::Test {
protected:
    void SetUp() override {
        KX_REQUIRE_GUI();
        frame = new wxFrame(nullptr, wxID_ANY, "texts", wxDefaultPosition, wxSize(400, 300));
        panel = new wxPanel(frame);
        panel->SetBackgroundColour(*wxWHITE);
        frame->Show();
    }
    void TearDown() override {
        if (frame != nullptr) frame->Destroy();
        GuiSession::pump();
    }
    // Rows holding dark pixels when the text is drawn into a w x h surface.
    static std::pair<int, int> inkRows(TransparentText& text, int w, int h) {
        wxBitmap out = GuiSession::solidBitmap(w, h, *wxWHITE);
        wxMemoryDC dc(out);
        text.drawText(dc, wxRect(0, 0, w, h));
        // The bitmap has to be released from the DC before its pixels are read.
        dc.SelectObject(wxNullBitmap);
        const wxImage image = out.ConvertToImage();
        int first = -1;
        int last = -1;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (image.GetRed(x, y) < 100) {
                    // first is set once, at the topmost dark row, while last moves on with each
                    // further one; both remain -1 if nothing dark was drawn.
                    if (first < 0) first = y;
                    last = y;
                }
        return {first, last};
    }
    static int firstInkColumn(TransparentText& text, int w, int h) {
        wxBitmap out = GuiSession::solidBitmap(w, h, *wxWHITE);
        wxMemoryDC dc(out);
        text.drawText(dc, wxRect(0, 0, w, h));
        dc.SelectObject(wxNullBitmap);
        const wxImage image = out.ConvertToImage();
        // The outer loop runs over columns, so the first dark pixel met is the leftmost one,
        // whatever its row.
        for (int x = 0; x < w; ++x)
            for (int y = 0; y < h; ++y)
                if (image.GetRed(x, y) < 100) return x;
        return -1;
    }

    wxFrame* frame = nullptr;
    wxPanel* panel = nullptr;
};

TEST_F(TransparentTextTest, SameLabelOrFontChangesNothing) {
    auto* text = new TransparentText(panel, "Hello");
    // Counted from here, because only changes after construction matter.
    const int repaints = text->getRepaintCount();
    text->SetLabel("Hello");
    text->SetFont(text->GetFont());
    // Centring is already on, so this call and the one after it must not cause a repaint.
    text->setCenterVertical(true);
    text->enableWrapping();
    EXPECT_EQ(repaints, text->getRepaintCount());
    text->SetLabel("Hello!");
    EXPECT_EQ(repaints + 1, text->getRepaintCount());
    EXPECT_EQ("Hello!", text->GetLabel());
}

TEST_F(TransparentTextTest, SizesItselfUnlessToldNotTo) {
    auto* text = new TransparentText(panel, "");
    EXPECT_EQ(wxSize(0, 0), text->GetBestSize());
    text->SetLabel("One\nTwo two");
    // SetLabel() alone has resized the control; nothing here lays it out or asks for its best
    // size.
    const wxSize two = text->GetSize();
    text->SetLabel("One");
    EXPECT_EQ(two.y / 2, text->GetSize().y) << "one line is half as tall as two";
    EXPECT_LT(text->GetSize().x, two.x);

    auto* fixed = new TransparentText(panel, "x", wxSize(50, 30), wxST_NO_AUTORESIZE);
    fixed->SetLabel("a much longer label than before");
    // Neither a longer label nor a larger font may change the size when wxST_NO_AUTORESIZE is set.
    fixed->SetFont(wxFont(wxFontInfo(16)));
    EXPECT_EQ(wxSize(50, 30), fixed->GetSize());
}

TEST_F(TransparentTextTest, MeasureTextWrapsAtTheWidth) {
    auto* text = new TransparentText(panel, "alpha beta gamma delta epsilon zeta eta theta");
    const int oneLine = text->GetBestSize().y;
    // Wraps the label, then takes the given width exactly and stores the result as the minimum
    // size too.
    text->measureText(80);
    EXPECT_EQ(80, text->GetSize().x);
    EXPECT_EQ(text->GetSize(), text->GetMinSize());
    EXPECT_GE(text->GetSize().y, 3 * oneLine);
    // With false the width becomes a limit only, and the control may be narrower than 80.
    text->measureText(80, false);
    EXPECT_LE(text->GetSize().x, 80);
}

TEST_F(TransparentTextTest, AlignsAndCentresLines) {
    auto* left = new TransparentText(panel, "Ab", wxSize(200, 60), wxST_NO_AUTORESIZE);
    auto* centre = new TransparentText(panel, "Ab", wxSize(200, 60), wxST_NO_AUTORESIZE | wxALIGN_CENTRE_HORIZONTAL);
    auto* right = new TransparentText(panel, "Ab", wxSize(200, 60), wxST_NO_AUTORESIZE | wxALIGN_RIGHT);
    for (TransparentText* t : {left, centre, right}) t->SetForegroundColour(*wxBLACK);
    EXPECT_LT(firstInkColumn(*left, 200, 60), 5);
    const int middle = firstInkColumn(*centre, 200, 60);
    // Centred text of width w starts at (200 - w) / 2, so a start between 81 and 99 fits a width
    // of about 2 to 38 pixels. Right-aligned, the start is 200 - w, and more than 170 asks for a
    // width below 30.
    EXPECT_GT(middle, 80);
    EXPECT_LT(middle, 100);
    EXPECT_GT(firstInkColumn(*right, 200, 60), 170);

    // Centred vertically by default; at the top when switched off.
    const auto [top, bottom] = inkRows(*left, 200, 60);
    EXPECT_NEAR(30, (top + bottom) / 2, 4);
    left->setCenterVertical(false);
    EXPECT_LT(inkRows(*left, 200, 60).first, 6);
    // Taller than the window: starts above it.
    left->SetLabel("1\n2\n3\n4\n5\n6\n7\n8");
    left->setCenterVertical(true);
    // Eight lines need more than 60 pixels, so centring puts the first line above the surface and
    // its upper part is cut off; ink then reaches row 0.
    EXPECT_EQ(0, inkRows(*left, 200, 60).first);
}

// A disabled caption is drawn lighter than an enabled one, as its button is.
TEST_F(TransparentTextTest, DisabledTextIsLighter) {
    auto* text = new TransparentText(panel, "Previous", wxSize(120, 30), wxST_NO_AUTORESIZE);
    text->SetForegroundColour(wxColour(0x2A, 0x6F, 0x97));
    // Finds the lowest green value drawn. Antialiased edges are mixed with white and so lighter,
    // which leaves the core of the strokes to decide the result.
    const auto darkest = [&] {
        wxBitmap out = GuiSession::solidBitmap(120, 30, *wxWHITE);
        wxMemoryDC dc(out);
        text->drawText(dc, wxRect(0, 0, 120, 30));
        dc.SelectObject(wxNullBitmap);
        const wxImage image = out.ConvertToImage();
        int least = 255;
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 120; ++x) least = std::min(least, int(image.GetGreen(x, y)));
        return least;
    };
    const int enabled = darkest();
    const int repaints = text->getRepaintCount();
    text->Enable(false);
    // Disabling has to request the repaint itself, as nothing else here would show the lighter
    // colour.
    EXPECT_EQ(repaints + 1, text->getRepaintCount());
    const int disabled = darkest();
    // The text colour has green 0x6F, so the enabled text may be only slightly lighter than that;
    // the disabled one must be at least 0xA5.
    EXPECT_LE(enabled, 0x75);
    EXPECT_GE(disabled, 0xA5);
    // Disabled with its parent, too.
    text->Enable(true);
    // The text's own flag stays enabled; the lighter colour has to come from the parent's state at
    // the time of drawing.
    panel->Enable(false);
    EXPECT_GE(darkest(), 0xA5);
    panel->Enable(true);
    EXPECT_EQ(darkest(), enabled);
}

}  // namespace
