/*
 * Lets the user choose the device or image file to recover from, and save a device to an image
 * file. The grid has one column, and row n stands for entry n of DeviceChoice::rows();
 * refreshDeviceList rebuilds the rows, refreshData puts the cursor on the chosen one. Filling the
 * grid raises the same select events as the user does, so both methods mark m_refreshingRows and
 * onDeviceSelected ignores events meanwhile. Opening a file is split in two: the click sets a flag
 * and the next idle event shows the dialog. Successful opens and saves end in refreshAfterChange,
 * failures in a message from tell.
 */
#include "recovery-ui/PageDevice.h"

#include <wx/app.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/utils.h>
#include <wx/grid.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>

#include "UiText.h"
#include "framework/ConfigNode.h"
#include "framework/ConfigValue.h"
#include "framework/DialogFolder.h"
#include "recovery-app/KXBaseController.h"
#include "recovery-ui/DeviceChoice.h"
#include "recovery-ui/DialogSave.h"
#include "recovery-ui/GridCellRendererDevice.h"
#include "recovery-ui/GridTabbing.h"
#include "recovery-ui/KXController.h"
#include "RowRefresh.h"
#include "recovery-ui/WindowMain.h"
#include "recovery-ui/PathChooser.h"
#include "widgets/SkinReaders.h"
#include "widgets/TransparentButton.h"
#include "widgets/TransparentText.h"

namespace KXUI {

namespace {

constexpr wxWindowID kDevicePageId = 10021;
constexpr wxWindowID kDeviceGridId = 10018;
constexpr wxWindowID kOpenFileId = 10060;
constexpr wxWindowID kSaveFileId = 10107;
std::string readOpenFilePath() {
    ConfigNode* settings = Application::Controller::getController()->getConfiguration();
    // The stored folder is empty when there is no configuration; the home folder is passed along
    // as the alternative start.
    const std::string stored = settings != nullptr ? settings->getValue("OpenFilePath").getString() : std::string();
    return Files::dialogStartFolder(stored, wxGetHomeDir().utf8_string());
}

// The folder of the file the user chose.
void writeOpenFilePath(const wxString& path) {
    // For /data/images/disk.img this stores /data/images. Opening and saving share the one key, so
    // each dialog starts from the folder last used by either.
    if (ConfigNode* settings = Application::Controller::getController()->getConfiguration())
        settings->getValue("OpenFilePath").setString(wxFileName(path).GetPath().utf8_string());
}

}  // namespace

wxIMPLEMENT_DYNAMIC_CLASS(PageDevice, BasePage);

wxBEGIN_EVENT_TABLE(PageDevice, BasePage)
    EVT_IDLE(PageDevice::onOpenImageFile)
    EVT_GRID_SELECT_CELL(PageDevice::onDeviceSelected)
    EVT_BUTTON(kOpenFileId, PageDevice::onOpenFileClicked)
    EVT_BUTTON(kSaveFileId, PageDevice::onSaveImage)
wxEND_EVENT_TABLE()

PageDevice::PageDevice(wxWindow* parent, const wxSize& size) {
    // Clicks handled by the event table above do not travel on to the parent window.
    SetExtraStyle(wxWS_EX_BLOCK_EVENTS);
    Create(parent, kDevicePageId, wxDefaultPosition, size, wxTAB_TRAVERSAL);
    createControls();
    Centre(wxBOTH);
}

PageDevice::~PageDevice() {
    // Members are destroyed before the base class destroys the child windows, so the buttons
    // outlive their controllers for a moment. Detaching first leaves no button tied to a
    // controller that is gone.
    m_saveFileButtonController.attachTo(nullptr);
    m_openFileButtonController.attachTo(nullptr);
}

void PageDevice::createControls() {
    auto* page = new wxBoxSizer(wxHORIZONTAL);
    SetSizer(page);
    auto* column = new wxBoxSizer(wxVERTICAL);
    page->Add(column, 1, wxEXPAND | wxALL, 5);
    m_headerLabel = new WXUtils::TransparentText(this, "LabelDeviceListHeader");
    column->Add(m_headerLabel, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
    auto* gridRow = new wxBoxSizer(wxHORIZONTAL);
    column->Add(gridRow, 1, wxEXPAND, 5);
    // Both bitmaps start out empty; applyGraphics loads the pictures.
    m_imageBitmap = new wxStaticBitmap(this, wxID_STATIC, wxNullBitmap, wxDefaultPosition, wxDefaultSize, 0,
                                       "staticBitmap");
    gridRow->Add(m_imageBitmap, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    m_deviceGrid = new wxGrid(this, kDeviceGridId, wxDefaultPosition, wxSize(200, 150),
                              wxHSCROLL | wxVSCROLL | wxSUNKEN_BORDER, "grid");
    m_deviceGrid->SetDefaultColSize(50);
    m_deviceGrid->SetDefaultRowSize(25);
    m_deviceGrid->SetColLabelSize(25);
    m_deviceGrid->SetRowLabelSize(50);
    // The single column created here is the one refreshData stretches and refreshDeviceList fills.
    // The one starting row is a placeholder that the first refreshDeviceList deletes.
    m_deviceGrid->CreateGrid(1, 1, wxGrid::wxGridSelectCells);
    // Tab leaves the list, so the keyboard reaches the buttons and Next.
    m_deviceGrid->SetTabBehaviour(wxGrid::Tab_Leave);
    leaveGridByTab(m_deviceGrid);
    gridRow->Add(m_deviceGrid, 1, wxEXPAND | wxALL, 5);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    column->Add(buttons, 0, wxALIGN_RIGHT, 5);
    // Builds a button with its label below and hands both back through the reference parameters.
    // The text is a placeholder until applyTranslation runs.
    auto addButton = [&](wxWindowID id, WXUtils::TransparentButton*& button, WXUtils::TransparentText*& label) {
        auto* box = new wxBoxSizer(wxVERTICAL);
        buttons->Add(box, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
        button = new WXUtils::TransparentButton(this, id);
        box->Add(button, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
        label = new WXUtils::TransparentText(this, "Static text");
        box->Add(label, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
    };
    addButton(kOpenFileId, m_openFileButton, m_openFileLabel);
    addButton(kSaveFileId, m_saveFileButton, m_saveFileLabel);
    auto* footer = new wxBoxSizer(wxHORIZONTAL);
    column->Add(footer, 0, wxEXPAND | wxALL, 5);
    m_footerBitmap = new wxStaticBitmap(this, wxID_STATIC, wxNullBitmap, wxDefaultPosition, wxDefaultSize, 0,
                                        "staticBitmap");
    footer->Add(m_footerBitmap, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    m_footerLabel = new WXUtils::TransparentText(this, "LabelDeviceListFooter");
    footer->Add(m_footerLabel, 1, wxEXPAND | wxALL, 5);
}

void PageDevice::applyGraphics() {
    applyStyle(this, "Main");
    // The grid takes over the renderer with SetDefaultRenderer and releases it when another one
    // replaces it or the grid goes, so it must not be deleted here. Metrics and key prefix are
    // filled in before the handover.
    auto* renderer = new GridCellRendererDevice();
    renderer->metrics = readListRowMetrics("UI/Config/DeviceList");
    renderer->textKeyPrefix = "PageDevice.";
    // Label sizes of zero hide the column header and the row numbers, so the grid looks like a
    // plain list.
    m_deviceGrid->SetColLabelSize(0);
    m_deviceGrid->SetRowLabelSize(0);
    m_deviceGrid->EnableEditing(false);
    // The true also resizes rows that are already there; otherwise they would keep the height of
    // 25 set in createControls.
    m_deviceGrid->SetDefaultRowSize(renderer->metrics.itemHeight, true);
    m_deviceGrid->EnableGridLines(false);
    m_deviceGrid->SetSelectionMode(wxGrid::wxGridSelectRows);
    // The selected row is shown as a whole, so the frame that a grid draws around its current cell
    // is switched off, for writable and read-only cells alike.
    m_deviceGrid->SetCellHighlightROPenWidth(0);
    m_deviceGrid->SetCellHighlightPenWidth(0);
    m_deviceGrid->SetDefaultRenderer(renderer);
    applyStyle(m_deviceGrid, "DeviceList");
    m_imageBitmap->SetBitmap(WXUtils::loadBitmap(oemRoot().getValue("UI/Graphics/PageDevice/Image")));
    m_footerBitmap->SetBitmap(WXUtils::loadBitmap(oemRoot().getValue("UI/Graphics/PageDevice/DeviceListFooter")));
    applyStyle(m_headerLabel, "GenericTitle");
    applyStyle(m_footerLabel, "GenericText");
    WXUtils::readPushButtonGraphics(oemRoot().getGroup("UI/Graphics/PageDevice/ButtonOpenFile"),
                                    m_openFileButtonController);
    m_openFileButtonController.attachTo(m_openFileButton);
    WXUtils::readPushButtonGraphics(oemRoot().getGroup("UI/Graphics/PageDevice/ButtonSaveFile"),
                                    m_saveFileButtonController);
    m_saveFileButtonController.attachTo(m_saveFileButton);
    applyStyle(m_openFileLabel, "ButtonLabel");
    applyStyle(m_saveFileLabel, "ButtonLabel");
    // Each button goes with its label. Hiding is decided here by configuration, while updateState
    // decides whether a visible save button can be used.
    const bool showOpen = oemSwitch("Settings/ShowOpenFile");
    m_openFileButton->Show(showOpen);
    m_openFileLabel->Show(showOpen);
    const bool showSave = oemSwitch("Settings/ShowSaveFile");
    m_saveFileButton->Show(showSave);
    m_saveFileLabel->Show(showSave);
}

void PageDevice::applyTranslation() {
    m_headerLabel->SetLabel(tr("PageDevice.LabelDeviceListHeader"));
    m_footerLabel->SetLabel(tr("PageDevice.LabelDeviceListFooter"));
    // Measured after the new text is set and before Layout, so that the page is laid out for the
    // text it will show.
    m_footerLabel->measureText(520);
    m_openFileLabel->SetLabel(tr("PageDevice.LabelOpenFile"));
    m_saveFileLabel->SetLabel(tr("PageDevice.LabelSaveFile"));
    Layout();
    // The cell values stay the same when the language changes, so the grid has to be told to
    // repaint for its renderer to draw the rows again.
    m_deviceGrid->Refresh(true);
}

void PageDevice::updateState() {
    auto* controller = KXApp::KXBaseController::getBaseController();
    // DeviceChoice is built afresh from the controller at each use, so the page keeps no copy of
    // the choice that could go stale.
    m_saveFileButton->Enable(controller != nullptr && DeviceChoice(*controller).canSaveImage());
}

bool PageDevice::isNextEnabled() {
    auto* controller = KXApp::KXBaseController::getBaseController();
    return controller != nullptr && DeviceChoice(*controller).isNextEnabled();
}

// A last check before the page is left: the image file may have vanished since it was chosen.
// False keeps the user here. Without a controller there is nothing to object to and the answer is
// true, whereas isNextEnabled answers false in that case.
bool PageDevice::canGoNext() {
    auto* controller = KXApp::KXBaseController::getBaseController();
    if (controller == nullptr || !DeviceChoice(*controller).isSelectedImageGone()) return true;
    // The message comes before the refresh, as it names the device that is selected now and the
    // refresh may change the selection.
    tell("PageDevice.ImageGoneTitle", "PageDevice.ImageGoneMessage", controller->getSelectedDevice());
    refreshAfterChange();  // drops its row
    return false;
}

void PageDevice::refreshData() {
    // SetGridCursor below raises the select event that onDeviceSelected handles; without this mark
    // a mere refresh would choose a row. refreshDeviceList calls this method with its own mark
    // still in place, so the marks have to nest.
    RowRefresh refresh(m_refreshingRows);
    // The single column takes the full visible width, worked out again at each refresh because the
    // page may have been resized.
    m_deviceGrid->SetColSize(0, m_deviceGrid->GetClientSize().x);
    auto* controller = KXApp::KXBaseController::getBaseController();
    if (controller != nullptr) {
        const int row = DeviceChoice(*controller).selectedRow();
        // The chosen row can be missing from the grid, or negative when nothing is chosen; then no
        // row is selected here.
        if (row >= 0 && row < m_deviceGrid->GetNumberRows()) {
            m_deviceGrid->SetGridCursor(row, 0);
            m_deviceGrid->SelectRow(row);
            m_deviceGrid->MakeCellVisible(row, 0);
        } else if (m_deviceGrid->GetGridCursorRow() < 0 && m_deviceGrid->GetNumberRows() > 0) {
            // Rebuilt rows leave no cursor: the grid would keep Tab and the
            // arrows would move nowhere. The cursor alone chooses nothing.
            m_deviceGrid->SetGridCursor(0, 0);
        }
    }
    KXController* shell = KXController::get();
    if (shell == nullptr) return;
    // The choice may have changed, so the navigation and the buttons of the page on display are
    // brought up to date as well. Either may be absent, hence the separate checks.
    if (shell->getMainWindow() != nullptr) shell->getMainWindow()->updateNavigation();
    if (shell->getPage() != nullptr) shell->getPage()->updateState();
}

void PageDevice::refreshDeviceList() {
    RowRefresh refresh(m_refreshingRows);
    // The old rows go first, so appending below starts at row 0 and grid rows match the indexes of
    // rows(). selectedRow and chooseRow rely on that match.
    if (m_deviceGrid->GetNumberRows() > 0) m_deviceGrid->DeleteRows(0, m_deviceGrid->GetNumberRows());
    if (auto* controller = KXApp::KXBaseController::getBaseController()) {
        // An image file chosen in an earlier run is listed again.
        controller->reopenSelectedImage();
        // Asked after the reopening above, or the reopened image would be missing from the list.
        const std::vector<std::string> rows = DeviceChoice(*controller).rows();
        if (!rows.empty()) m_deviceGrid->AppendRows(int(rows.size()));
        for (size_t row = 0; row < rows.size(); ++row)
            m_deviceGrid->SetCellValue(int(row), 0, wxString::FromUTF8(rows[row]));
    }
    // Runs without a controller too: the list is then empty, but the column width still has to be
    // set.
    refreshData();
}

// Used after an image was opened or saved, or was found to be gone. It rebuilds the list and then
// refreshes the shell's current page, its navigation and its buttons, in that order, so that the
// button states are worked out from the new rows and choice.
void PageDevice::refreshAfterChange() {
    refreshDeviceList();
    KXController* shell = KXController::get();
    if (shell == nullptr) return;
    if (shell->getPage() != nullptr) shell->getPage()->refreshData();
    if (shell->getMainWindow() != nullptr) shell->getMainWindow()->updateNavigation();
    if (shell->getPage() != nullptr) shell->getPage()->updateState();
}

void PageDevice::onOpenFileClicked(wxCommandEvent&) {
    // Only notes the wish; the dialog opens from the idle handler, after this click has been dealt
    // with completely.
    m_openFileRequested = true;
}

void PageDevice::onOpenImageFile(wxIdleEvent& event) {
    // Skipped first, on each path, so that other idle processing is not cut off by this handler.
    event.Skip();
    if (!m_openFileRequested) return;
    // Cleared before the dialog opens: a modal dialog runs its own event loop, whose idle events
    // can come back here, and a flag still set would open a second dialog on top of the first.
    m_openFileRequested = false;
    auto* controller = KXApp::KXBaseController::getBaseController();
    if (controller == nullptr) return;
    const wxString start = wxString::FromUTF8(readOpenFilePath());
    const wxString chosen = choosePath(this, tr("PageDevice.OpenFileDialogTitle"), start, [&] {
        wxFileDialog dialog(this, tr("PageDevice.OpenFileDialogTitle"), start,
                            wxEmptyString,
                            wxString::FromUTF8(KXUI::imageFileWildcard(tr("PageDevice.ImageFiles").utf8_string(),
                                                                       tr("PageDevice.AllFiles").utf8_string())),
                            wxFD_OPEN | wxFD_FILE_MUST_EXIST, wxDefaultPosition, wxDefaultSize, "filedlg");
        // Cancelling gives an empty string, which ends the request below without touching the
        // selection or the remembered folder.
        return dialog.ShowModal() == wxID_OK ? dialog.GetPath() : wxString();
    });
    if (chosen.empty()) return;
    // The folder is remembered before the file is tried, so the next dialog starts there even if
    // this file cannot be opened.
    writeOpenFilePath(chosen);
    // A file that cannot be opened selects nothing.
    ImageFileState state = ImageFileState::Usable;
    if (!DeviceChoice(*controller).openImage(chosen.utf8_string(), &state)) {
        // An empty file and a vanished one have messages of their own; for other failures the
        // general one is used.
        tell("PageDevice.OpenFailedTitle",
             state == ImageFileState::Empty  ? "PageDevice.ImageEmptyMessage"
             : state == ImageFileState::Gone ? "PageDevice.ImageGoneMessage"
                                             : "PageDevice.OpenFailedMessage",
             chosen.utf8_string());
        return;
    }
    refreshAfterChange();
}

// Shows a translated message about a path. The texts can use the properties of the selected
// source, if there is one, and Filename, which is set to the path given by the caller. Without a
// KXController nothing is shown.
void PageDevice::tell(const std::string& titleKey, const std::string& messageKey, const std::string& path) {
    auto* controller = KXController::get();
    if (controller == nullptr) return;
    Translation::Variables variables;
    DeviceChoice choice(*controller);
    if (const KX::Source* source = choice.selectedSource()) controller->exportDeviceProperties(variables, source);
    Translation::setVariable("Filename", variables, path);
    const std::u16string title = Application::Controller::getController()->translate(titleKey, variables);
    const std::u16string message = Application::Controller::getController()->translate(messageKey, variables);
    controller->showMessage(message, title, 0x4, wxTheApp->GetTopWindow());
}

void PageDevice::onSaveImage(wxCommandEvent&) {
    auto* controller = KXController::get();
    if (controller == nullptr) return;
    // Repeats until a target is accepted, the user cancels or the source is gone. A refused target
    // leads back to the file dialog, which then starts in the folder just tried.
    for (;;) {
        const wxString start = wxString::FromUTF8(readOpenFilePath());
        const wxString chosen = choosePath(this, tr("PageDevice.SaveFileDialogTitle"), start, [&] {
            wxFileDialog dialog(this, tr("PageDevice.SaveFileDialogTitle"), start,
                                "Backup.IMG",
                                wxString::FromUTF8(KXUI::imageFileWildcard(tr("PageDevice.ImageFiles").utf8_string(),
                                                                           tr("PageDevice.AllFiles").utf8_string())),
                                wxFD_SAVE | wxFD_OVERWRITE_PROMPT, wxDefaultPosition, wxDefaultSize, "filedlg");
            return dialog.ShowModal() == wxID_OK ? dialog.GetPath() : wxString();
        }, true);
        if (chosen.empty()) return;
        writeOpenFilePath(chosen);
        const std::string path = chosen.utf8_string();
        // Inside this switch, continue goes on with the outer loop and shows the dialog again,
        // while break leaves just the switch and goes on to saving. A missing source returns
        // instead, since no other target would help.
        switch (DeviceChoice(*controller).checkImageTarget(path)) {
        case ImageTarget::SourceGone:
            tell("PageDevice.SourceGoneTitle", "PageDevice.SourceGoneMessage", path);
            return;
        case ImageTarget::SystemPath:
            tell("PageDevice.FileOnSystemPathTitle", "PageDevice.FileOnSystemPathMessage", path);
            continue;
        case ImageTarget::OnSource:
            tell("PageDevice.FileOnSourceDeviceTitle", "PageDevice.FileOnSourceDeviceMessage", path);
            continue;
        case ImageTarget::Accepted: break;
        }
        DialogSave save(controller->getMainWindow(), "DialogSave", wxSize(400, 300));
        // The order matters: the file is opened as an image only after run has reported success,
        // and the list is rebuilt only if that worked too. The new image is then the source that
        // was opened last.
        if (save.run(path) && DeviceChoice(*controller).openImage(path)) refreshAfterChange();
        return;
    }
}

void PageDevice::onDeviceSelected(wxGridEvent& event) {
    // Lets the grid go on with its own handling of the cursor move.
    event.Skip();
    auto* controller = KXApp::KXBaseController::getBaseController();
    // The row comes from the event: in row mode the arrow keys move the cursor
    // without selecting, and the keyboard chooses as the mouse does.
    if (controller == nullptr || event.GetRow() < 0 || m_refreshingRows) return;
    ImageFileState state = ImageFileState::Usable;
    // Both conditions are needed: a refusal that leaves the state at Usable is no fault of an
    // image file and passes without a message.
    if (!DeviceChoice(*controller).chooseRow(event.GetRow(), &state) && state != ImageFileState::Usable) {
        const std::vector<std::string> rows = DeviceChoice(*controller).rows();
        // The rows are read again after the failed choice, so the index is checked against the new
        // length; a row that no longer exists gives an empty path.
        const std::string path = size_t(event.GetRow()) < rows.size() ? rows[size_t(event.GetRow())] : std::string();
        tell("PageDevice.OpenFailedTitle",
             state == ImageFileState::Empty ? "PageDevice.ImageEmptyMessage" : "PageDevice.ImageGoneMessage", path);
        // Puts the cursor back on the row that is still chosen. The rows themselves are not
        // rebuilt here, in the middle of the grid's own select event.
        refreshData();
    }
}

}  // namespace KXUI
