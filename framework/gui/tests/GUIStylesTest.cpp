/*
 * Checks how style groups in an OEM tree turn into colours, fonts and widget properties. Each test
 * builds its tree in memory under UI/Styles, obtains a GUIStyles from make(), and either calls a
 * getter or applies a named style to a real widget and reads the widget back. Optional values that
 * are absent leave the widget as it was, while missing required ones raise an OEMError. The
 * translations map stands beside the tree because it can force a font face over the one a style
 * names.
 */
#include "gui/GUIStyles.h"

#include <gtest/gtest.h>
#include <wx/bmpbuttn.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/grid.h>
#include <wx/panel.h>

#include <map>
#include <memory>
#include <vector>

#include "framework/Group.h"
#include "framework/OEMError.h"
#include "testsupport/GuiSession.h"
#include "testsupport/LogCapture.h"
#include "testsupport/SkinImages.h"
#include "widgets/GradientPanel.h"
#include "widgets/ScreenResolution.h"
#include "widgets/StateIndicator.h"

namespace {

using Application::GUIStyles;

Variant png(unsigned char r, unsigned char g, unsigned char b) {
    return pngVariant(6, 6, r, g, b);
}

// Adds a complete font description as a subgroup of the style. The group name is a parameter
// because grids read a second one, "HeaderFont", beside "Font".
void addFont(Group& style, const char* groupName, const char* face, int32_t size, bool bold) {
    Group* font = style.addGroup(groupName);
    font->addValue("Name", Variant(face));
    font->addValue("Size", Variant(size));
    font->addValue("Bold", Variant(bold));
    font->addValue("Italics", Variant(false));
    font->addValue("Underline", Variant(false));
}

// Owns the tree, the translations and one frame that serves as parent for the widgets under test.
// Those widgets are deleted together with the frame.
class GUIStylesTest : public ::testing::Test {
protected:
    void SetUp() override {
        KX_REQUIRE_GUI();
        // The resolution source is global state. It is pinned to 96x96 here and cleared again in
        // TearDown(), so that it does not leak into other tests.
        WXUtils::setScreenResolutionSource([] { return wxSize(96, 96); });
        styles = root.addGroup("UI")->addGroup("Styles");
        frame = new wxFrame(nullptr, wxID_ANY, "styles");
    }
    void TearDown() override {
        WXUtils::setScreenResolutionSource({});
        // The frame is still null when SetUp() ended before creating it, and TearDown() runs in
        // that case too.
        if (frame != nullptr) frame->Destroy();
        GuiSession::pump();
    }

    // Tests change the tree first and then call this, often anew for each application. The lookup
    // refers to this fixture's map, so the result must not outlive the fixture. It returns false
    // and leaves the text alone for an unknown id, which differs from finding an empty
    // translation.
    GUIStyles make() const {
        return GUIStyles(root, [this](const std::string& id, std::string& text) {
            auto found = translations.find(id);
            if (found == translations.end()) return false;
            text = found->second;
            return true;
        });
    }

    Group root{"OEM"};
    // Points into root, so a test that assigns a new root must fetch it again.
    Group* styles = nullptr;
    std::map<std::string, std::string> translations;
    wxFrame* frame = nullptr;
};

// For example, 0x7F102030 gives red 0x30, green 0x20 and blue 0x10, and its top byte does not
// become alpha. Any value that is not a 32-bit integer in this table, whether text or a 64-bit
// integer, reads as white.
TEST_F(GUIStylesTest, ColoursAreRedInTheLowByte) {
    struct Case {
        Variant value;
        wxColour expected;
    } cases[] = {
        {Variant(int32_t(0x000000FF)), wxColour(255, 0, 0)},
        {Variant(int32_t(0x0000FF00)), wxColour(0, 255, 0)},
        {Variant(int32_t(0x00FF0000)), wxColour(0, 0, 255)},
        {Variant(int32_t(0x7F102030)), wxColour(0x30, 0x20, 0x10)},  // top byte ignored
        {Variant("0x000000FF"), *wxWHITE},
        {Variant(int64_t(0xFF)), *wxWHITE},
    };
    for (const Case& c : cases) {
        Group style("S");
        const wxColour colour = GUIStyles::readColor(*style.addValue("C", c.value));
        EXPECT_EQ(colour, c.expected) << colour.GetAsString(wxC2S_HTML_SYNTAX).utf8_string();
        EXPECT_EQ(colour.Alpha(), 255);
    }
}

TEST_F(GUIStylesTest, ColourAndFontGetters) {
    Group* style = styles->addGroup("Title");
    // Lowest byte first: red 0x11, green 0x22, blue 0x33.
    style->addValue("BackgroundColor", Variant(int32_t(0x00332211)));
    // Text is not taken as a colour name; the getter answers white.
    style->addValue("TextColor", Variant("red"));
    addFont(*style, "Font", "DejaVu Sans", 15, true);
    const GUIStyles guiStyles = make();
    EXPECT_EQ(guiStyles.getBackgroundColor("Title"), wxColour(0x11, 0x22, 0x33));
    EXPECT_EQ(guiStyles.getTextColor("Title"), *wxWHITE);
    const wxFont font = guiStyles.getFont("Title");
    EXPECT_EQ(font.GetPointSize(), 15);
    EXPECT_EQ(font.GetWeight(), wxFONTWEIGHT_BOLD);

    LogCapture log;
    // A value of the wrong type gives white, but an absent value or an absent style throws.
    EXPECT_THROW(guiStyles.getBorderColor("Title"), OEM::OEMError);
    EXPECT_THROW(guiStyles.getBackgroundColor("Missing"), OEM::OEMError);
    wxPanel* panel = new wxPanel(frame);
    EXPECT_THROW(guiStyles.applyStyle(*panel, "Missing"), OEM::OEMError);
    // The log has to name the style, so that whoever maintains the OEM data can find the mistake.
    EXPECT_TRUE(log.contains("Missing"));
}

TEST_F(GUIStylesTest, StyleGivesFontColoursAndKeepsTheRest) {
    Group* style = styles->addGroup("Body");
    style->addValue("BackgroundColor", Variant(int32_t(0x00FF0000)));
    addFont(*style, "Font", "DejaVu Sans", 13, false);
    wxPanel* panel = new wxPanel(frame);
    const wxColour foreground(1, 2, 3);
    // An unusual colour that no default would match. The style has no TextColor, so it must still
    // be there afterwards.
    panel->SetForegroundColour(foreground);
    make().applyStyle(*panel, "Body");
    EXPECT_EQ(panel->GetBackgroundColour(), wxColour(0, 0, 255));
    EXPECT_EQ(panel->GetForegroundColour(), foreground);
    EXPECT_EQ(panel->GetFont().GetPointSize(), 13);
    EXPECT_EQ(panel->GetFont().GetFaceName(), "DejaVu Sans");
}

TEST_F(GUIStylesTest, FixedSizesConstrainOnlyTheirDirection) {
    Group* tall = styles->addGroup("Tall");
    tall->addValue("FixedHeight", Variant(int32_t(30)));
    Group* box = styles->addGroup("Box");
    box->addValue("FixedHeight", Variant(int32_t(22)));
    box->addValue("FixedWidth", Variant(int32_t(140)));

    wxPanel* panel = new wxPanel(frame, wxID_ANY, wxDefaultPosition, wxSize(77, 50));
    make().applyStyle(*panel, "Tall");
    EXPECT_EQ(panel->GetSize(), wxSize(77, 30));
    // -1 leaves a direction unconstrained, so the panel keeps its width of 77 and only the height
    // is pinned, by equal minimum and maximum.
    EXPECT_EQ(panel->GetMinSize(), wxSize(-1, 30));
    EXPECT_EQ(panel->GetMaxSize(), wxSize(-1, 30));

    // Applied on top of "Tall": the new height replaces the old limits instead of being held at
    // 30.
    make().applyStyle(*panel, "Box");
    EXPECT_EQ(panel->GetSize(), wxSize(140, 22));
    EXPECT_EQ(panel->GetMinSize(), wxSize(140, 22));
}

// Translations are asked before the style tree, and the Windows name before the plain one. An
// empty name or a face that is not installed moves on to the next candidate; when none is left,
// the style's own face stays. The test needs both DejaVu faces installed.
TEST_F(GUIStylesTest, ForcedFaceNameCandidatesInOrder) {
    const char* known = "DejaVu Sans Mono";
    const char* unknown = "No Such Face 4711";
    struct Case {
        const char* name;
        std::map<std::string, std::string> translations;
        std::vector<std::pair<const char*, const char*>> styleTexts;
        const char* expectedFace;
    } cases[] = {
        {"nothing forced", {}, {}, "DejaVu Sans"},
        {"translation Windows name", {{"ForcedFontNameWindows", known}}, {}, known},
        {"empty Windows name, plain name", {{"ForcedFontNameWindows", ""}, {"ForcedFontName", known}}, {}, known},
        {"unknown face skipped", {{"ForcedFontNameWindows", unknown}}, {{"ForcedFontName", known}}, known},
        {"style group name", {{"ForcedFontNameWindows", ""}, {"ForcedFontName", ""}}, {{"ForcedFontName", known}}, known},
        {"only unknown faces", {{"ForcedFontName", unknown}}, {{"ForcedFontNameWindows", unknown}}, "DejaVu Sans"},
    };
    for (const Case& c : cases) {
        root = Group("OEM");
        // Assigning root destroyed the old groups, so the pointer has to be fetched from the new
        // tree.
        styles = root.addGroup("UI")->addGroup("Styles");
        for (const auto& [name, text] : c.styleTexts) styles->addValue(name, Variant(text));
        addFont(*styles->addGroup("Body"), "Font", "DejaVu Sans", 11, false);
        styles->addGroup("Plain");
        translations = c.translations;
        EXPECT_EQ(make().getFont("Body").GetFaceName(), c.expectedFace) << c.name;

        // A style without a font still gets the forced face.
        wxPanel* panel = new wxPanel(frame);
        // Gives the panel the face that the cases without a usable forced name expect to find
        // unchanged.
        panel->SetFont(wxFont(wxFontInfo(11).FaceName("DejaVu Sans")));
        make().applyStyle(*panel, "Plain");
        EXPECT_EQ(panel->GetFont().GetFaceName(), c.expectedFace) << c.name;
    }
}

// Without "GradientStyle" the mode is 1, an integer is passed on as it is, and a value of another
// type gives -1 even if its text looks like a number.
TEST_F(GUIStylesTest, GradientPanelTakesColoursAndMode) {
    struct Case {
        const char* name;
        std::unique_ptr<Variant> gradientStyle;
        int expectedMode;
    };
    std::vector<Case> cases;
    cases.push_back({"absent", nullptr, 1});
    cases.push_back({"integer", std::make_unique<Variant>(int32_t(3)), 3});
    cases.push_back({"text", std::make_unique<Variant>("2"), -1});
    for (const Case& c : cases) {
        // A fresh tree for each case, so that neither "Footer" nor its gradient style remains from
        // the one before.
        root = Group("OEM");
        styles = root.addGroup("UI")->addGroup("Styles");
        Group* style = styles->addGroup("Footer");
        style->addValue("GradientStartColor", Variant(int32_t(0x000000FF)));
        style->addValue("GradientEndColor", Variant(int32_t(0x0000FF00)));
        if (c.gradientStyle) style->addValue("GradientStyle", *c.gradientStyle);
        auto* panel = new WXUtils::GradientPanel(frame, "footer");
        make().applyStyle(*panel, "Footer");
        EXPECT_EQ(panel->getStartColor(), wxColour(255, 0, 0)) << c.name;
        EXPECT_EQ(panel->getEndColor(), wxColour(0, 255, 0)) << c.name;
        EXPECT_EQ(panel->getMode(), c.expectedMode) << c.name;
    }

    // Both colours must exist.
    styles->addGroup("Broken")->addValue("GradientStartColor", Variant(int32_t(0)));
    // The incomplete style was added to the tree of the last case, which styles still points into.
    auto* panel = new WXUtils::GradientPanel(frame, "footer");
    LogCapture log;
    EXPECT_THROW(make().applyStyle(*panel, "Broken"), OEM::OEMError);
}

TEST_F(GUIStylesTest, StateIndicatorTakesBothImages) {
    Group* style = styles->addGroup("Led");
    style->addValue("OnImage", png(0, 255, 0));
    style->addValue("OffImage", png(255, 0, 0));
    auto* indicator = new WXUtils::StateIndicator();
    // The indicator is built in two steps, and only Create() gives it a window that can be styled.
    indicator->Create(frame, wxID_ANY, "Card");
    make().applyStyle(*indicator, "Led");
    ASSERT_TRUE(indicator->getOnBitmap().IsOk());
    ASSERT_TRUE(indicator->getOffBitmap().IsOk());
    // Pixels are packed with red in the high byte, the reverse of the style colours: the green
    // image reads 0x00FF00 and the red one 0xFF0000.
    EXPECT_EQ(GuiSession::pixel(indicator->getOnBitmap(), 1, 1), 0x00FF00u);
    EXPECT_EQ(GuiSession::pixel(indicator->getOffBitmap(), 1, 1), 0xFF0000u);

    // Has only one of the two images, so applying it must fail and the log must name the missing
    // one.
    styles->addGroup("HalfLed")->addValue("OnImage", png(0, 0, 255));
    LogCapture log;
    EXPECT_THROW(make().applyStyle(*indicator, "HalfLed"), OEM::OEMError);
    EXPECT_TRUE(log.contains("OffImage"));
}

TEST_F(GUIStylesTest, ButtonWithHoverBitmapShowsItsLabelBelowTheBitmap) {
    Group* style = styles->addGroup("Nav");
    style->addValue("BitmapMargin", Variant(int32_t(7)));
    wxBitmap bitmap(16, 16);
    auto* plain = new wxBitmapButton(frame, wxID_ANY, bitmap, wxDefaultPosition, wxDefaultSize, wxBU_NOTEXT);
    auto* hovered = new wxBitmapButton(frame, wxID_ANY, bitmap, wxDefaultPosition, wxDefaultSize, wxBU_NOTEXT);
    // The hover bitmap is the only difference between the two buttons, so it alone decides whether
    // the style removes wxBU_NOTEXT.
    hovered->SetBitmapCurrent(bitmap);
    make().applyStyle(*plain, "Nav");
    make().applyStyle(*hovered, "Nav");
    EXPECT_NE(plain->GetWindowStyleFlag() & wxBU_NOTEXT, 0);
    EXPECT_EQ(hovered->GetWindowStyleFlag() & wxBU_NOTEXT, 0);
    // GTK buttons keep no bitmap margins, so "BitmapMargin" has nothing to show here.
}

TEST_F(GUIStylesTest, GridTakesHeaderAndCellLooks) {
    Group* style = styles->addGroup("List");
    style->addValue("BackgroundColor", Variant(int32_t(0x00EEEEEE)));
    style->addValue("TextColor", Variant(int32_t(0x00000080)));
    style->addValue("HeaderTextColor", Variant(int32_t(0x00FFFFFF)));
    style->addValue("HeaderBackgroundColor", Variant(int32_t(0x00400000)));
    style->addValue("GridLineColor", Variant(int32_t(0x00C0C0C0)));
    style->addValue("CellHeight", Variant(int32_t(31)));
    style->addValue("HeaderHeight", Variant(int32_t(27)));
    addFont(*style, "Font", "DejaVu Sans", 9, false);
    addFont(*style, "HeaderFont", "DejaVu Sans", 12, true);
    Group* bare = styles->addGroup("Bare");
    bare->addValue("BackgroundColor", Variant(int32_t(0x00102030)));

    auto* grid = new wxGrid(frame, wxID_ANY);
    grid->CreateGrid(3, 2);
    // Gives one row a height of its own. "CellHeight" must override this as well as the default,
    // so row 1 ends at 31 and not at 50.
    grid->SetRowSize(1, 50);
    make().applyStyle(*grid, "List");
    EXPECT_EQ(grid->GetLabelTextColour(), *wxWHITE);
    // 0x00400000 has only its blue byte set; likewise the text colour 0x00000080 below is a dark
    // red.
    EXPECT_EQ(grid->GetLabelBackgroundColour(), wxColour(0, 0, 0x40));
    EXPECT_EQ(grid->GetGridLineColour(), wxColour(0xC0, 0xC0, 0xC0));
    EXPECT_EQ(grid->GetDefaultCellTextColour(), wxColour(0x80, 0, 0));
    EXPECT_EQ(grid->GetDefaultCellBackgroundColour(), wxColour(0xEE, 0xEE, 0xEE));
    // Cells and column labels take separate fonts: 9 points from "Font" and 12 from "HeaderFont".
    EXPECT_EQ(grid->GetDefaultCellFont().GetPointSize(), 9);
    EXPECT_EQ(grid->GetLabelFont().GetPointSize(), 12);
    EXPECT_EQ(grid->GetDefaultRowSize(), 31);
    EXPECT_EQ(grid->GetRowSize(1), 31);
    EXPECT_EQ(grid->GetColLabelSize(), 27);

    // Without sizes the rows stay; the cell font and background follow the grid window.
    grid->SetRowSize(2, 44);
    // "Bare" has no font group, so these 14 points, set on the grid window itself, must replace
    // the 9 that "List" left on the cells.
    grid->SetFont(wxFont(wxFontInfo(14)));
    make().applyStyle(*grid, "Bare");
    EXPECT_EQ(grid->GetRowSize(2), 44);
    EXPECT_EQ(grid->GetDefaultCellFont().GetPointSize(), 14);
    EXPECT_EQ(grid->GetDefaultCellBackgroundColour(), wxColour(0x30, 0x20, 0x10));
}

}  // namespace
