/*
 * Runs the modal burn window, from choosing a recorder to the message that ends it. The run
 * overloads narrow down to one that fills the recorder grid, creates the burn controller and
 * blocks in the modal loop. A timer ticks that controller, which reports back through the on...
 * callbacks, and these rewrite the texts and buttons. The controller lives only as long as that
 * run, so the member pointing to it is null outside it and handlers check for this. Ids in the
 * grid's cells link rows to the recorders.
 */
#include "recovery-ui/WindowBurn.h"

#include <algorithm>
#include <chrono>

#include <wx/filedlg.h>
#include <wx/grid.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "ProgressBar.h"
#include "UiText.h"
#include "discrec/BurnController.h"
#include "discrec/Recorder.h"
#include "framework/LogEntry.h"
#include "recovery-app/PageHost.h"
#include "gui/OwnerPlacement.h"
#include "recovery-ui/BurnWindowRules.h"
#include "recovery-ui/KXController.h"
#include "recovery-ui/RecorderInfo.h"
#include "recovery-ui/SavedFindsText.h"
#include "recovery-ui/PathChooser.h"
#include "widgets/SkinReaders.h"
#include "widgets/TransparentBitmap.h"
#include "widgets/TransparentButton.h"
#include "widgets/TransparentText.h"

namespace KXUI {

namespace {
constexpr wxWindowID kWindowId = 10053;
constexpr wxWindowID kBurnProgressPanelId = 10055;
constexpr wxWindowID kGridId = 10023;
constexpr wxWindowID kStartId = 10058;
constexpr wxWindowID kBurnCancelId = 10059;
// The modal result once the end of a burn has been told; the one below stands for leaving while
// idle or having no application controller.
constexpr int kResultDone = 4;
constexpr int kBurnResultCancel = 16;
// Wrapping width of the status and figures.
constexpr int kBurnWrapWidth = 460;

uint64_t nowMicroseconds() {
    using namespace std::chrono;
    return uint64_t(duration_cast<microseconds>(system_clock::now().time_since_epoch()).count());
}
}  // namespace

wxIMPLEMENT_DYNAMIC_CLASS(WindowBurn, wxDialog);

wxBEGIN_EVENT_TABLE(WindowBurn, wxDialog)
    EVT_CLOSE(WindowBurn::onClose)
    EVT_SIZE(WindowBurn::onSize)
    EVT_GRID_SELECT_CELL(WindowBurn::onSelectCell)
    EVT_GRID_RANGE_SELECT(WindowBurn::onRangeSelect)
    EVT_BUTTON(kStartId, WindowBurn::onStart)
    EVT_BUTTON(kBurnCancelId, WindowBurn::onCancel)
wxEND_EVENT_TABLE()

WindowBurn::WindowBurn(wxWindow* parent, const wxString& caption, const wxSize& size) {
    // Command events of the controls stop at this dialog and do not travel on to the parent
    // window.
    SetExtraStyle(wxWS_EX_BLOCK_EVENTS);
    wxDialog::Create(parent, kWindowId, caption, wxDefaultPosition, size,
                     wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxTAB_TRAVERSAL, "dialog");
    createControls();
    if (GetSizer() != nullptr) GetSizer()->SetSizeHints(this);
}

WindowBurn::~WindowBurn() = default;

// Builds the layout with placeholder labels; texts, styles and graphics are put in by run, which
// sizes the window again afterwards.
void WindowBurn::createControls() {
    auto* top = new wxBoxSizer(wxVERTICAL);
    SetSizer(top);
    auto* upper = new wxBoxSizer(wxHORIZONTAL);
    top->Add(upper, 0, wxEXPAND | wxALL, 5);
    m_image = new WXUtils::TransparentBitmap(this, "staticBitmap");
    upper->Add(m_image, 0, wxTOP, 40);
    auto* column = new wxBoxSizer(wxVERTICAL);
    upper->Add(column, 1, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    m_header = new wxStaticText(this, wxID_STATIC, "LabelHeader", wxDefaultPosition, wxDefaultSize, 0, "staticText");
    column->Add(m_header, 0, wxALL, 5);
    m_grid = new wxGrid(this, kGridId, wxDefaultPosition, wxSize(400, 150), wxVSCROLL | wxHSCROLL | wxSUNKEN_BORDER,
                        "grid");
    m_grid->SetDefaultColSize(50);
    m_grid->SetDefaultRowSize(25);
    m_grid->SetColLabelSize(25);
    m_grid->SetRowLabelSize(50);
    // The grid is created with one row and one column. The row is deleted when the recorders are
    // filled in, while the column stays and is stretched by onSize.
    m_grid->CreateGrid(1, 1, wxGrid::wxGridSelectCells);
    column->Add(m_grid, 1, wxEXPAND | wxALL, 5);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    column->Add(buttons, 0, wxALIGN_CENTER_HORIZONTAL, 5);
    // Makes a button with its caption below and stores both in the members passed by reference, so
    // the pair can be styled and enabled later.
    const auto button = [&](wxWindowID id, WXUtils::TransparentButton*& control, WXUtils::TransparentText*& label) {
        auto* box = new wxBoxSizer(wxVERTICAL);
        buttons->Add(box, 0, wxALIGN_CENTER_VERTICAL, 5);
        control = new WXUtils::TransparentButton(this, id, "button");
        box->Add(control, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
        label = new WXUtils::TransparentText(this, "Static text", wxDefaultSize, 0);
        box->Add(label, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
    };
    button(kStartId, m_startButton, m_startLabel);
    button(kBurnCancelId, m_cancelButton, m_cancelLabel);

    const auto line = [&](const char* label) {
        auto* text = new wxStaticText(this, wxID_STATIC, label, wxDefaultPosition, wxDefaultSize, 0, "staticText");
        top->Add(text, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
        return text;
    };
    m_status = line("LabelStatus");
    m_statsLine1 = line("LabelStatsLine1");
    m_statsLine2 = line("LabelStatsLine2");
    m_progressPanel = new wxPanel(this, kBurnProgressPanelId, wxDefaultPosition, wxDefaultSize,
                                  wxBORDER_NONE | wxTAB_TRAVERSAL, "panel");
    top->Add(m_progressPanel, 0, wxEXPAND | wxALL, 5);
    auto* bar = new wxBoxSizer(wxHORIZONTAL);
    m_progressPanel->SetSizer(bar);
    m_progressText = new WXUtils::TransparentText(m_progressPanel, "LabelProgress", wxDefaultSize,
                                                  wxALIGN_CENTRE | wxST_NO_AUTORESIZE);
    m_progressText->setCenterVertical(true);
    bar->Add(m_progressText, 1, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    // Bound on the panel itself, since erase events do not propagate to the dialog and its event
    // table would not see them. The bar is painted as the panel's background, with the percentage
    // text lying over it.
    m_progressPanel->Bind(wxEVT_ERASE_BACKGROUND, &WindowBurn::onProgressEraseBackground, this);
}

int WindowBurn::run() {
    KXController* controller = KXController::get();
    // Without a scan result the window still opens, with nothing to burn.
    if (controller == nullptr || controller->getScanResult() == nullptr) return run(std::deque<PendingFile>());
    return run(KXApp::locateSavedFinds(*controller->getScanResult()));
}

int WindowBurn::run(const KXApp::SavedFinds& finds) {
    KXController* controller = KXController::get();
    if (controller == nullptr) return kBurnResultCancel;
    const SavedFindsText where(*controller, finds);
    // Both left-out members must be set before the next overload runs, because its first state
    // report already puts them into the status text.
    m_leftOutCount = finds.missing();
    m_leftOutLines = where.missingText();
    KX_LOG(Log::llInfo) << "Burn offers " << finds.stillThere() << " of " << finds.saved() << " saved files"
                        << (m_leftOutCount > 0 ? "; not offered:\n" + m_leftOutLines : std::string());
    return run(collectBurnFiles(finds));
}

int WindowBurn::run(std::deque<PendingFile> files) {
    KXController* kx = KXController::get();
    if (kx == nullptr) return kBurnResultCancel;
    // The grid takes over this renderer when it becomes the default one, so it is not deleted
    // here. Its measures are set before that, as the row height is derived from them.
    auto* renderer = new GridCellRendererRecorder(kx->getRecorderMap());
    renderer->itemHeight = oemInt("UI/Config/RecorderList/ItemHeight");
    renderer->iconWidth = oemInt("UI/Config/RecorderList/IconWidth");
    renderer->lineCount = oemInt("UI/Config/RecorderList/LineCount");
    renderer->verticalTextBorder = oemInt("UI/Config/RecorderList/VerticalTextBorder");
    renderer->horizontalTextBorder = oemInt("UI/Config/RecorderList/HorizontalTextBorder");
    renderer->keyPrefix = "WindowBurn.";

    m_grid->SetColLabelSize(0);
    m_grid->SetRowLabelSize(0);
    m_grid->EnableEditing(false);
    // A configured height of the wrong type is read as -1, and the grid needs a positive row size.
    // The second argument applies the height to existing rows too.
    m_grid->SetDefaultRowSize(std::max(1, renderer->itemHeight), true);
    m_grid->EnableGridLines(false);
    m_grid->SetSelectionMode(wxGrid::wxGridSelectRows);
    m_grid->SetCellHighlightROPenWidth(0);
    m_grid->SetCellHighlightPenWidth(0);
    m_grid->SetDefaultRenderer(renderer);
    applyStyle(m_grid, "RecorderList");
    if (m_grid->GetNumberRows() > 0) m_grid->DeleteRows(0, m_grid->GetNumberRows());
    const auto& recorders = kx->getRecorders();
    if (!recorders.empty()) m_grid->AppendRows(int(recorders.size()));
    // The cell holds the recorder's id, which is the key for later lookups: refreshRecorderRows
    // finds the record by it and onStart hands it to the burn.
    for (size_t i = 0; i < recorders.size(); ++i)
        m_grid->SetCellValue(int(i), 0, wxString::FromUTF8(recorders[i]->getRecorderId()));
    m_grid->ClearSelection();

    // The local pointer owns the controller and the member only borrows it. It has to be set
    // before the calls below, since onStateChanged returns at once while it is null.
    std::unique_ptr<BurnController> owned = std::make_unique<BurnController>(*this, std::move(files));
    m_controller = owned.get();
    m_lastRecorderRefresh = nowMicroseconds();
    refreshRecorderRows();
    // Called by hand to fill the texts for the idle state, before the controller has reported
    // anything.
    onStateChanged(bsIdle);
    m_timer.Bind(wxEVT_TIMER, &WindowBurn::onTimer, this);
    // These ticks are what drives the burn. They arrive through the event loop, so they keep
    // coming while ShowModal blocks.
    m_timer.Start(200, wxTIMER_CONTINUOUS);
    updateControls();

    m_header->SetLabel(tr("WindowBurn.Header"));
    SetTitle(tr("WindowBurn.Title"));
    m_startLabel->SetLabel(tr("WindowBurn.ButtonStart"));
    m_cancelLabel->SetLabel(tr("WindowBurn.ButtonCancel"));
    m_startLabel->measureText(150, false);
    m_cancelLabel->measureText(150, false);

    applyStyle(this, "Main");
    applyStyle(m_progressPanel, "Main");
    applyStyle(m_startLabel, "ButtonLabel");
    applyStyle(m_cancelLabel, "ButtonLabel");
    applyStyle(m_header, "GenericTitle");
    for (wxWindow* window : {static_cast<wxWindow*>(m_status), static_cast<wxWindow*>(m_statsLine1),
                             static_cast<wxWindow*>(m_statsLine2), static_cast<wxWindow*>(m_progressText)})
        applyStyle(window, "GenericText");
    // The progress text keeps the height of a line while it is empty, so the bar
    // (the panel around it) does not shrink to a thin strip.
    m_progressText->SetMinSize(wxSize(-1, m_progressText->GetTextExtent("100%").y + 2));

    const Group& root = oemRoot();
    WXUtils::readPushButtonGraphics(root.getGroup("UI/Graphics/WindowBurn/ButtonStart"), m_startButtonController);
    m_startButtonController.attachTo(m_startButton);
    WXUtils::readPushButtonGraphics(root.getGroup("UI/Graphics/WindowBurn/ButtonCancel"), m_cancelButtonController);
    m_cancelButtonController.attachTo(m_cancelButton);
    m_image->SetBitmap(WXUtils::loadBitmap(root.getValue("UI/Graphics/WindowBurn/Image")));

    // The real texts, fonts and pictures differ in size from the placeholders the constructor
    // measured, so layout and minimum size are worked out again.
    Layout();
    GetSizer()->SetSizeHints(this);
    // Whole and over the main window once the window manager has framed it.
    Application::keepCentredOnParent(*this, GetClientSize());
    const int result = ShowModal();
    // Ended from outside while a burn runs (a logout ends every modal
    // window): the write stops, and its end is told as after Cancel.
    if (!canCloseBurn(m_controller->getState())) {
        KX_LOG(Log::llWarning) << "The burn window was ended during the burn: stopping it";
        // Set before the stop, so that controls and texts updated on the way already count the
        // burn as cancelled.
        m_cancelRequested = true;
        m_controller->stop();
    }

    // The order matters: with the timer off no tick can reach a dying controller, and with the
    // member cleared before the controller is destroyed, a state report made during its
    // destruction returns at once.
    m_timer.Stop();
    m_timer.Unbind(wxEVT_TIMER, &WindowBurn::onTimer, this);
    m_controller = nullptr;
    owned.reset();
    return result;
}

int WindowBurn::selectedRowCount() const {
    return int(m_grid->GetSelectedRows().size());
}

// Takes all three enabled states from one rule set, so each change of selection, state or cancel
// request has to be followed by a call here. A missing controller counts as idle.
void WindowBurn::updateControls() {
    const BurnState state = m_controller != nullptr ? m_controller->getState() : bsIdle;
    const BurnControls controls = burnControls(m_controller != nullptr, state, m_cancelRequested, selectedRowCount(),
                                               m_controller != nullptr && m_controller->getTotalCount() > 0);
    m_startButton->Enable(controls.start);
    m_cancelButton->Enable(controls.cancel);
    m_grid->Enable(controls.grid);
}

void WindowBurn::refreshRecorderRows() {
    KXController* kx = KXController::get();
    if (kx == nullptr) return;
    bool changed = false;
    // The burn's row names the recorder the burn writes with now: an image
    // file given instead of a refused one, or for a further disc.
    if (m_controller != nullptr && m_burnRow >= 0 && m_burnRow < m_grid->GetNumberRows()) {
        const std::string& burning = m_controller->getRecorderId();
        // The row is renamed only to an id that has a record. With an unknown id the lookup below
        // would skip the row and its medium would no longer be followed.
        if (!burning.empty() && m_grid->GetCellValue(m_burnRow, 0).utf8_string() != burning &&
            kx->recordOf(burning) != nullptr) {
            m_grid->SetCellValue(m_burnRow, 0, wxString::FromUTF8(burning));
            changed = true;
        }
    }
    for (size_t i = 0; i < size_t(m_grid->GetNumberRows()); ++i) {
        const auto found = kx->getRecorderMap().find(m_grid->GetCellValue(int(i), 0).utf8_string());
        // A row whose recorder is not known is left as drawn.
        if (found == kx->getRecorderMap().end() || found->second == nullptr) continue;
        KX_LOG(Log::llDebug) << "Refresh recorder " << i;
        RecorderInfo& record = *found->second;
        record.getVariables();
        DiscRec::Device* device = record.getDevice();
        if (device == nullptr) continue;
        const DiscRec::MediaLoadState state = device->getMediaLoadState();
        // The first time a recorder is seen it is entered with NoMedia, and an existing entry is
        // left alone. A drive found loaded on the first pass therefore counts as changed, an empty
        // one does not.
        auto [entry, inserted] = m_mediaStates.emplace(record.getRecorderId(), DiscRec::NoMedia);
        if (entry->second != state) {
            entry->second = state;
            changed = true;
        }
    }
    // This runs several times a minute and more, so the grid is repainted only when a row has
    // something new to show.
    if (changed) m_grid->Refresh(true);
}

// Rewrites the whole window for a new state and, when that state has a closing message, shows it
// and ends the dialog. It also runs before the window is shown and can run after the modal loop
// has ended.
void WindowBurn::onStateChanged(BurnState state) {
    if (m_controller == nullptr) return;
    refreshRecorderRows();
    Translation::Variables variables = makeBurnVariables(*m_controller);
    KXController* shell = KXController::get();
    if (shell != nullptr) variables.assign("Reason", shell->getResultText(m_controller->getErrorCode()));
    // Recorders are looked for once, at the start: with none, choosing is
    // not asked for.
    const bool noRecorder = state == bsIdle && shell != nullptr && shell->getRecorders().empty();
    // Saved finds no longer where they were saved are told from before Start,
    // and the end says all are burnt only when none was left out.
    const bool partial = m_leftOutCount > 0;
    variables.assign("LeftOutCount", std::to_string(m_leftOutCount));
    // The total covers what was saved, not just what is burnt: 3 left out and 17 to burn give 20.
    variables.assign("SavedCount", std::to_string(m_leftOutCount + m_controller->getTotalCount()));
    variables.assign("Folders", m_leftOutLines);
    const BurnTexts texts =
        burnTexts(state, noRecorder, partial, m_controller->isDiscIncomplete(), m_controller->writesImageFiles());
    const wxString incomplete = texts.discIncomplete ? tr("WindowBurn.DiscIncomplete", variables) : wxString();
    wxString status = tr(texts.status, variables);
    if (!incomplete.empty()) status += "\n\n" + incomplete;
    // Kept below the status while the burn runs, so the window keeps its size.
    if (partial && state != bsCompletedOK) status += "\n\n" + tr("WindowBurn.LeftOut", variables);
    m_status->SetLabel(status);
    m_statsLine1->SetLabel(tr("WindowBurn.StatsLine1", variables));
    m_statsLine2->SetLabel(tr(texts.discs, variables));
    // Wrapping writes line breaks into the label, so it follows each SetLabel, which starts again
    // from the unbroken text. It precedes the layout, which needs the final height.
    for (wxStaticText* text : {m_status, m_statsLine1, m_statsLine2}) text->Wrap(kBurnWrapWidth);
    // Outside writing there is no percentage, so text and bar are emptied; this also resets them
    // between discs.
    if (state != bsWriting) {
        m_progressText->SetLabel(wxEmptyString);
        m_progress = 0;
        m_progressPanel->Refresh(true);
    }
    Layout();
    // A status that grew (a disc left incomplete) gets its room; the window
    // stays centred on its owner.
    if (GetSizer() != nullptr) {
        const wxSize client = GetClientSize();
        const wxSize needed = GetSizer()->ComputeFittingClientSize(this);
        // The window only grows, each side on its own: a client area of 500x400 that needs 480x430
        // becomes 500x430. It never shrinks when a status gets shorter, so it does not jump during
        // a burn.
        if (needed.x > client.x || needed.y > client.y) {
            SetClientSize(wxSize(std::max(client.x, needed.x), std::max(client.y, needed.y)));
            Layout();
        }
    }
    updateControls();
    // States without a message are steps on the way and stop here; what follows happens for an
    // end.
    if (texts.message.empty()) return;
    // The rows (read again above) are drawn as the burn left them before the
    // box holds the window's timer.
    m_grid->Update();
    wxString message = tr(texts.message, variables);
    if (!incomplete.empty()) message += "\n\n" + incomplete;
    // Also for the log: at a logout the message is gone at once.
    KX_LOG(Log::llInfo) << "Burn ended: " << message.utf8_string() << " " << m_statsLine2->GetLabel().utf8_string()
                        << " Recorder: " << m_controller->getRecorderId();
    KXController* kx = KXController::get();
    kx->showMessage(Utils::fromUTF8(message.utf8_string()), Utils::fromUTF8(tr(texts.title, variables).utf8_string()),
                    0x4, this);
    // Comes after the message, so the window stays behind it until it is answered. When the dialog
    // was ended from outside it is no longer modal, and EndModal may not be called then.
    if (IsModal()) EndModal(kResultDone);
}

void WindowBurn::onWriteProgress(int32_t percent) {
    Translation::Variables variables;
    Translation::setVariableValue(variables, "Progress", percent);
    m_progressText->SetLabel(tr("WindowBurn.WriteProgress", variables));
    // Stored for the erase handler, which draws the bar from it. Panel and text are both refreshed
    // because the text lies on the bar and would otherwise keep the old background.
    m_progress = percent;
    m_progressPanel->Refresh(true);
    m_progressText->Refresh(true);
    Layout();
}

void WindowBurn::onMediaTooSmall(uint64_t smallestFile) {
    Translation::Variables variables;
    Translation::setVariableValue(variables, "MinimumSize", smallestFile);
    KXController* kx = KXController::get();
    kx->showMessage(Utils::fromUTF8(tr("WindowBurn.MediaTooSmallMessage", variables).utf8_string()),
                    Utils::fromUTF8(tr("WindowBurn.MediaTooSmallTitle", variables).utf8_string()), 0x4, this);
}

std::string WindowBurn::askNextImageFile(uint32_t disc, const std::string& refused, ImageFileRefusal why) {
    Translation::Variables variables;
    Translation::setVariable("Disc", variables, std::to_string(disc));
    Translation::setVariable("File", variables, refused);
    KXController* kx = KXController::get();
    // The default pair asks for the file of a further disc; the two reasons below replace it when
    // the file chosen before was refused, and that file is named in the text.
    const char* message = "WindowBurn.NextImageFileMessage";
    const char* title = "WindowBurn.NextImageFileCaption";
    if (why == ImageFileRefusal::taken) {
        message = "WindowBurn.ImageFileTakenMessage";
        title = "WindowBurn.ImageFileTakenTitle";
    } else if (why == ImageFileRefusal::onSearchedMedium) {
        message = "WindowBurn.ImageFileOnSearchedMessage";
        title = "WindowBurn.ImageFileOnSearchedTitle";
    }
    kx->showMessage(Utils::fromUTF8(tr(message, variables).utf8_string()),
                    Utils::fromUTF8(tr(title, variables).utf8_string()), 0x4, this);
    // Suggests a name per disc, such as "Disc2.iso" for the second, so that the discs of one burn
    // do not start from the same name.
    const wxString name = "Disc" + std::to_string(disc) + ".iso";
    // The explanation has been shown by now and the file is chosen. The dialog passed in yields an
    // empty string unless it is confirmed.
    return choosePath(this, tr("WindowBurn.NextImageFileTitle", variables), name, [&] {
               wxFileDialog dialog(this, tr("WindowBurn.NextImageFileTitle", variables), wxEmptyString, name, "*.iso",
                                   wxFD_SAVE, wxDefaultPosition, wxDefaultSize, "filedlg");
               return dialog.ShowModal() == wxID_OK ? dialog.GetPath() : wxString();
           })
        .utf8_string();
}

bool WindowBurn::isOnSearchedMedium(const std::string& path) {
    // The result is the negation of the permission to write, and the question is asked only
    // through the callback, whose true answer means Yes.
    KXController* kx = KXController::get();
    // Where the file's bytes would go cannot be told: asked, No by default.
    return kx != nullptr && !kx->mayWriteFileAt(path, [&](const std::string& folder, const std::string& why) {
        Translation::Variables variables;
        Translation::setVariable("Folder", variables, folder);
        Translation::setVariable("Why", variables, why);
        return kx->showMessage(Utils::fromUTF8(tr("PageSave.MessagePlaceUntold", variables).utf8_string()),
                               Utils::fromUTF8(tr("PageSave.CaptionPlaceUntold", variables).utf8_string()), 0x8B,
                               this) == KXApp::PageHost::messageYes;
    });
}

void WindowBurn::onClose(wxCloseEvent& event) {
    if (m_controller == nullptr || canCloseBurn(m_controller->getState())) {
        // Skipping passes the event to the dialog's normal close handling; a running burn vetoes
        // it instead, and is left by the cancel button.
        event.Skip();
        return;
    }
    event.Veto();
}

void WindowBurn::onSize(wxSizeEvent& event) {
    event.Skip();
    // The single column fills the visible width. Size events can arrive while the window is still
    // being built, when the grid or its column does not exist yet.
    if (m_grid != nullptr && m_grid->GetNumberCols() > 0) m_grid->SetColSize(0, m_grid->GetClientSize().GetWidth());
}

void WindowBurn::onSelectCell(wxGridEvent& event) {
    event.Skip();
    // The grid sends this event before the selection has changed, so counting the rows now would
    // give the old number. The call is put off until the event has been handled.
    CallAfter([this] { updateControls(); });
}

void WindowBurn::onRangeSelect(wxGridRangeSelectEvent& event) {
    event.Skip();
    // Put off in the same way, so several range events of one click are counted after the grid has
    // settled.
    CallAfter([this] { updateControls(); });
}

void WindowBurn::onStart(wxCommandEvent&) {
    // The button state can lag behind the selection because its update is deferred, so exactly one
    // row is required again here.
    if (m_controller == nullptr || selectedRowCount() != 1) return;
    const int row = m_grid->GetSelectedRows()[0];
    // Set before the start, because a state reported during it refreshes the rows and needs to
    // know which one belongs to the burn.
    m_burnRow = row;
    const ResultCode result = m_controller->startBurn(m_grid->GetCellValue(row, 0).utf8_string());
    // Refused before anything was written (a file gone since the window
    // opened, the recorder gone): said, not left as a Start that did nothing.
    KXController* kx = KXController::get();
    if (result != resOK && m_controller->getState() == bsIdle && kx != nullptr) {
        Translation::Variables variables;
        variables.assign("Reason", kx->getResultText(result));
        m_status->SetLabel(tr("WindowBurn.StartRefused", variables));
        m_status->Wrap(kBurnWrapWidth);
        Layout();
    }
    // Also needed after a refusal, when no state change has brought the buttons up to date.
    updateControls();
}

void WindowBurn::onCancel(wxCommandEvent&) {
    // While idle there is nothing to stop, so the button simply closes the window.
    if (m_controller == nullptr || m_controller->getState() == bsIdle) {
        if (IsModal()) EndModal(kBurnResultCancel);
        return;
    }
    // The flag and the buttons are updated before the controller is told, so a state it reports
    // from within cancel is already shown as cancelled.
    m_cancelRequested = true;
    updateControls();
    m_controller->cancel();
}

void WindowBurn::onTimer(wxTimerEvent&) {
    // The tick comes first and can end the burn, in which case its message is shown from inside
    // this call.
    if (m_controller != nullptr) m_controller->tick();
    const uint64_t now = nowMicroseconds();
    // Compared in milliseconds and strictly: a refresh at 1000 is followed by one from 1501 on,
    // which with ticks every 200 ms means about every third tick. The burn is driven more often
    // than the drives are queried.
    if (now / 1000 > m_lastRecorderRefresh / 1000 + 500) {
        refreshRecorderRows();
        // The clock is read again, so the time a slow drive took to answer does not shorten the
        // pause before the next query.
        m_lastRecorderRefresh = nowMicroseconds();
    }
}

void WindowBurn::onProgressEraseBackground(wxEraseEvent& event) {
    paintProgressBar(event, m_progressPanel, m_progress);
}

}  // namespace KXUI
