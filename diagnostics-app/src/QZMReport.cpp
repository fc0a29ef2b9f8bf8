/*
 * Shows a modal dialog with a check list of operations beside an HTML report of the chosen ones,
 * which can be saved or printed. The selection lives in the text of the grid cells; getSelection
 * reads it, and the report builder turns it into the HTML. Clicks and operation events only
 * request a refresh, and the idle handler rebuilds the view when one is due. Saving and printing
 * first find out whether the target lies on a card of the run, and refuse or ask before anything
 * is written there.
 */
#include "diagnosticsapp/QZMReport.h"

#include <algorithm>
#include <vector>

#include <glib.h>
#include <wx/filedlg.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/utils.h>
#include <wx/dcclient.h>
#include <wx/grid.h>
#include <wx/html/htmprint.h>
#include <wx/log.h>
#include <wx/print.h>
#include <wx/panel.h>
#include <wx/sizer.h>

#include "diagnosticsapp/GridCellRendererReportSelection.h"
#include "diagnosticsapp/PathChooser.h"
#include "QZMText.h"
#include "diagnosticsapp/QZMController.h"
#include "diagnosticsapp/PrintFile.h"
#include "diagnosticsapp/PrintOutputSetting.h"
#include "diagnosticsapp/PrintTarget.h"
#include "diagnosticsapp/ReportPrintout.h"
#include "diagnosticsapp/ReportSelection.h"
#include "gui/OwnerPlacement.h"
#include "platform/LastError.h"
#include "platform/UserFolders.h"
#include "framework/ConfigNode.h"
#include "framework/DialogFolder.h"
#include "framework/Group.h"
#include "framework/LogEntry.h"
#include "framework/TimeUtils.h"
#include "framework/TranslationVariables.h"
#include "framework/Utf.h"
#include "framework/Value.h"
#include "widgets/SkinReaders.h"
#include "widgets/TransparentButton.h"
#include "widgets/TransparentText.h"

namespace {

constexpr int kReportDialogId = 11000;
constexpr int kMainPanelId = 11001;
constexpr int kViewId = 11006;
constexpr int kGridId = 11007;
// Without auto-resize a label keeps the size its sizer gave it when the text changes.
constexpr long kLabelStyle = wxALIGN_CENTER_HORIZONTAL | wxALIGN_CENTER_VERTICAL | wxST_NO_AUTORESIZE;
constexpr char kKeyPrefix[] = "WindowReport.";

// The toolkit's error texts while it lives go to the debug log, not into the
// toolkit's own box; whether one came is kept.
class ToolkitErrorsKept : public wxLog {
public:
    // SetActiveTarget returns the target it replaces, which the destructor puts back. Objects of
    // this class must therefore end in the reverse order of their creation, as local variables do.
    ToolkitErrorsKept() : m_previous(wxLog::SetActiveTarget(this)) {}
    ~ToolkitErrorsKept() override { wxLog::SetActiveTarget(m_previous); }
    // A copy would put the previous target back a second time.
    ToolkitErrorsKept(const ToolkitErrorsKept&) = delete;
    ToolkitErrorsKept& operator=(const ToolkitErrorsKept&) = delete;
    bool anyError() const { return m_anyError; }

protected:
    void DoLogTextAtLevel(wxLogLevel level, const wxString& text) override {
        // Lower levels are graver: fatal errors are 0, errors 1 and warnings 2, so a warning
        // doesn't count as an error here.
        const bool error = level <= wxLOG_Error;
        // Once set it stays set, so a later harmless message can't hide an earlier error.
        m_anyError = m_anyError || error;
        KX_LOG(error ? Log::llWarning : Log::llInfo) << "Printing: " << text.utf8_string();
    }

private:
    wxLog* m_previous;
    bool m_anyError = false;
};

// skin is a group path in the OEM root. label is a translation key, which also serves as the
// placeholder text until applySkin runs.
struct ButtonInfo {
    int panelId;
    int buttonId;
    const char* skin;
    const char* label;
};
// In the order of QZMReport::Button.
const ButtonInfo kButtonInfo[QZMReport::kButtons] = {
    {11002, 11003, "UI/Graphics/WindowReport/ButtonSelectAll", "WindowReport.ButtonSelectAll"},
    {11012, 11004, "UI/Graphics/WindowReport/ButtonSelectNone", "WindowReport.ButtonSelectNone"},
    {11013, 11005, "UI/Graphics/WindowReport/ButtonToggle", "WindowReport.ButtonToggle"},
    {11014, 11009, "UI/Graphics/WindowReport/ButtonSave", "WindowReport.ButtonSave"},
    {11015, 11010, "UI/Graphics/WindowReport/ButtonPrint", "WindowReport.ButtonPrint"},
    {11016, 11008, "UI/Graphics/WindowReport/ButtonClose", "WindowReport.ButtonClose"},
};

}  // namespace

ReportHTMLWindow::ReportHTMLWindow(wxWindow* parent, int id, std::string imageFolder)
    : wxHtmlWindow(parent, id, wxDefaultPosition, wxSize(200, 150), wxHW_SCROLLBAR_AUTO | wxBORDER_SUNKEN,
                   "htmlWindow"),
      m_imageFolder(std::move(imageFolder)) {}

// Sends bare image names to the image folder. With the folder "/data", both "logo.png" and
// "file:logo.png" become "file:/data/logo.png"; a folder starting with "memory:" is already a full
// location and gets no "file:" in front. Names with a path or another scheme are left alone. The
// result contains a slash, so when the toolkit asks again about the redirected address, the answer
// is false and the redirecting ends.
bool ReportHTMLWindow::redirectImageURL(wxHtmlURLType type, const std::string& url, std::string& redirect) const {
    if (type != wxHTML_URL_IMAGE) return false;
    std::string name;
    if (url.rfind("file:", 0) == 0 && url.find('/') == std::string::npos) name = url.substr(5);
    else if (url.find_first_of(":/\\") == std::string::npos) name = url;
    else return false;
    const bool inMemory = m_imageFolder.rfind("memory:", 0) == 0;
    redirect = (inMemory ? "" : "file:") + m_imageFolder + "/" + name;
    // Addresses use forward slashes, whatever the folder was written with.
    std::replace(redirect.begin(), redirect.end(), '\\', '/');
    return true;
}

// OPEN loads the address as it stands, while REDIRECT makes the toolkit use the one written to
// redirect.
wxHtmlOpeningStatus ReportHTMLWindow::OnHTMLOpeningURL(wxHtmlURLType type, const wxString& url,
                                                       wxString* redirect) const {
    std::string target;
    if (!redirectImageURL(type, url.utf8_string(), target)) return wxHTML_OPEN;
    *redirect = wxString::FromUTF8(target);
    return wxHTML_REDIRECT;
}

// m_imageFolder is settled before the body runs because createControls hands it to the view. It is
// the memory folder when the application data lies on a card of the run, and the data folder
// itself otherwise.
QZMReport::QZMReport(wxWindow* parent, const wxString& title, const wxSize& size)
    : m_builder(controller()),
      // The cards of the run stay as they are while the dialog is open (the
      // main window queues nothing meanwhile).
      m_imageFolder(controller().isOnCardOfRun(controller().getAppDataPath()) ? ReportBuilder::kMemoryFolder
                                                                              : controller().getAppDataPath()) {
    // Message box, file dialog and printing are kept as callables that save and print go through.
    // They capture this, so they must not outlive the dialog.
    m_messenger = [this](const wxString& message, const wxString& caption, int flags) {
        return controller().showMessageWindow(message, caption, flags, this);
    };
    m_chooser = [this](const wxString& title, const wxString& folder, const wxString& name, const wxString& filter) {
        // The folder "/home/u" and the name "index.html" give "/home/u/index.html"; without a
        // folder the name stands alone.
        const wxString start = folder.empty() ? name : folder + "/" + name;
        return choosePath(this, title, start, nullptr,
                          [&] { return wxFileSelector(title, folder, name, "index.html", filter, wxFD_SAVE, this); });
    };
    // The last argument makes Print show the print dialog. False covers both a cancelled dialog
    // and a failure, which print tells apart by the logged errors. On success the data is copied
    // back, so the caller sees the output the user chose.
    m_printer = [this](wxPrintout& printout, wxPrintDialogData& data) {
        wxPrinter printer(&data);
        if (!printer.Print(this, &printout, true)) return false;
        data = printer.GetPrintDialogData();
        return true;
    };
    Create(parent, kReportDialogId, title, wxDefaultPosition, size, wxCAPTION | wxCLOSE_BOX | wxTAB_TRAVERSAL, "dialog");
    // The order matters: the controls need the created window, applySkin needs the controls, and
    // the centring needs the final client size.
    createControls();
    applySkin();
    // Whole and over the main window once the window manager has framed it.
    Application::keepCentredOnParent(*this, GetClientSize());

    Bind(wxEVT_IDLE, &QZMReport::onIdle, this);
    Bind(wxEVT_GRID_CELL_LEFT_CLICK, &QZMReport::onCellLeftClick, this);
    // The returned closure copies this and the method pointer, so it stays valid after handler
    // itself is gone.
    const auto handler = [this](void (QZMReport::*method)()) {
        return [this, method](wxCommandEvent&) { (this->*method)(); };  // the event stops here
    };
    Bind(wxEVT_BUTTON, handler(&QZMReport::onSelectAll), kButtonInfo[SelectAll].buttonId);
    Bind(wxEVT_BUTTON, handler(&QZMReport::onSelectNone), kButtonInfo[SelectNone].buttonId);
    Bind(wxEVT_BUTTON, handler(&QZMReport::onToggleSelection), kButtonInfo[Toggle].buttonId);
    Bind(wxEVT_BUTTON, handler(&QZMReport::save), kButtonInfo[Save].buttonId);
    Bind(wxEVT_BUTTON, handler(&QZMReport::print), kButtonInfo[Print].buttonId);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { if (IsModal()) EndModal(kResultClose); }, kButtonInfo[Close].buttonId);
    // Last: a constructor that throws leaves no listener behind.
    controller().getOperationManager().addEventHandler(this);
}

// Leaves the operation manager first, so that no operation event reaches a dialog being taken
// down. The skins then drop their buttons, which the base class destroys only after the skin
// members are gone.
QZMReport::~QZMReport() {
    controller().getOperationManager().removeEventHandler(this);
    for (auto& skin : m_skins) skin.attachTo(nullptr);
}

// The list and its three selection buttons stand on the left, the report view and the other
// buttons on the right; spare width goes to the view.
void QZMReport::createControls() {
    auto* dialogSizer = new wxBoxSizer(wxVERTICAL);
    SetSizer(dialogSizer);
    m_main = new wxPanel(this, kMainPanelId, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxBORDER_NONE);
    dialogSizer->Add(m_main, 1, wxEXPAND, 0);
    auto* mainSizer = new wxBoxSizer(wxHORIZONTAL);
    m_main->SetSizer(mainSizer);
    auto* left = new wxBoxSizer(wxVERTICAL);
    auto* right = new wxBoxSizer(wxVERTICAL);
    mainSizer->Add(left, 0, wxEXPAND | wxALL, 5);
    mainSizer->Add(right, 1, wxEXPAND | wxALL, 5);

    m_listHeader = new WXUtils::TransparentText(m_main, "SelectReportsHeader", wxDefaultSize, kLabelStyle);
    left->Add(m_listHeader, 0, wxEXPAND | wxALL, 5);
    m_grid = new wxGrid(m_main, kGridId, wxDefaultPosition, wxSize(200, 150), wxVSCROLL | wxHSCROLL | wxBORDER_SUNKEN,
                        "grid");
    // Starts with no rows and one column; applySkin adds a row for each operation.
    m_grid->CreateGrid(0, 1, wxGrid::wxGridSelectRows);
    left->Add(m_grid, 1, wxEXPAND | wxALL, 5);
    m_viewHeader = new WXUtils::TransparentText(m_main, "ReportHeader", wxDefaultSize, kLabelStyle);
    right->Add(m_viewHeader, 0, wxEXPAND | wxALL, 5);
    m_view = new ReportHTMLWindow(m_main, kViewId, m_imageFolder);
    right->Add(m_view, 1, wxEXPAND | wxALL, 5);

    wxBoxSizer* rows[2] = {new wxBoxSizer(wxHORIZONTAL), new wxBoxSizer(wxHORIZONTAL)};
    left->Add(rows[0], 0, wxEXPAND | wxALL, 5);
    right->Add(rows[1], 0, wxEXPAND | wxALL, 5);
    // The stretching spacer comes first in both rows, so the buttons added after it sit at the
    // right edge.
    for (wxBoxSizer* row : rows) row->Add(5, 5, 1, wxEXPAND, 0);
    for (int button = 0; button < kButtons; ++button) {
        const ButtonInfo& info = kButtonInfo[button];
        wxPanel* panel = new wxPanel(m_main, info.panelId, wxDefaultPosition, wxDefaultSize,
                                     wxTAB_TRAVERSAL | wxBORDER_NONE);
        auto* column = new wxBoxSizer(wxVERTICAL);
        panel->SetSizer(column);
        m_buttons[button] = new WXUtils::TransparentButton(panel, info.buttonId);
        column->Add(m_buttons[button], 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 5);
        m_labels[button] = new WXUtils::TransparentText(panel, info.label, wxDefaultSize, kLabelStyle);
        column->Add(m_labels[button], 0, wxALL | wxEXPAND, 5);
        // The first three buttons go under the list and the rest under the view: Toggle is 2 and
        // lands in row 0, Save is 3 and lands in row 1. The order of the Button values thus
        // decides the placement.
        rows[button < Save ? 0 : 1]->Add(panel, 0, wxALIGN_CENTER_VERTICAL, 0);
        m_panels[button] = panel;
    }
    m_grid->Bind(wxEVT_SIZE, &QZMReport::onGridSize, this);
    // A thin frame around the list and the view, drawn on the panel.
    m_main->Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
        // A paint handler has to create a wxPaintDC, even if it draws little. The rectangles are
        // one pixel larger than the windows on each side, since the windows themselves would cover
        // a line drawn within their own area.
        wxPaintDC dc(m_main);
        dc.SetPen(wxPen(wxColour(0xC9, 0xD4, 0xDE)));
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        for (wxWindow* window : {static_cast<wxWindow*>(m_grid), static_cast<wxWindow*>(m_view)})
            dc.DrawRectangle(window->GetRect().Inflate(1));
    });

    WXUtils::applyWindowIcon(controller().getOEMRoot(), "UI/Graphics/WindowMain/Icon", *this);
}

// Sets graphics, styles and texts, then reads the measures, and last fills the list. The measures
// come before the grid part because the renderer and the row height are made from them. Calling it
// again rebuilds the rows and so drops the user's selection.
void QZMReport::applySkin() {
    QZMController& c = controller();
    const Group& oem = c.getOEMRoot();
    for (int button = 0; button < kButtons; ++button) {
        m_skins[button].attachTo(m_buttons[button]);
        WXUtils::readPushButtonGraphics(oem.getGroup(kButtonInfo[button].skin), m_skins[button]);
    }
    c.applyStyle(m_main, "Main");
    for (wxPanel* panel : m_panels) c.applyStyle(panel, "Main");
    c.applyStyle(m_listHeader, "HeaderLabel");
    c.applyStyle(m_viewHeader, "HeaderLabel");
    for (int button = 0; button < kButtons; ++button) {
        c.applyStyle(m_labels[button], "ButtonLabel");
        c.applyStyle(m_buttons[button], "TextButton");
    }

    SetTitle(translate("WindowReport.Title"));
    m_listHeader->SetLabel(translate("WindowReport.SelectReportsHeader"));
    m_viewHeader->SetLabel(translate("WindowReport.ReportHeader"));
    // As in the other dialogs the captions are drawn into the buttons; the
    // labels under them stay hidden.
    for (int button = 0; button < kButtons; ++button) {
        m_labels[button]->SetLabel(translate(kButtonInfo[button].label));
        m_labels[button]->Hide();
        m_skins[button].setLabel(m_labels[button]->GetLabel());
        m_skins[button].updateLook();
    }
    const int labelWidth = measure("UI/Config/ReportWindow/ButtonLabelWidth");
    for (wxPanel* panel : m_panels) {
        panel->SetSize(labelWidth, panel->GetSize().GetHeight());
        // Fixes only the least width; -1 leaves the height to the contents.
        panel->SetMinSize(wxSize(labelWidth, -1));
    }

    ReportSelectionMeasures& measures = m_measures;
    measures.itemHeight = measure("UI/Config/ReportSelectionList/ItemHeight");
    measures.verticalSpace = measure("UI/Config/ReportSelectionList/VerticalSpace");
    measures.horizontalSpace = measure("UI/Config/ReportSelectionList/HorizontalSpace");
    const wxBitmap checkOn = WXUtils::loadBitmap(oem.getValue("UI/Graphics/WindowReport/CheckboxOn"));
    const wxBitmap checkOff = WXUtils::loadBitmap(oem.getValue("UI/Graphics/WindowReport/CheckboxOff"));
    // Zero when the picture didn't load. onCheckClick uses this width to decide whether a click
    // hit the box.
    m_checkBoxWidth = checkOn.IsOk() ? checkOn.GetWidth() : 0;

    m_grid->SetColLabelSize(0);
    m_grid->SetRowLabelSize(0);
    m_grid->EnableEditing(false);
    // A missing or negative height falls back to 25 pixels; the second argument also resizes rows
    // that exist already.
    m_grid->SetDefaultRowSize(measures.itemHeight > 0 ? measures.itemHeight : 25, true);
    m_grid->EnableGridLines(false);
    m_grid->SetSelectionMode(wxGrid::wxGridSelectRows);
    m_grid->SetCellHighlightROPenWidth(0);
    m_grid->SetCellHighlightPenWidth(0);
    // The grid takes ownership of the renderer, so it isn't deleted here.
    m_grid->SetDefaultRenderer(new GridCellRendererReportSelection(measures, kKeyPrefix, checkOn, checkOff));
    c.applyStyle(m_grid, "ReportSelectionList");
    m_grid->SetDefaultCellBackgroundColour(c.getBackgroundColor("ReportSelectionList"));

    // Old rows go first, so that row i stands for operation i after a repeated call too.
    if (m_grid->GetNumberRows() > 0) m_grid->DeleteRows(0, m_grid->GetNumberRows());
    const int32_t count = c.getOperationManager().getOperationCount();
    if (count > 0) m_grid->AppendRows(count);
    // The text starts as the row number, "3" for row 3. ReportSelection later reads and writes the
    // on or off state in this same text, so it must not be replaced by something meant for
    // display.
    for (int32_t row = 0; row < count; ++row) m_grid->SetCellValue(row, 0, wxString::Format("%i", row));
    m_main->Layout();
    // The first report isn't built here but in onIdle, once the dialog is running.
    m_refresh.request();
}

// Only asks for a refresh; the costly rebuild waits for onIdle instead of running inside the
// notification.
bool QZMReport::onOperationCompleted(const std::string&) {
    m_refresh.request();
    return true;
}

bool QZMReport::onOperationStarted(const std::string&) {
    m_refresh.request();
    return true;
}

// Entry i of the result belongs to row i, and so to operation i.
std::vector<bool> QZMReport::getSelection() const {
    std::vector<std::string> texts;
    for (int row = 0; row < m_grid->GetNumberRows(); ++row) texts.push_back(m_grid->GetCellValue(row, 0).utf8_string());
    return ReportSelection::getStates(texts);
}

// state gets a row's old state and returns the new one. The loop stops at the smaller of the two
// counts: with 5 rows and 4 operations it covers rows 0 to 3. One refresh is requested for the
// whole change, not one for each row.
void QZMReport::setAll(const std::function<bool(bool on)>& state) {
    const int rows = std::min(m_grid->GetNumberRows(), static_cast<int>(controller().getOperationManager().getOperationCount()));
    for (int row = 0; row < rows; ++row) {
        const std::string text = m_grid->GetCellValue(row, 0).utf8_string();
        const bool on = state(ReportSelection::isSelectionOn(text));
        m_grid->SetCellValue(row, 0, wxString::FromUTF8(ReportSelection::setSelectionState(on, text)));
    }
    m_grid->ForceRefresh();
    m_refresh.request();
}

void QZMReport::onSelectAll() { setAll([](bool) { return true; }); }

void QZMReport::onSelectNone() { setAll([](bool) { return false; }); }

// The only one of the three that looks at the old state: rows that were on go off, and the others
// go on.
void QZMReport::onToggleSelection() { setAll([](bool on) { return !on; }); }

// x counts from the left edge of the row's cell. A click beside the check box, or on no row at
// all, changes nothing.
void QZMReport::onCheckClick(int row, int x) {
    if (row < 0 || row >= m_grid->GetNumberRows()) return;
    if (!ReportSelection::isCheckBoxHit(x, m_measures.horizontalSpace, m_checkBoxWidth)) return;
    const std::string text = m_grid->GetCellValue(row, 0).utf8_string();
    m_grid->SetCellValue(
        row, 0, wxString::FromUTF8(ReportSelection::setSelectionState(!ReportSelection::isSelectionOn(text), text)));
    // Only the changed cell is repainted at once; the report follows with the refresh.
    m_grid->RefreshBlock(row, 0, row, 0);
    m_refresh.request();
}

// Skip lets the grid handle the click too, so the row is still selected as usual.
void QZMReport::onCellLeftClick(wxGridEvent& event) {
    event.Skip();
    // The position in the list's cell area, scrolled or not.
    int x = 0;
    int y = 0;
    // With the list scrolled 30 pixels to the right, a click at 12 becomes 42. Column 0 starts at
    // 0, so onCheckClick gets 42, the true distance from the cell's edge.
    m_grid->CalcUnscrolledPosition(event.GetPosition().x, event.GetPosition().y, &x, &y);
    onCheckClick(event.GetRow(), x - m_grid->CellToRect(event.GetRow(), 0).GetX());
}

void QZMReport::onGridSize(wxSizeEvent& event) {
    event.Skip();
    // After the grid has laid out its own windows: the cell area's width.
    CallAfter([this] {
        if (m_grid->GetNumberCols() < 1) return;
        // The cell window's width leaves out a vertical scroll bar, so the single column fills the
        // list without sideways scrolling. At least 1 is kept for a list squeezed to nothing.
        m_grid->SetColSize(0, std::max(1, m_grid->GetGridWindow()->GetClientSize().GetWidth()));
    });
}

// The time is passed in, so m_refresh decides whether a requested rebuild is due yet; most idle
// events may pass without work.
void QZMReport::onIdle(wxIdleEvent& event) {
    event.Skip();
    if (m_refresh.isDue(static_cast<int64_t>(Utils::nowMicroseconds()))) rebuildView();
}

// The view and the printout both come from here, with the same selection and image folder. Saving
// goes to the builder directly, because there an error must reach the user.
std::string QZMReport::buildHTML() {
    std::vector<std::string> errors;  // the view shows what it can
    return m_builder.buildHTML(getSelection(), m_imageFolder, errors);
}

void QZMReport::rebuildView() {
    // Marked as rebuilt before the HTML is made, so that a request arriving during the build isn't
    // wiped out by a later mark. The clock must be the same as in onIdle.
    m_refresh.rebuilt(static_cast<int64_t>(Utils::nowMicroseconds()));
    // The rows show the statuses too.
    m_grid->ForceRefresh();
    const std::string html = buildHTML();
    int x = 0;
    int y = 0;
    // SetPage jumps back to the top, so the scroll position is read before it and restored after
    // it. Both calls count in scroll units, and freezing the view hides the jump.
    m_view->GetViewStart(&x, &y);
    m_view->Freeze();
    m_view->SetPage(wxString::FromUTF8(html));
    m_view->Scroll(x, y);
    m_view->Thaw();
}

// replace tells the builder whether an existing file may be overwritten. A failure is shown to the
// user here, with the reason and the file name, so callers needn't report it again.
bool QZMReport::saveTo(const std::string& path, bool replace) {
    std::string error;
    if (m_builder.save(path, getSelection(), replace, error)) return true;
    Translation::Variables variables;
    Translation::setVariable("Reason", variables, error);
    Translation::setVariable("Filename", variables, path);
    m_messenger(translate("WindowReport.SaveFailedMessage", variables), translate("WindowReport.SaveFailedTitle"),
                0x4);
    return false;
}

void QZMReport::save() {
    // An empty report is not saved as if it held the run.
    const size_t rows = static_cast<size_t>(controller().getOperationManager().getOperationCount());
    // The operation count is passed along, so the test is made against the operations there are.
    if (!ReportSelection::anySelected(getSelection(), rows)) {
        m_messenger(translate("WindowReport.NothingSelectedMessage"), translate("WindowReport.NothingSelectedTitle"),
                    0x4);
        return;
    }
    ConfigNode* config = controller().getConfiguration();
    std::string lastFolder;
    wxString name = "index.html";
    if (config != nullptr && config->hasValue("ReportFileName")) {
        const std::string last = config->getValue("ReportFileName").getString();
        // A last path of "/home/u/run.html" proposes the name "run.html" and the folder "/home/u";
        // without a saved path the name stays "index.html".
        const size_t slash = last.find_last_of('/');
        lastFolder = slash == std::string::npos ? std::string() : last.substr(0, slash);
        name = wxString::FromUTF8(slash == std::string::npos ? last : last.substr(slash + 1));
    }
    // Home until a report was saved, then the folder used last while it exists.
    const wxString folder = wxString::FromUTF8(Files::dialogStartFolder(lastFolder, wxGetHomeDir().utf8_string()));
    const wxString chosen =
        m_chooser(translate("WindowReport.SaveDialogMessage"), folder, name,
                  translate("WindowReport.FileFilterHTML") + "(*.html)|*.html|" +
                      translate("WindowReport.FileFilterAll") + "(*.*)|*.*");
    // An empty path means the dialog was cancelled; nothing is remembered or written.
    if (chosen.empty()) return;
    const std::string path = chosen.utf8_string();
    // Judged before the path is remembered and before any writing. A target known to be on a card
    // is refused without a choice, while an unclear one is left to the user.
    const PathPlace place = controller().placeOnCardsOfRun(path);
    if (place == PathPlace::onDevice) {
        Translation::Variables variables;
        Translation::setVariable("Filename", variables, path);
        m_messenger(translate("WindowReport.OnCardMessage", variables), translate("WindowReport.OnCardTitle"), 0x4);
        return;
    }
    if (place == PathPlace::untold) {
        // It may lie on a card of the run: asked, No by default.
        Translation::Variables variables;
        Translation::setVariable("Filename", variables, path);
        Translation::setVariable("Why", variables, whyPlaceUntold(path));
        // Any answer but 0x2 gives up, so a message box that is merely closed with another result
        // saves nothing.
        if (m_messenger(translate("WindowReport.PlaceUntoldMessage", variables),
                        translate("WindowReport.PlaceUntoldTitle"), 0x8A) != 0x2)
            return;
    }
    // Remembered as soon as the place is accepted, even if the user then declines to overwrite or
    // the saving fails.
    if (config != nullptr) config->getValue("ReportFileName").setString(path);
    // A link counts as a file too: the question comes first, and only the link
    // itself is replaced.
    const bool exists = wxFileName::Exists(chosen, wxFILE_EXISTS_ANY | wxFILE_EXISTS_NO_FOLLOW);
    if (exists) {
        Translation::Variables variables;
        Translation::setVariable("Filename", variables, path);
        if (m_messenger(translate("ReportWindow.OverwriteWarningMessage", variables),
                        translate("ReportWindow.OverwriteWarningTitle", variables), 0x8A) != 0x2)
            return;
    }
    // Passes on what the check found instead of a plain true: if nothing was there, the user was
    // asked nothing, and the builder is not given leave to replace a file that has appeared since.
    saveTo(path, exists);
}

// Checks the selection and the helper folders, prepares the dialog with the last output file, and
// prints under a guard that judges the chosen target. Afterwards at most one message tells the
// outcome, and the output file is remembered only after success.
void QZMReport::print() {
    // An empty report is not printed as if it held the run.
    const size_t rows = static_cast<size_t>(controller().getOperationManager().getOperationCount());
    if (!ReportSelection::anySelected(getSelection(), rows)) {
        m_messenger(translate("WindowReport.NothingSelectedPrintMessage"),
                    translate("WindowReport.NothingSelectedPrintTitle"), 0x4);
        return;
    }
    // Comes before the print dialog is opened, because these folders are a matter of printing
    // itself and not of the target chosen later.
    if (!mayUsePrintFolders()) return;
    wxPrintDialogData data;
    data.SetAllPages(true);
    // Printing to a file starts at home, then at the file printed to last.
    ConfigNode* config = controller().getConfiguration();
    const std::string last =
        config != nullptr && config->hasValue("PrintFileName") ? config->getValue("PrintFileName").getString() : "";
    setPrintOutputURI(data.GetPrintData(), PrintFile::toURI(PrintFile::proposed(last, wxGetHomeDir().utf8_string())));
    ReportPrintout printout(translate("WindowReport.PrintJobName"));
    // The base folder gets a closing slash and is marked as a directory, so image names in the
    // report are looked up inside it.
    printout.SetHtmlText(wxString::FromUTF8(buildHTML()), wxString::FromUTF8(m_imageFolder + "/"), true);
    // Filled by mayPrintTo only when the target lies on a card. If the user merely answers no, it
    // stays empty and no further message follows.
    std::string refused;
    // A file there that could not be moved aside, and why.
    std::string notAside, notAsideWhy;
    // Opened inside the guard's callback and closed after printing, so it is declared outside the
    // inner block.
    PrintTarget target;
    bool stopped = false;
    bool printed = false;
    bool failed = false;
    {
        // Judged once the dialog has closed, before anything is written there.
        const PrintOutputGuard guard([&](const std::string& uri) {
            // The steps depend on each other: a refused target leaves the path empty, so
            // target.open isn't called for it. An output without a local path skips that call too.
            stopped = !mayPrintTo(uri, refused);
            const std::string path = stopped ? std::string() : PrintFile::fromURI(uri);
            if (!path.empty() && !target.open(path)) {
                notAside = path;
                // The error is read right after the failed open, before another call can change
                // it.
                notAsideWhy = Platform::errorText(Platform::getLastError());
                stopped = true;
            }
            return !stopped;
        });
        // Lives only in this block, so the normal log target is back before any message is shown
        // below.
        const ToolkitErrorsKept errors;
        printed = m_printer(printout, data);
        // Read while errors still exists. False from the printer without a logged error is taken
        // as a cancelled dialog, which needs no message.
        failed = !printed && errors.anyError();
    }
    // Closed before the messages, since tellPrintFailed reports what became of the file. A print
    // that was stopped counts as not printed, even if the toolkit returned true.
    target.close(printed && !stopped);
    if (!refused.empty()) {
        Translation::Variables variables;
        Translation::setVariable("Filename", variables, refused);
        m_messenger(translate("WindowReport.PrintOnCardMessage", variables),
                    translate("WindowReport.PrintOnCardTitle"), 0x4);
        return;
    }
    if (!notAside.empty()) {
        Translation::Variables variables;
        Translation::setVariable("Filename", variables, notAside);
        Translation::setVariable("Why", variables, notAsideWhy);
        m_messenger(translate("WindowReport.PrintNotSetAsideMessage", variables),
                    translate("WindowReport.PrintFailedTitle"), 0x4);
        return;
    }
    // A stop by the guard may itself cause toolkit errors; those are not reported as a failed
    // print.
    if (failed && !stopped) {
        tellPrintFailed(target);
        return;
    }
    if (!printed || stopped) return;
    // Taken from the data the printer callable copied back, so it is the output chosen in the
    // dialog and not the one proposed. An output that gives no file path leaves the remembered one
    // as it was.
    const std::string file = PrintFile::fromURI(getPrintOutputURI(data.GetPrintData()));
    if (config != nullptr && !file.empty()) config->getValue("PrintFileName").setString(file);
}

// Judges the temporary folder and the folders of the file chooser's stores one by one. The first
// one on a card ends printing at once. An unclear one is asked about, and after the answer 0x2 the
// loop goes on, so several questions can follow each other.
bool QZMReport::mayUsePrintFolders() {
    std::vector<std::string> folders{g_get_tmp_dir()};
    for (const std::string& folder : Platform::chooserStoreFolders()) folders.push_back(folder);
    for (const std::string& folder : folders) {
        const PathPlace place = controller().placeOnCardsOfRun(folder);
        if (place == PathPlace::elsewhere) continue;
        Translation::Variables variables;
        Translation::setVariable("Folder", variables, folder);
        if (place == PathPlace::onDevice) {
            m_messenger(translate("WindowReport.PrintFolderOnCardMessage", variables),
                        translate("WindowReport.PrintOnCardTitle"), 0x4);
            return false;
        }
        Translation::setVariable("Why", variables, whyPlaceUntold(folder));
        if (m_messenger(translate("WindowReport.PrintFolderUntoldMessage", variables),
                        translate("WindowReport.PrintPlaceUntoldTitle"), 0x8A) != 0x2)
            return false;
    }
    return true;
}

// Needs target.close to have run. The first match wins: without a path the message is general;
// with a name kept aside that name is told; after that comes the case where the old file was put
// back; what remains is a plain failure for the file.
void QZMReport::tellPrintFailed(const PrintTarget& target) {
    Translation::Variables variables;
    Translation::setVariable("Filename", variables, target.path());
    Translation::setVariable("Aside", variables, target.asideName());
    const char* key = target.path().empty()          ? "WindowReport.PrintFailedMessage"
                      : !target.asideName().empty() ? "WindowReport.PrintFailedKeptAsideMessage"
                      : target.wasPutBack()         ? "WindowReport.PrintFailedPutBackMessage"
                                                    : "WindowReport.PrintFailedFileMessage";
    m_messenger(translate(key, variables), translate("WindowReport.PrintFailedTitle"), 0x4);
}

// Returns whether printing to uri may go on. A place elsewhere passes silently and one on a card
// is refused through refused, which print turns into its message.
bool QZMReport::mayPrintTo(const std::string& uri, std::string& refused) {
    const std::string path = PrintFile::fromURI(uri);
    // Without a local path there is nothing to look up, so the place counts as unclear. The
    // question then shows the URI itself and its own reason.
    const PathPlace place = path.empty() ? PathPlace::untold : controller().placeOnCardsOfRun(path);
    if (place == PathPlace::elsewhere) return true;
    if (place == PathPlace::onDevice) {
        refused = path;
        return false;
    }
    // It may lie on a card of the run: asked, No by default.
    Translation::Variables variables;
    Translation::setVariable("Filename", variables, path.empty() ? uri : path);
    Translation::setVariable("Why", variables,
                             path.empty() ? translate("WindowReport.PrintNotLocal").utf8_string() : whyPlaceUntold(path));
    return m_messenger(translate("WindowReport.PrintPlaceUntoldMessage", variables),
                       translate("WindowReport.PrintPlaceUntoldTitle"), 0x8A) == 0x2;
}

// The dialog can live on the stack because ShowModal returns only once it has ended; leaving the
// function then runs the destructor, which unregisters it from the operation manager.
void QZMReportLauncher::runReport(wxWindow* parent) {
    QZMReport dialog(parent, "Report", wxSize(800, 560));
    dialog.ShowModal();
}
