/*
 * Builds the page where the user switches four file categories on or off and picks one brand from
 * a scrolling list. The choices are not kept here: the handlers make a short-lived TypeBrandChoice
 * over the shared controller, which takes each change and tells the page what to show.
 * createControls makes the widgets, applyGraphics skins them, applyTranslation fills captions and
 * brand rows, and refreshData brings toggles and grid cursor in line with the controller. While
 * the page itself moves rows or cursor, m_refreshingRows keeps the resulting grid events from
 * counting as a user's choice.
 */
#include "recovery-ui/PageTypeBrand.h"

#include <algorithm>

#include <wx/app.h>
#include <wx/grid.h>
#include <wx/sizer.h>

#include "UiText.h"
#include "recovery-app/KXBaseController.h"
#include "recovery-ui/GridCellRendererBrand.h"
#include "recovery-ui/GridTabbing.h"
#include "recovery-ui/KXController.h"
#include "recovery-ui/PageKind.h"
#include "RowRefresh.h"
#include "recovery-ui/TypeBrandChoice.h"
#include "widgets/TransparentButton.h"
#include "widgets/TransparentText.h"

namespace KXUI {

namespace {

constexpr wxWindowID kTypeBrandPageId = 10016;
constexpr wxWindowID kBrandGridId = 10068;

// Everything bound to one category, in category order (image, video, audio, other).
struct CategoryBinding {
    // Must equal the id in the event table below, or clicks on this button never reach
    // onToggleCategory.
    wxWindowID buttonId;
    const char* skinGroup;
    // OEM switch that, when off, makes applyGraphics hide both the button and its label.
    const char* visibilitySwitch;
    const char* captionKey;
};
// The index is the category number handed to TypeBrandChoice, and m_buttons, m_labels and
// m_toggles use the same index, so entries must not be reordered.
constexpr std::array<CategoryBinding, tcCount> kCategories{{
    {10106, "UI/Graphics/PageTypeBrand/ButtonImage", "Settings/ShowCategoryImage", "PageTypeBrand.LabelImage"},
    {10105, "UI/Graphics/PageTypeBrand/ButtonVideo", "Settings/ShowCategoryVideo", "PageTypeBrand.LabelVideo"},
    {10103, "UI/Graphics/PageTypeBrand/ButtonMusic", "Settings/ShowCategoryAudio", "PageTypeBrand.LabelMusic"},
    {10104, "UI/Graphics/PageTypeBrand/ButtonOther", "Settings/ShowCategoryOther", "PageTypeBrand.LabelOther"},
}};

// Searches the table because the ids do not follow category order: 10106 is category 0, while
// 10103 is 2 and 10104 is 3. An id outside the table gives -1, which callers must check before
// indexing.
int categoryOf(wxWindowID id) {
    for (int category = 0; category < tcCount; ++category)
        if (kCategories[size_t(category)].buttonId == id) return category;
    return -1;
}

}  // namespace

wxIMPLEMENT_DYNAMIC_CLASS(PageTypeBrand, BasePage);

wxBEGIN_EVENT_TABLE(PageTypeBrand, BasePage)
    EVT_BUTTON(10106, PageTypeBrand::onToggleCategory)
    EVT_BUTTON(10105, PageTypeBrand::onToggleCategory)
    EVT_BUTTON(10103, PageTypeBrand::onToggleCategory)
    EVT_BUTTON(10104, PageTypeBrand::onToggleCategory)
    EVT_GRID_SELECT_CELL(PageTypeBrand::onBrandSelected)
wxEND_EVENT_TABLE()

PageTypeBrand::PageTypeBrand(wxWindow* parent, const wxSize& size) {
    // Stops command events of the child controls from travelling on to the page's parent; it is
    // set before Create so that it holds from the start.
    SetExtraStyle(wxWS_EX_BLOCK_EVENTS);
    Create(parent, kTypeBrandPageId, wxDefaultPosition, size, wxTAB_TRAVERSAL);
    createControls();
    Centre(wxBOTH);
}

PageTypeBrand::~PageTypeBrand() {
    // The buttons are child windows, deleted by the wxWindow base after the members of this class
    // are gone. Detaching here ends the tie while both sides still exist.
    for (auto& toggle : m_toggles) toggle.attachTo(nullptr);
}

void PageTypeBrand::createControls() {
    auto* page = new wxBoxSizer(wxVERTICAL);
    SetSizer(page);
    page->Add(5, 5, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 1);
    m_fileTypesLabel = new WXUtils::TransparentText(this, "LabelSelectFileTypes");
    page->Add(m_fileTypesLabel, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
    auto* categories = new wxBoxSizer(wxHORIZONTAL);
    page->Add(categories, 0, wxALIGN_CENTER_HORIZONTAL, 5);
    for (size_t category = 0; category < tcCount; ++category) {
        auto* column = new wxBoxSizer(wxVERTICAL);
        categories->Add(column, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
        m_buttons[category] = new WXUtils::TransparentButton(this, kCategories[category].buttonId);
        column->Add(m_buttons[category], 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
        m_labels[category] = new WXUtils::TransparentText(this, "Static text");
        column->Add(m_labels[category], 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
    }
    page->Add(5, 5, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 1);
    m_brandLabel = new WXUtils::TransparentText(this, "LabelSelectBrand");
    page->Add(m_brandLabel, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
    auto* brandRow = new wxBoxSizer(wxHORIZONTAL);
    page->Add(brandRow, 0, wxEXPAND | wxALL, 5);
    // The spacers and the grid share the row's width as 10 : 30 : 10, so the grid stays centred
    // and gets roughly three fifths of it.
    brandRow->Add(5, 5, 10, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    m_brandGrid = new wxGrid(this, kBrandGridId, wxDefaultPosition, wxSize(200, 150), wxVSCROLL | wxSUNKEN_BORDER,
                             "grid");
    m_brandGrid->SetDefaultColSize(50);
    m_brandGrid->SetDefaultRowSize(25);
    m_brandGrid->SetColLabelSize(25);
    m_brandGrid->SetRowLabelSize(50);
    // One column is all the list needs. The single row is a placeholder that applyTranslation
    // deletes before it appends the brands.
    m_brandGrid->CreateGrid(1, 1, wxGrid::wxGridSelectCells);
    // Tab leaves the list, so the keyboard reaches Next.
    m_brandGrid->SetTabBehaviour(wxGrid::Tab_Leave);
    leaveGridByTab(m_brandGrid);
    // Before the grid's own key handling, wherever in the grid the focus is.
    m_brandGrid->Bind(wxEVT_CHAR_HOOK, &PageTypeBrand::onBrandKey, this);
    // The focus mark of the cursor's row comes and goes with the focus.
    const auto repaintRows = [this](wxFocusEvent& event) {
        // Without Skip the grid would miss its own focus handling.
        event.Skip();
        m_brandGrid->GetGridWindow()->Refresh();
    };
    // Focus events do not propagate to parent windows, so the grid and its inner cell window are
    // each bound.
    for (wxWindow* window : {static_cast<wxWindow*>(m_brandGrid), m_brandGrid->GetGridWindow()}) {
        window->Bind(wxEVT_SET_FOCUS, repaintRows);
        window->Bind(wxEVT_KILL_FOCUS, repaintRows);
    }
    brandRow->Add(m_brandGrid, 30, wxALIGN_CENTER_VERTICAL, 5);
    brandRow->Add(5, 5, 10, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    page->Add(5, 5, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 1);
}

void PageTypeBrand::applyGraphics() {
    applyStyle(this, "Main");
    for (size_t category = 0; category < tcCount; ++category) {
        // Hidden here first, because refreshData later passes IsShown() on when it asks for a
        // toggle's state.
        if (!oemSwitch(kCategories[category].visibilitySwitch)) {
            m_buttons[category]->Hide();
            m_labels[category]->Hide();
        }
    }
    for (size_t category = 0; category < tcCount; ++category) m_toggles[category].attachTo(m_buttons[category]);
    for (size_t category = 0; category < tcCount; ++category)
        WXUtils::readToggleButtonGraphics(m_toggles[category], oemRoot().getGroup(kCategories[category].skinGroup));
    applyStyle(m_fileTypesLabel, "GenericTitle");
    applyStyle(m_brandLabel, "GenericTitle");
    for (auto* label : m_labels) applyStyle(label, "ButtonLabel");

    auto* renderer = new GridCellRendererBrand();
    renderer->metrics = readListRowMetrics("UI/Config/BrandList");
    renderer->textKeyPrefix = "PageTypeBrand.Brands.";
    m_brandGrid->SetColLabelSize(0);
    m_brandGrid->SetRowLabelSize(0);
    m_brandGrid->EnableEditing(false);
    // The second argument also resizes rows that already exist, not just those appended later.
    m_brandGrid->SetDefaultRowSize(renderer->metrics.itemHeight, true);
    m_brandGrid->EnableGridLines(false);
    m_brandGrid->SetSelectionMode(wxGrid::wxGridSelectRows);
    // Zero widths switch off the grid's own frame around the cursor cell, for read-only and
    // editable cells alike.
    m_brandGrid->SetCellHighlightROPenWidth(0);
    m_brandGrid->SetCellHighlightPenWidth(0);
    // The grid takes over this reference and deletes the renderer itself. The pointer stays usable
    // below only because the grid still holds it.
    m_brandGrid->SetDefaultRenderer(renderer);
    applyStyle(m_brandGrid, "BrandList");
    // The visible rows: the list shows this many brands and scrolls for the rest.
    const int rows = std::max(1, oemInt("UI/Config/BrandList/VisibleRows"));
    // Row height times visible rows, plus 4 pixels: 30-pixel rows with 5 visible give 154. Both
    // max calls keep a zero or negative setting from collapsing the list.
    m_brandGrid->SetMinSize(wxSize(200, std::max(1, renderer->metrics.itemHeight) * rows + 4));
}

void PageTypeBrand::applyTranslation() {
    // Covers the whole rebuild, since deleting and appending rows can move the cursor and so send
    // selection events.
    RowRefresh refresh(m_refreshingRows);
    for (size_t category = 0; category < tcCount; ++category)
        m_labels[category]->SetLabel(tr(kCategories[category].captionKey));
    m_fileTypesLabel->SetLabel(tr("PageTypeBrand.LabelSelectFileTypes"));
    setBrandQuestion();
    if (m_brandGrid->GetNumberRows() > 0) m_brandGrid->DeleteRows(0, m_brandGrid->GetNumberRows());
    if (auto* controller = KXApp::KXBaseController::getBaseController()) {
        // Grid row n is entry n of this list. onBrandSelected hands the bare row number back to
        // chooseRow, so rows must not be sorted, filtered or given a heading here.
        const std::vector<std::string> rows = TypeBrandChoice(*controller).brandRows();
        if (!rows.empty()) m_brandGrid->AppendRows(int(rows.size()));
        for (size_t row = 0; row < rows.size(); ++row)
            m_brandGrid->SetCellValue(int(row), 0, wxString::FromUTF8(rows[row]));
    }
    // Layout comes first because the column takes its width from the grid's size after layout.
    Layout();
    fitBrandColumn();
}

// Makes the single column as wide as the visible area, so a row fills the list without sideways
// scrolling. The width is a snapshot and must be set again when the grid's size changes.
void PageTypeBrand::fitBrandColumn() {
    m_brandGrid->SetColSize(0, m_brandGrid->GetClientSize().x);
}

// Pulls the state from the controller into the widgets and can be repeated at will. The brand rows
// are not rebuilt here, so applyTranslation has to have filled them before a row can be marked.
void PageTypeBrand::refreshData() {
    RowRefresh refresh(m_refreshingRows);
    fitBrandColumn();
    auto* controller = KXApp::KXBaseController::getBaseController();
    if (controller == nullptr) return;
    TypeBrandChoice choice(*controller);
    for (size_t category = 0; category < tcCount; ++category)
        m_toggles[category].setDown(choice.isCategoryDown(int32_t(category), m_buttons[category]->IsShown()));
    setBrandQuestion();
    // Has to run before selectedRow() is read, so that a choice made here is the row marked below.
    choice.chooseNeutralIfNone();
    const int row = choice.selectedRow();
    // The row may be negative or lie beyond the rows filled so far, for instance while the list is
    // empty.
    if (row >= 0 && row < m_brandGrid->GetNumberRows()) {
        // SetGridCursor sends a select-cell event as a click would; the guard at the top makes
        // onBrandSelected drop it.
        m_brandGrid->SetGridCursor(row, 0);
        m_brandGrid->SelectRow(row);
        m_brandGrid->MakeCellVisible(row, 0);
    } else if (m_brandGrid->GetGridCursorRow() < 0 && m_brandGrid->GetNumberRows() > 0) {
        // Rebuilt rows leave no cursor: the grid would keep Tab and the
        // arrows would move nowhere. The cursor alone chooses nothing.
        m_brandGrid->SetGridCursor(0, 0);
    }
}

bool PageTypeBrand::isNextEnabled() {
    auto* controller = KXApp::KXBaseController::getBaseController();
    return controller != nullptr && TypeBrandChoice(*controller).isNextEnabled();
}

void PageTypeBrand::onToggleCategory(wxCommandEvent& event) {
    const int category = categoryOf(event.GetId());
    auto* controller = KXApp::KXBaseController::getBaseController();
    if (category < 0 || controller == nullptr) return;
    TypeBrandChoice(*controller).setCategory(category, m_toggles[size_t(category)].isDown());
    // Image and video changes bring toggles, question and marked row up to date again; a change of
    // audio or other is just stored.
    if (category == tcImage || category == tcVideo) refreshData();
}

void PageTypeBrand::setBrandQuestion() {
    auto* controller = KXApp::KXBaseController::getBaseController();
    if (controller == nullptr) return;
    const wxString question = tr("PageTypeBrand.LabelSelectBrand", TypeBrandChoice(*controller).questionVariables());
    // This runs on each refresh, so an unchanged question returns early and spares the page a new
    // layout.
    if (question == m_brandLabel->GetLabel()) return;
    m_brandLabel->SetLabel(question);
    Layout();
}

void PageTypeBrand::onBrandKey(wxKeyEvent& event) {
    const int code = event.GetKeyCode();
    // Other keys, and Return with a modifier such as Shift, go on to the grid. Plain Return is
    // consumed even when Next turns out to be disabled.
    if ((code != WXK_RETURN && code != WXK_NUMPAD_ENTER) || event.HasAnyModifiers()) {
        event.Skip();
        return;
    }
    // Return goes on as Next does (the grid would move its cursor down). The
    // change of page deletes this page: it runs once the key is handled.
    wxTheApp->CallAfter([] {
        KXController* controller = KXController::get();
        if (controller == nullptr || controller->getPageKind() != pkTypeBrand) return;
        BasePage* page = controller->getPage();
        if (page != nullptr && page->isNextEnabled()) controller->nextPage();
    });
}

void PageTypeBrand::onBrandSelected(wxGridEvent& event) {
    event.Skip();
    auto* controller = KXApp::KXBaseController::getBaseController();
    // The row comes from the event: in row mode the arrow keys move the cursor
    // without selecting, and the keyboard chooses as the mouse does.
    if (controller == nullptr || event.GetRow() < 0 || m_refreshingRows) return;
    // Reached by mouse and arrow keys alike, so merely moving through the list already changes the
    // brand.
    TypeBrandChoice(*controller).chooseRow(event.GetRow());
}

}  // namespace KXUI
