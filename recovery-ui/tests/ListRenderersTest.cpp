// The device and brand list renderers drawing into a memory bitmap, and the
// review page's left area and shortened folder, with the shipped definition and
// texts changed where a case needs it: an image file's second line left empty,
// a left area 120 pixels wide. Screenshots of the device and review pages.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <wx/dcmemory.h>
#include <wx/grid.h>
#include <wx/stattext.h>

#include "ShippedControllerFixture.h"
#include "framework/Variant.h"
#include "recovery-ui/DeviceChoice.h"
#include "recovery-ui/KXController.h"
#include "recovery-ui/ListRowLayout.h"
#include "recovery-ui/PageDevice.h"
#include "recovery-ui/PageReview.h"
#include "recovery-ui/PageTypeBrand.h"
#include "recovery-ui/WindowMain.h"
#include "testsupport/GuiSession.h"
#include "testsupport/ScratchFolder.h"

using namespace KXUI;

namespace {

constexpr int kRowWidth = 420;

// The window as the X screen shows it, into build/kx5-<name>-screenshot.png.
bool screenshot(wxWindow* window, const std::string& name) {
    window->Update();
    GuiSession::pump();
    const wxBitmap bitmap = GuiSession::grabScreen(window->GetScreenRect());
    return bitmap.SaveFile(std::string(KX_BUILD_DIR) + "/kx5-" + name + "-screenshot.png", wxBITMAP_TYPE_PNG);
}

// One row of a list grid as its renderer draws it.
struct DrawnRow {
    wxImage image;
    wxColour background;

    // Whether any pixel in rows [top, top + height), columns [left, right)
    // (to the end without `right`), differs from the background.
    bool inkIn(int left, int top, int height, int right = -1) const {
        if (right < 0) right = image.GetWidth();
        for (int y = std::max(top, 0); y < std::min(top + height, image.GetHeight()); ++y)
            for (int x = left; x < right; ++x)
                if (wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y)) != background) return true;
        return false;
    }
};

DrawnRow drawRow(wxGrid& grid, int row, int height, bool selected, const std::string& style) {
    wxBitmap bitmap(kRowWidth, height, 24);
    {
        wxMemoryDC dc(bitmap);
        // The renderer the grid draws this cell with.
        wxGridCellAttr* attr = grid.GetOrCreateCellAttr(row, 0);
        wxGridCellRenderer* renderer = attr->GetRenderer(&grid, row, 0);
        renderer->Draw(grid, *attr, dc, wxRect(0, 0, kRowWidth, height), row, 0, selected);
        renderer->DecRef();
        attr->DecRef();
    }
    return {bitmap.ConvertToImage(), Application::GUIController::getGUIController()->getBackgroundColor(style)};
}

// The text height the renderers use for a style's font.
int textHeight(const std::string& style) {
    wxBitmap canvas(1, 1);
    wxMemoryDC dc(canvas);
    dc.SetFont(Application::GUIController::getGUIController()->getFont(style));
    return dc.GetTextExtent("X").y;
}

// Draws the row unselected and selected (`style` + "Selection") and checks
// the background, the icon, and which of the row's line slots hold text.
void expectRowDrawing(wxGrid& grid, int row, const std::string& group, const std::string& style,
                      const std::vector<bool>& linesInked) {
    const ListRowMetrics metrics = readListRowMetrics(group);
    ASSERT_EQ(size_t(metrics.lineCount), linesInked.size());
    const int textLeft = metrics.iconWidth + metrics.horizontalTextBorder;
    for (const bool selected : {false, true}) {
        const std::string drawnStyle = selected ? style + "Selection" : style;
        SCOPED_TRACE(drawnStyle);
        const int height = textHeight(drawnStyle);
        const std::vector<int> slots = textLineOffsets(metrics, height);
        const DrawnRow drawn = drawRow(grid, row, metrics.itemHeight, selected, drawnStyle);
        EXPECT_EQ(wxColour(drawn.image.GetRed(kRowWidth - 1, 0), drawn.image.GetGreen(kRowWidth - 1, 0),
                           drawn.image.GetBlue(kRowWidth - 1, 0)),
                  drawn.background);
        EXPECT_TRUE(drawn.inkIn(0, 0, metrics.itemHeight, metrics.iconWidth));  // the icon
        EXPECT_FALSE(drawn.inkIn(textLeft, 0, slots[0]));                      // nothing above the first line
        for (size_t line = 0; line < linesInked.size(); ++line)
            EXPECT_EQ(drawn.inkIn(textLeft, slots[line], height), linesInked[line]) << "line " << line + 1;
    }
}

class ListRenderersTest : public ShippedControllerFixture {
protected:
    void prepare() override {
        replaceInTexts(R"x(ID="PageDevice.VirtualDeviceLine2" Value="$(Identifier)")x",
                       R"x(ID="PageDevice.VirtualDeviceLine2" Value="")x");
        ASSERT_TRUE(ShippedProgram::setDefinitionValue(base(), "UI/Config/Review/LeftAreaWidth", Variant(int32_t(120))));
    }

    void replaceInTexts(const std::string& from, const std::string& to) {
        const std::string path = (base() / "lng" / "en.lng").string();
        std::string texts = ScratchFolder::read(path);
        const size_t at = texts.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        texts.replace(at, from.size(), to);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << texts;
    }
    std::string makeImage() {
        std::string data(64 * 1024, '\0');
        for (size_t i = 0; i < data.size(); ++i) data[i] = char(i * 7);
        return environment.folder().write("card.img", data);
    }

    // The device page listing an opened image file; its row, or -1.
    int showImageOnDevicePage() {
        const std::string image = makeImage();
        controller->showPage(pkDevice);
        GuiSession::pump();
        auto* page = dynamic_cast<PageDevice*>(controller->getPage());
        DeviceChoice choice(*controller);
        if (page == nullptr || !choice.openImage(image)) return -1;
        page->refreshDeviceList();
        GuiSession::pump();
        wxGrid* grid = page->getDeviceGrid();
        for (int row = 0; row < grid->GetNumberRows(); ++row)
            if (grid->GetCellValue(row, 0).utf8_string() == image) return row;
        return -1;
    }
};

}  // namespace

TEST_F(ListRenderersTest, DeviceRowDrawsEachLineInItsOwnSlot) {
    const int row = showImageOnDevicePage();
    ASSERT_GE(row, 0);
    wxGrid& grid = *dynamic_cast<PageDevice*>(controller->getPage())->getDeviceGrid();
    // "Image file", the empty second line, the size: the third stays in its slot.
    expectRowDrawing(grid, row, "UI/Config/DeviceList", "DeviceList", {true, false, true});
    EXPECT_TRUE(screenshot(controller->getMainWindow(), "device-empty-line"));
}

TEST_F(ListRenderersTest, AnEmptyDeviceRowShowsOnlyItsBackground) {
    controller->showPage(pkDevice);
    GuiSession::pump();
    auto* page = dynamic_cast<PageDevice*>(controller->getPage());
    ASSERT_NE(page, nullptr);
    wxGrid& grid = *page->getDeviceGrid();
    if (grid.GetNumberRows() == 0) grid.AppendRows(1);
    grid.SetCellValue(0, 0, wxString());
    const DrawnRow drawn = drawRow(grid, 0, 54, false, "DeviceList");
    EXPECT_FALSE(drawn.inkIn(0, 0, 54));
}

TEST_F(ListRenderersTest, BrandRowDrawsItsLogoAndBothLines) {
    controller->showPage(pkTypeBrand);
    GuiSession::pump();
    auto* page = dynamic_cast<PageTypeBrand*>(controller->getPage());
    ASSERT_NE(page, nullptr);
    wxGrid& grid = *page->getBrandGrid();
    int row = -1;
    for (int candidate = 0; candidate < grid.GetNumberRows(); ++candidate)
        if (grid.GetCellValue(candidate, 0) == "Canon") row = candidate;
    ASSERT_GE(row, 0);
    expectRowDrawing(grid, row, "UI/Config/BrandList", "BrandList", {true, true});
}

TEST_F(ListRenderersTest, ReviewPageHasItsLeftAreaAndShortensALongFolder) {
    const std::string folder = environment.folder() / "finds of the holiday in the mountains/second card/recovered";
    std::filesystem::create_directories(folder);
    controller->setSaveDirectory(folder);
    ASSERT_TRUE(DeviceChoice(*controller).openImage(makeImage()));
    for (int32_t category = 0; category < 4; ++category) controller->setCategoryEnabled(category, category != 1);
    controller->setSelectedBrand("Canon");
    controller->showPage(pkReview);
    GuiSession::pump();
    auto* page = dynamic_cast<PageReview*>(controller->getPage());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->getLeftArea()->GetSize().x, 120);
    EXPECT_EQ(page->getLeftArea()->GetPosition().x, 0);
    EXPECT_GE(page->getDestinationValue()->GetParent()->GetParent()->GetPosition().x, 120);

    const wxString shown = page->getDestinationValue()->GetLabel();
    const wxString whole = wxString::FromUTF8(folder);
    ASSERT_NE(shown, whole);
    EXPECT_EQ(shown.Left(6), whole.Left(3) + "...");
    EXPECT_TRUE(whole.EndsWith(shown.Mid(6)));
    wxBitmap canvas(1, 1);
    wxMemoryDC dc(canvas);
    dc.SetFont(page->getDestinationValue()->GetFont());
    EXPECT_TRUE(shown.length() == 15 || dc.GetTextExtent(shown).x <= page->getDestinationValue()->GetSize().x);
    EXPECT_EQ(page->getDestinationValue()->GetToolTipText(), whole);
    EXPECT_TRUE(screenshot(controller->getMainWindow(), "review-left-area"));
}
