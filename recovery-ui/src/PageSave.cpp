/*
 * Shows a save run: progress bar, status text, destination folder, preview, and a list with one
 * row per saved or failed file. createSaveController builds the SaveController and hands it this
 * page as its user interface. Files then arrive through setCurrentFile and the row functions, and
 * the run ends in showCompleted or showFailed, which both finish in showEnd. Questions about
 * folders go through ask, whose button value is turned into an answer. The counts live in the
 * KXController; the page itself keeps only the percentage and the flags for starting, stopped and
 * ended.
 */
#include "recovery-ui/PageSave.h"

#include <algorithm>
#include <filesystem>

#include <wx/app.h>
#include <wx/dirdlg.h>
#include <wx/dcmemory.h>
#include <wx/listctrl.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/toplevel.h>
#include <wx/stattext.h>

#include "BarePanel.h"
#include "ProgressBar.h"
#include "UiText.h"
#include "recovery-app/SaveController.h"
#include "recovery-ui/ChooserStart.h"
#include "recovery-app/ScanResult.h"
#include "recovery-app/ScanResultItem.h"
#include "recovery-ui/KXController.h"
#include "recovery-ui/SavedFindsText.h"
#include "recovery-ui/WindowMain.h"
#include "recovery-ui/PathChooser.h"
#include "widgets/TransparentButton.h"
#include "widgets/TransparentText.h"

namespace KXUI {

namespace {
constexpr wxWindowID kSavePageId = 10032;
constexpr wxWindowID kSaveProgressPanelId = 10033;
constexpr wxWindowID kFileListId = 10034;
constexpr wxWindowID kSaveStopId = 10035;
constexpr long kSavePageStyle = wxCAPTION | wxRESIZE_BORDER | wxSYSTEM_MENU | wxCLOSE_BOX | wxTAB_TRAVERSAL;
constexpr int kColumnCount = 5;
// Yes, No and Cancel, with the warning look.
constexpr int32_t kYesNoCancel =
    KXApp::PageHost::messageYes | KXApp::PageHost::messageNo | KXApp::PageHost::messageCancel | 1;

// An empty path gives an empty name, so setCurrentFile can be called without a destination.
std::string fileNameOf(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

// Falls back to 120 by 90 while there is no scan result, so the preview has a definite size from
// the beginning.
wxSize thumbnailSize() {
    KXController* controller = KXController::get();
    if (controller == nullptr || controller->getScanResult() == nullptr) return wxSize(120, 90);
    return controller->getScanResult()->getThumbnailSize();
}
}  // namespace

wxIMPLEMENT_DYNAMIC_CLASS(PageSave, BasePage);

wxBEGIN_EVENT_TABLE(PageSave, BasePage)
    EVT_BUTTON(kSaveStopId, PageSave::onStop)
wxEND_EVENT_TABLE()

PageSave::PageSave(wxWindow* parent, const wxSize& size) {
    SetExtraStyle(wxWS_EX_BLOCK_EVENTS);
    Create(parent, kSavePageId, wxDefaultPosition, size, kSavePageStyle);
    createControls();
    CentreOnParent(wxBOTH);
}

PageSave::~PageSave() {
    // The SaveController was given this page as its user interface, so it is destroyed first,
    // while the page's controls and other members all still exist.
    m_saveController.reset();
}

// The preview stands on the left, and a column with progress, status, destination and list fills
// the rest. In that column only the list row has proportion 1, so extra height goes to the list.
void PageSave::createControls() {
    auto* page = new wxBoxSizer(wxVERTICAL);
    SetSizer(page);
    auto* main = new wxBoxSizer(wxHORIZONTAL);
    page->Add(main, 1, wxEXPAND | wxALL, 5);
    m_previewBitmap = new wxStaticBitmap(this, wxID_STATIC, wxNullBitmap, wxDefaultPosition, wxDefaultSize, 0,
                                         "staticBitmap");
    main->Add(m_previewBitmap, 0, wxALL, 5);
    auto* column = new wxBoxSizer(wxVERTICAL);
    main->Add(column, 1, wxEXPAND | wxALL, 5);

    const auto label = [this](const char* text) {
        return new wxStaticText(this, wxID_STATIC, text, wxDefaultPosition, wxDefaultSize, 0, "staticText");
    };
    m_progressPrefixLabel = label("LabelSaveProgressPrefix");
    column->Add(m_progressPrefixLabel, 0, wxALL, 5);
    m_progressPanel = new BarePanel(this, kSaveProgressPanelId, wxDefaultPosition, wxDefaultSize,
                                    wxTAB_TRAVERSAL | wxNO_BORDER, "panel");
    column->Add(m_progressPanel, 0, wxEXPAND | wxALL, 5);
    auto* bar = new wxBoxSizer(wxHORIZONTAL);
    m_progressPanel->SetSizer(bar);
    // The text lies on top of the bar: the bar is the painted background of m_progressPanel, and
    // the transparent text lets it show through.
    m_progressText = new WXUtils::TransparentText(m_progressPanel, wxEmptyString, wxSize(-1, 24),
                                                  wxALIGN_CENTRE_HORIZONTAL | wxST_NO_AUTORESIZE);
    m_progressText->setCenterVertical(true);
    bar->Add(m_progressText, 1, wxALIGN_CENTER_VERTICAL);

    m_statusPrefixLabel = label("LabelSaveStatusPrefix");
    column->Add(m_statusPrefixLabel, 0, wxALL, 5);
    auto* status = new wxBoxSizer(wxHORIZONTAL);
    column->Add(status, 0, wxALL, 5);
    status->Add(5, 5, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    m_statusLabel = label("LabelSaveStatus");
    status->Add(m_statusLabel, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);

    m_destinationPrefixLabel = label("LabelSaveDestinationPrefix");
    column->Add(m_destinationPrefixLabel, 0, wxALL, 5);
    auto* destination = new wxBoxSizer(wxHORIZONTAL);
    column->Add(destination, 0, wxALL, 5);
    destination->Add(5, 5, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    m_destinationLabel = label("LabelSaveDestination");
    destination->Add(m_destinationLabel, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);

    auto* list = new wxBoxSizer(wxHORIZONTAL);
    column->Add(list, 1, wxEXPAND);
    m_fileList = new wxListCtrl(this, kFileListId, wxDefaultPosition, wxSize(100, 100), wxLC_REPORT, wxDefaultValidator,
                                "listCtrl");
    list->Add(m_fileList, 1, wxEXPAND | wxALL, 5);
    m_stopButton = new WXUtils::TransparentButton(this, kSaveStopId);
    list->Add(m_stopButton, 0, wxALIGN_BOTTOM | wxALL, 5);

    // Bound on the panel itself, because erase events do not travel up to the parent as button
    // clicks do; an entry in the page's event table would not see them.
    m_progressPanel->Bind(wxEVT_ERASE_BACKGROUND, &PageSave::onProgressPanelErase, this);
}

void PageSave::applyGraphics() {
    const wxSize size = thumbnailSize();
    // Minimum and maximum are both set to the thumbnail size, so the sizer cannot stretch or
    // squeeze the preview.
    m_previewBitmap->SetSize(size);
    m_previewBitmap->SetMinSize(size);
    m_previewBitmap->SetMaxSize(size);
    applyStyle(this, "Main");
    m_stopButtonController.attachTo(m_stopButton);
    WXUtils::readPushButtonGraphics(oemRoot().getGroup("UI/Graphics/PageSave/ButtonStop"), m_stopButtonController);
    applyStyle(m_progressPrefixLabel, "GenericPrefix");
    applyStyle(m_progressText, "ProgressBar");
    applyStyle(m_progressPanel, "Main");
    applyStyle(m_statusPrefixLabel, "GenericPrefix");
    applyStyle(m_statusLabel, "GenericText");
    applyStyle(m_destinationPrefixLabel, "GenericPrefix");
    applyStyle(m_destinationLabel, "GenericText");
    m_stopButton->Show(oemSwitch("Settings/ShowStopSave"));
    // The bar's colour must be there before the first paint.
    oemRoot().getValue("UI/Styles/ProgressBar/ProgressColor");
}

void PageSave::applyTranslation() {
    m_progressText->SetLabel(wxEmptyString);
    m_progressPrefixLabel->SetLabel(tr("PageScan.LabelProgressPrefix"));
    m_statusPrefixLabel->SetLabel(tr("PageScan.LabelStatusPrefix"));
    m_destinationPrefixLabel->SetLabel(tr("PageScan.LabelDestinationPrefix"));
    const char* const columns[kColumnCount] = {"PageSave.FileListColumnFileName", "PageSave.FileListColumnStatus",
                                               "PageSave.FileListColumnSize", "PageSave.FileListColumnProperties",
                                               "PageSave.FileListColumnDevice"};
    // The columns are inserted on the first call only. A later call, such as after a change of
    // language, just replaces the header texts, which keeps the rows and the column widths.
    const bool fresh = m_fileList->GetColumnCount() == 0;
    for (int index = 0; index < kColumnCount; ++index) {
        if (fresh) {
            m_fileList->InsertColumn(index, tr(columns[index]), wxLIST_FORMAT_LEFT, wxLIST_AUTOSIZE_USEHEADER);
        } else {
            wxListItem column;
            column.SetMask(wxLIST_MASK_TEXT);
            column.SetText(tr(columns[index]));
            m_fileList->SetColumn(index, column);
        }
    }
    if (fresh) sizeColumns(kColumnCount);
    if (KXController* controller = KXController::get())
        m_destinationLabel->SetLabel(wxString::FromUTF8(controller->getScanDirectory()));
    // Until the first file starts; later the run's events set the status.
    if (!m_saveController && !m_ended) m_statusLabel->SetLabel(tr("PageSave.LabelSaveStatusStarting"));
    Layout();
}

void PageSave::updateState() {
    KXController* controller = KXController::get();
    // Stop can be used only while a save thread exists, so updateState has to run again whenever a
    // run starts or ends.
    m_stopButton->Enable(controller != nullptr && controller->getSaveThread() != nullptr);
    m_stopButton->Refresh(true);
}

// Next needs a SaveController and no save thread, so it is off both before the run starts and
// while it is going on. Without a KXController only the first condition counts.
bool PageSave::isNextEnabled() {
    KXController* controller = KXController::get();
    return m_saveController != nullptr && (controller == nullptr || controller->getSaveThread() == nullptr);
}

void PageSave::createSaveController() {
    KXController* controller = KXController::get();
    // Once: the controller's start may ask first, and the idle events of
    // that question must not start a second one.
    if (controller == nullptr || m_saveController || m_startingSave) return;
    // m_saveController stays null until make_unique returns, so during the constructor only this
    // flag tells a nested call that a start is already under way.
    m_startingSave = true;
    updateProgress();  // the bar reads 0 % from the start, also while a question is open
    m_saveController = std::make_unique<KXApp::SaveController>(*this, *controller, *controller);
    m_startingSave = false;
    updateProgress();  // the new run's counts
}

// --- Progress and status -----------------------------------------------------------------------

void PageSave::updateProgress() {
    m_progressPercent = m_saveController ? m_saveController->getProgressPercent() : 0;
    if (!m_saveController) {
        // Rows arrive while the controller is still being built: the same
        // sum. Before its run starts the counts are an earlier run's.
        if (KXController* controller = KXController::get(); controller != nullptr && controller->getSaveThread()) {
            const uint32_t total = controller->getSaveTotalCount();
            // Failed files count as done: with 8 files in total, 5 saved and 1 failed, done is 6
            // and 6 * 100 / 8 gives 75. The 64-bit sum keeps the addition and the multiplication
            // by 100 from overflowing with large counts, and a total of 0 gives 0 instead of a
            // division by zero.
            const uint64_t done = uint64_t(controller->getSaveSavedCount()) + controller->getSaveFailedCount();
            m_progressPercent = total == 0 ? 0 : int32_t(done * 100 / total);
        }
    }
    Translation::Variables variables;
    variables.assign("Progress", std::to_string(m_progressPercent));
    m_progressText->SetLabel(tr("PageSave.LabelProgress", variables));
    // The argument true asks for the background to be erased, and the erase handler is what draws
    // the bar; without it the text could change while the bar stood still.
    m_progressPanel->Refresh(true);
}

// Gives the active, completed and failed status texts the same set of values. Without a controller
// none is assigned.
void PageSave::addCountVariables(Translation::Variables& variables) const {
    KXController* controller = KXController::get();
    if (controller == nullptr) return;
    variables.assign("FileCount", std::to_string(controller->getSaveTotalCount()));
    SavedFindsText::assignSavedCounts(variables, controller->getSaveSavedCount(),
                                      controller->getSaveSavedDamagedCount(),
                                      controller->getSaveSavedUncheckedCount());
    variables.assign("FilesFailed", std::to_string(controller->getSaveFailedCount()));
    variables.assign("FilesUnsaved", std::to_string(controller->countUnsaved()));
    variables.assign("Folder", controller->getScanDirectory());
}

void PageSave::addHeaderVariables(Translation::Variables& variables) const {
    // The controller is built by the first run's start, which may ask about
    // the folder first or end at once.
    if (!m_saveController && !m_ended) variables.assign("Running", "1");
    // Set by showFailed for any result code, not only for a cancel, and cleared when another file
    // starts or a run completes.
    if (m_stopped) variables.assign("Ended", "stopped");
}

void PageSave::setCurrentFile(const std::string& destination) {
    m_stopped = false;
    // A later run may save into another folder the user chose.
    if (!destination.empty()) {
        // The folder is taken from the file's own path: /data/out/a.jpg shows /data/out. An empty
        // destination leaves the label as it was.
        m_destinationLabel->SetLabel(wxString::FromUTF8(std::filesystem::path(destination).parent_path().string()));
        // Both labels may have been hidden by showCompleted or showFailed at the end of an earlier
        // run.
        m_destinationPrefixLabel->Show();
        m_destinationLabel->Show();
    }
    Translation::Variables variables;
    variables.assign("FullFileName", destination);
    variables.assign("FileName", fileNameOf(destination));
    addCountVariables(variables);
    variables.assign("Progress", std::to_string(m_saveController ? m_saveController->getProgressPercent() : 0));
    KXController* controller = KXController::get();
    const bool errors = controller != nullptr && controller->getSaveFailedCount() != 0;
    m_statusLabel->SetLabel(tr(errors ? "PageSave.LabelSaveStatusActiveSomeErrors" : "PageSave.LabelSaveStatusActiveNoErrors",
                               variables));
    Layout();
}

// Extends a key by the outcome: "PageSave.LabelSaveStatusCompleted" becomes
// "PageSave.LabelSaveStatusCompletedSomeErrors" once a single file has failed. A missing
// controller counts as no errors.
std::string PageSave::withErrorsSuffix(const std::string& keyPrefix) {
    KXController* controller = KXController::get();
    const bool errors = controller != nullptr && controller->getSaveFailedCount() != 0;
    return keyPrefix + (errors ? "SomeErrors" : "NoErrors");
}

void PageSave::showEnd(const std::string& key, const Translation::Variables& variables) {
    // Nothing here clears this flag again. A run can end while m_saveController is still being
    // built and therefore null, and the flag then keeps applyTranslation from putting the starting
    // text back over the result.
    m_ended = true;
    KXController* controller = KXController::get();
    // The text is set unwrapped and then wrapped to the list's width less 20, but at least 200: a
    // list 500 pixels wide gives 480, one 150 wide gives 200.
    m_statusLabel->SetLabel(tr(key, variables));
    // The end can be long (the reason and what to do next): wrapped to the
    // width of the list below.
    m_statusLabel->Wrap(std::max(200, m_fileList->GetSize().x - 20));
    sizeColumns(kColumnCount);
    Layout();
    if (controller != nullptr) {
        if (controller->getMainWindow() != nullptr) controller->getMainWindow()->updateNavigation();
        // When the current page is this one, this rereads whether a save thread exists and sets
        // the Stop button to match.
        if (controller->getPage() != nullptr) controller->getPage()->updateState();
    }
}

void PageSave::showCompleted() {
    m_stopped = false;
    Translation::Variables variables;
    addCountVariables(variables);
    KXController* controller = KXController::get();
    // A total of 0 is handled before the normal ending, because the completed text speaks of
    // counts and a folder that mean nothing here.
    if (controller != nullptr && controller->getSaveTotalCount() == 0) {
        // Nothing was chosen: no folder was made, none is named.
        m_destinationPrefixLabel->Hide();
        m_destinationLabel->Hide();
        showEnd("PageSave.LabelSaveStatusNothingChosen", variables);
        return;
    }
    showEnd(withErrorsSuffix("PageSave.LabelSaveStatusCompleted"), variables);
}

void PageSave::showFailed(ResultCode result) {
    m_stopped = true;
    Translation::Variables variables;
    addCountVariables(variables);
    if (KXController* controller = KXController::get()) variables.assign("Reason", controller->getResultText(result));
    // A run stopped before it made its folder saved nowhere: no folder is named.
    std::error_code error;
    // The label is the only place the page keeps the run's folder. The overload with an error code
    // does not throw, so a folder that is missing or cannot be examined simply counts as not being
    // there.
    if (!std::filesystem::is_directory(m_destinationLabel->GetLabel().utf8_string(), error)) {
        m_destinationPrefixLabel->Hide();
        m_destinationLabel->Hide();
    }
    // Cancelling and failing share this path and differ only in the key: resCancelled with 3
    // failed files gives "PageSave.LabelSaveStatusCancelledSomeErrors".
    showEnd(withErrorsSuffix(result == resCancelled ? "PageSave.LabelSaveStatusCancelled" : "PageSave.LabelSaveStatusFailed"),
            variables);
}

// --- Rows -----------------------------------------------------------------------------------

void PageSave::sizeColumns(int count) {
    // The second bound makes this do nothing while the list has no columns yet, and keeps a count
    // that is too large from reaching past the last one.
    for (int index = 0; index < count && index < m_fileList->GetColumnCount(); ++index)
        m_fileList->SetColumnWidth(index, wxLIST_AUTOSIZE_USEHEADER);
}

void PageSave::appendRow(const std::string& destination) {
    m_fileList->InsertItem(m_fileList->GetItemCount(), wxString::FromUTF8(fileNameOf(destination)));
}

void PageSave::addSavedRow(ScanResultItem*, const std::string& destination, const SavedRow& cells) {
    appendRow(destination);
    // appendRow inserts at the end and the list is not sorted, so the new row is the last one.
    const long row = m_fileList->GetItemCount() - 1;
    m_fileList->SetItem(row, 1, tr("PageSave.FileListStatusOK"));
    m_fileList->SetItem(row, 2, toWx(cells.size));
    m_fileList->SetItem(row, 3, toWx(cells.type));
    m_fileList->SetItem(row, 4, toWx(cells.camera));
    // The columns are fitted after rows 1, 21, 41 and so on, not for each file. The first row
    // therefore gets its widths at once, while long runs are spared the repeated work.
    if (m_fileList->GetItemCount() % 20 == 1) sizeColumns(kColumnCount);
    m_fileList->EnsureVisible(row);
    updateProgress();
}

void PageSave::addFailedRow(ScanResultItem*, const std::string& destination, ResultCode result,
                            KXApp::SaveFailure why) {
    appendRow(destination);
    const long row = m_fileList->GetItemCount() - 1;
    Translation::Variables variables;
    if (KXController* controller = KXController::get()) {
        // The specific reason wins when this kind of failure has a text of its own; a null id
        // falls back to the general text for the result code.
        const char* reason = KXApp::saveFailureReasonId(why);
        variables.assign("Reason", reason != nullptr ? Utils::toUTF8(controller->translate(reason))
                                                 : controller->getResultText(result));
    }
    m_fileList->SetItem(row, 1, tr("PageSave.FileStatusError", variables));
    // A failed row fills only the name and the status, so just these two columns are fitted.
    if (m_fileList->GetItemCount() % 20 == 1) sizeColumns(2);
    m_fileList->EnsureVisible(row);
    updateProgress();
}

// --- Preview --------------------------------------------------------------------------------

void PageSave::setPreview(const wxBitmap& bitmap) {
    // Read again for each preview, because the scan result may not have been there when
    // applyGraphics ran.
    const wxSize size = thumbnailSize();
    m_previewBitmap->SetSize(size);
    // The canvas has the full thumbnail size whatever the bitmap measures, so the picture area
    // does not jump from one file to the next.
    wxBitmap canvas(size.x, size.y);
    {
        // The inner block ends the DC, which releases the canvas, before SetBitmap uses it below.
        wxMemoryDC dc(canvas);
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.SetBrush(wxBrush(GetBackgroundColour()));
        dc.DrawRectangle(0, 0, size.x, size.y);
        // An invalid bitmap leaves only the background, which clears the picture of the previous
        // file.
        if (bitmap.IsOk()) {
            // A smaller bitmap is centred: 80 by 90 in an area of 120 by 90 gives x = 20 and y =
            // 0. A larger one is drawn from 0 and loses its right or lower edge.
            const int x = bitmap.GetWidth() < size.x ? (size.x - bitmap.GetWidth()) / 2 : 0;
            const int y = bitmap.GetHeight() < size.y ? (size.y - bitmap.GetHeight()) / 2 : 0;
            dc.DrawBitmap(bitmap, x, y, false);
        }
    }
    m_previewBitmap->SetBitmap(canvas);
    m_previewBitmap->Refresh();
}

// --- Questions ------------------------------------------------------------------------------

int32_t PageSave::ask(const std::string& caption, const std::string& message, int32_t flags,
                      const Translation::Variables& variables) {
    KXController* controller = KXController::get();
    // The callers compare the answer with Yes and No, so 0 is meant to land in their cautious
    // branch, such as Stay in askSaveRemaining or false in confirmCancel.
    if (controller == nullptr) return 0;
    // showMessage takes the message first and the caption second, the reverse of this function's
    // own parameters.
    return controller->showMessage(controller->translateWith(message, variables),
                                   controller->translateWith(caption, variables), flags,
                                   wxTheApp != nullptr ? wxTheApp->GetTopWindow() : nullptr);
}

// Yes leads to another folder, No tries the same one again, and anything else stops the run, as
// does a missing controller.
KXApp::SaveUI::FolderAnswer PageSave::askFolderProblem(const std::string& fileName, const std::string& folder,
                                                       ResultCode result) {
    KXController* controller = KXController::get();
    if (controller == nullptr) return FolderAnswer::Stop;
    Translation::Variables variables;
    variables.assign("FileName", fileName);
    variables.assign("Folder", folder);
    variables.assign("Reason", controller->getResultText(result));
    // An empty file name is tested first, so a problem before the first file gets the start
    // message even when the result is resDirectoryNotFound.
    const char* message = fileName.empty()                  ? "PageSave.MessageFolderProblemStart"
                          : result == resDirectoryNotFound ? "PageSave.MessageFolderGone"
                                                           : "PageSave.MessageFolderProblemFile";
    const int32_t answer = ask("PageSave.CaptionFolderProblem", message, kYesNoCancel, variables);
    if (answer == KXApp::PageHost::messageYes) return FolderAnswer::ChooseFolder;
    if (answer == KXApp::PageHost::messageNo) return FolderAnswer::Retry;
    return FolderAnswer::Stop;
}

std::string PageSave::chooseFolder(const std::string& start) {
    wxWindow* parent = wxTheApp != nullptr ? wxTheApp->GetTopWindow() : nullptr;
    const wxString title = tr("PageReview.DestinationDialogTitle");
    // The dialog opens at what chooserStartFolder makes of the start path, while choosePath gets
    // the path itself.
    const wxString folder = choosePath(parent, title, wxString::FromUTF8(start), [&] {
        return wxDirSelector(title, wxString::FromUTF8(chooserStartFolder(start)), wxDD_DEFAULT_STYLE,
                             wxDefaultPosition, parent);
    });
    return folder.utf8_string();
}

void PageSave::tellFolderRefused(const std::string& folder, ResultCode result) {
    KXController* controller = KXController::get();
    if (controller == nullptr) return;
    Translation::Variables variables;
    variables.assign("Filename", folder);
    variables.assign("Folder", folder);
    variables.assign("Reason", controller->getResultText(result));
    // Here resOK does not mean success: it stands for a folder that lies on the source device. Any
    // other code is an actual error, and its text explains the refusal.
    const bool onSource = result == resOK;
    ask("PageReview.FolderOnSourceDeviceTitle",
        onSource ? "PageReview.FolderOnSourceDeviceMessage" : "PageSave.MessageFolderRefused",
        KXApp::PageHost::messageOk, variables);
}

bool PageSave::askUntoldPlace(const std::string& folder, const std::string& why) {
    Translation::Variables variables;
    variables.assign("Folder", folder);
    variables.assign("Why", why);
    return ask("PageSave.CaptionPlaceUntold", "PageSave.MessagePlaceUntold", 0x8B, variables) ==
           KXApp::PageHost::messageYes;
}

// Only a clear No discards the unsaved files; Cancel or a closed box keeps the user on the page.
KXApp::SaveUI::RemainingAnswer PageSave::askSaveRemaining(uint32_t unsaved) {
    Translation::Variables variables;
    variables.assign("FilesUnsaved", std::to_string(unsaved));
    const int32_t answer = ask("PageSave.CaptionSaveRemaining", "PageSave.MessageSaveRemaining", kYesNoCancel, variables);
    if (answer == KXApp::PageHost::messageYes) return RemainingAnswer::ChooseFolder;
    if (answer == KXApp::PageHost::messageNo) return RemainingAnswer::Discard;
    return RemainingAnswer::Stay;
}

// Without a SaveController there is nothing left to offer, so this does not hold the user back;
// isNextEnabled is what refuses Next before a run.
bool PageSave::canGoNext() {
    return m_saveController == nullptr || m_saveController->offerAnotherFolder();
}

// Only asks the question and stops nothing itself; the caller has to act on the answer.
bool PageSave::confirmCancel() {
    return ask("PageSave.CaptionConfirmCancel", "PageSave.MessageConfirmCancel", 0x8B, Translation::Variables()) ==
           KXApp::PageHost::messageYes;
}

void PageSave::onStop(wxCommandEvent& event) {
    event.Skip();
    // The click goes to the SaveController and not straight to this page's confirmCancel. While
    // the controller is still being built the pointer is null and the click has no effect.
    if (m_saveController) m_saveController->confirmCancel();
}

void PageSave::onProgressPanelErase(wxEraseEvent& event) {
    // Painting uses the percentage stored by updateProgress, so a repaint for any other reason
    // shows the same value as the text.
    paintProgressBar(event, m_progressPanel, m_progressPercent);
}

}  // namespace KXUI
