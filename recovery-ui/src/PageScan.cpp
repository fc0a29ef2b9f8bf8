/*
 * Builds and runs the page shown while a scan is under way: thumbnail strip on top, preview, notes
 * and progress bar below it, and at the right the file details over the pause, resume and stop
 * buttons. Controls are created once, applyGraphics then gives them their skin and fills the row
 * list that the detail methods use, and createScanController starts the search. From then on
 * onTimer drives the scan controller, which is given this page as its user interface. Button
 * states and progress text come from one evaluated page state, while preview and progress are
 * stored first and drawn later.
 */
#include "recovery-ui/PageScan.h"

#include <algorithm>

#include <wx/app.h>
#include <wx/dc.h>
#include <wx/dcclient.h>
#include <wx/image.h>
#include <wx/utils.h>
#include <wx/panel.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/toplevel.h>

#include "BarePanel.h"
#include "ProgressBar.h"
#include "UiText.h"
#include "framework/LogEntry.h"
#include "framework/TimeUtils.h"
#include "framework/OEMError.h"
#include "recovery-app/ScanController.h"
#include "recovery-app/ScanResult.h"
#include "recovery-app/ScanResultItem.h"
#include "recovery-app/ScanThread.h"
#include "recovery-ui/DeviceChoice.h"
#include "recovery-ui/KXController.h"
#include "recovery-ui/MetaInfoLabels.h"
#include "widgets/SkinReaders.h"
#include "widgets/TransparentButton.h"
#include "widgets/TextWrap.h"
#include "widgets/TransparentText.h"
#include "widgets/WXThumbnails.h"

namespace KXUI {

namespace {
// The pause, resume and stop ids tie the buttons made in createControls to the event table, so
// both places must use the same constants.
constexpr wxWindowID kScanPageId = 10024;
constexpr wxWindowID kSeparatorId = 10026;
constexpr wxWindowID kPreviewPanelId = 10027;
constexpr wxWindowID kScanProgressPanelId = 10028;
constexpr wxWindowID kPauseId = 10029;
constexpr wxWindowID kResumeId = 10030;
constexpr wxWindowID kScanStopId = 10031;
constexpr wxWindowID kMetaPanelId = 10036;
constexpr long kScanPageStyle = wxCAPTION | wxRESIZE_BORDER | wxSYSTEM_MENU | wxCLOSE_BOX | wxTAB_TRAVERSAL;
constexpr long kScanPanelStyle = wxTAB_TRAVERSAL | wxNO_BORDER;

// The position in this array is the category number handed to the ScanResult setters in
// applyGraphics, and the text is the last part of the skin key. Reordering it would give
// categories each other's pictures, and the loop there counts to 7 to match its length.
const char* const kScanCategories[] = {"Image", "Video", "Audio", "Text", "Document", "Archive", "Other"};

// Integer skin value; -1 for another type.
int skinInt(const std::string& key) {
    return oemInt(key);
}

// The skin stores a colour as one integer with red in the lowest byte, then green, then blue.
// 0x00FF8000 gives red 0x00, green 0x80 and blue 0xFF. The cast to unsigned keeps the shifts well
// defined for a negative value, and -1 comes out as white.
wxColour skinColour(const std::string& key) {
    const uint32_t value = uint32_t(skinInt(key));
    return wxColour(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

// Null when there is no controller, so callers test the result before using it.
KXApp::ScanResult* model() {
    KXController* controller = KXController::get();
    return controller != nullptr ? controller->getScanResult() : nullptr;
}
}  // namespace

wxIMPLEMENT_DYNAMIC_CLASS(PageScan, BasePage);

wxBEGIN_EVENT_TABLE(PageScan, BasePage)
    EVT_BUTTON(kPauseId, PageScan::onPause)
    EVT_BUTTON(kResumeId, PageScan::onResume)
    EVT_BUTTON(kScanStopId, PageScan::onStop)
wxEND_EVENT_TABLE()

PageScan::PageScan(wxWindow* parent, const wxSize& size) {
    // Set before Create, so the window has the flag from its first event. It stops command events
    // that reach this page from travelling on to the parent window.
    SetExtraStyle(wxWS_EX_BLOCK_EVENTS);
    Create(parent, kScanPageId, wxDefaultPosition, size, kScanPageStyle);
    createControls();
    CentreOnParent(wxBOTH);
}

PageScan::~PageScan() {
    // The controller leaves the strip and the model before the windows go.
    m_controller.reset();
}

// The sizers nest as follows: the page stacks the strip over a row of three columns. The first
// column takes the spare width and holds preview, notes and progress; the second is the thin
// separator; the third holds details and buttons. Texts, fonts and pictures are left empty here
// and come with applyGraphics and the update methods.
void PageScan::createControls() {
    auto* page = new wxBoxSizer(wxVERTICAL);
    SetSizer(page);
    m_strip = new WXUtils::WXThumbnails(this);
    page->Add(m_strip, 0, wxEXPAND);
    auto* a = new wxBoxSizer(wxHORIZONTAL);
    page->Add(a, 1, wxEXPAND);
    auto* b = new wxBoxSizer(wxVERTICAL);
    a->Add(b, 1, wxEXPAND);
    auto* c = new wxBoxSizer(wxVERTICAL);
    a->Add(c, 0, wxEXPAND);
    auto* d = new wxBoxSizer(wxVERTICAL);
    a->Add(d, 0, wxEXPAND | wxALL, 5);

    m_previewPanel = new BarePanel(this, kPreviewPanelId, wxDefaultPosition, wxDefaultSize, kScanPanelStyle, "panel");
    b->Add(m_previewPanel, 1, wxEXPAND);
    // Above the bar, so that the bar stays where it is when the line shows.
    m_areasLabel = new WXUtils::TransparentText(this, wxEmptyString, wxDefaultSize, wxALIGN_CENTRE_HORIZONTAL);
    b->Add(m_areasLabel, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 5);
    m_areasLabel->Hide();
    // A new width can change how many lines the notes need. The refit is put off with CallAfter
    // because it calls Layout, which must not run inside the size event that a layout is just
    // sending. Skip lets the control handle the event too.
    m_areasLabel->Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        event.Skip();
        CallAfter([this] { fitNotesHeight(); });
    });
    m_progressPanel = new BarePanel(this, kScanProgressPanelId, wxDefaultPosition, wxDefaultSize, kScanPanelStyle, "panel");
    b->Add(m_progressPanel, 0, wxEXPAND | wxALL, 5);

    auto* preview = new wxBoxSizer(wxHORIZONTAL);
    m_previewPanel->SetSizer(preview);
    // This spacer and its twin after the bitmap share the spare width equally, which keeps the
    // preview centred whatever its size.
    preview->Add(1, 1, 1, wxALIGN_CENTER_VERTICAL);
    m_previewBitmap = new wxStaticBitmap(m_previewPanel, wxID_STATIC, wxNullBitmap, wxDefaultPosition, wxDefaultSize, 0,
                                         "staticBitmap");
    preview->Add(m_previewBitmap, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    preview->Add(1, 1, 1, wxALIGN_CENTER_VERTICAL);

    auto* progress = new wxBoxSizer(wxHORIZONTAL);
    m_progressPanel->SetSizer(progress);
    // Without wxST_NO_AUTORESIZE each SetLabel would resize the control to its text. The width
    // must come from the sizer, since updateProgress compares the text with it to choose between
    // one and two lines.
    m_progressLabel = new WXUtils::TransparentText(m_progressPanel, wxEmptyString, wxSize(-1, 24),
                                                   wxALIGN_CENTRE_HORIZONTAL | wxST_NO_AUTORESIZE);
    m_progressLabel->setCenterVertical(true);
    progress->Add(m_progressLabel, 1, wxALIGN_CENTER_VERTICAL);

    c->Add(1, 10, 0, wxALIGN_CENTER_HORIZONTAL);
    // One pixel wide and stretched in height, with 10 pixels left free above and below by the
    // spacers around it.
    m_separator = new BarePanel(this, kSeparatorId, wxDefaultPosition, wxSize(1, -1), kScanPanelStyle, "panel");
    c->Add(m_separator, 1, wxALIGN_CENTER_HORIZONTAL);
    c->Add(1, 10, 0, wxALIGN_CENTER_HORIZONTAL);

    m_metaPanel = new BarePanel(this, kMetaPanelId, wxDefaultPosition, wxDefaultSize, kScanPanelStyle, "panel");
    d->Add(m_metaPanel, 0, wxALIGN_CENTER_HORIZONTAL);
    // Takes up the spare height between the details and the buttons, so the buttons stay at the
    // bottom of the column.
    d->AddStretchSpacer(1);
    auto* e = new wxBoxSizer(wxHORIZONTAL);
    d->Add(e, 0, wxALIGN_CENTER_HORIZONTAL);
    m_pause = new WXUtils::TransparentButton(this, kPauseId);
    e->Add(m_pause, 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 5);
    m_resume = new WXUtils::TransparentButton(this, kResumeId);
    e->Add(m_resume, 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 5);
    m_stop = new WXUtils::TransparentButton(this, kScanStopId);
    e->Add(m_stop, 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT, 5);

    auto* meta = new wxBoxSizer(wxVERTICAL);
    m_metaPanel->SetSizer(meta);
    m_header = new WXUtils::TransparentText(m_metaPanel, wxEmptyString);
    meta->Add(m_header, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
    // Zero rows means the grid grows as needed; with two columns, the loop below adds prefix and
    // value alternately, and each pair lands on one row.
    auto* grid = new wxFlexGridSizer(0, 2, 0, 0);
    grid->AddGrowableCol(0);
    grid->AddGrowableCol(1);
    meta->Add(grid, 0, wxEXPAND);
    for (int row = 0; row < 8; ++row) {
        m_prefixes[row] = new WXUtils::TransparentText(m_metaPanel, wxEmptyString);
        grid->Add(m_prefixes[row], 0, wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT | wxBOTTOM, 5);
        m_values[row] = new WXUtils::TransparentText(m_metaPanel, wxEmptyString, wxDefaultSize, wxALIGN_RIGHT);
        grid->Add(m_values[row], 0, wxALIGN_RIGHT | wxALIGN_CENTER_VERTICAL | wxLEFT | wxRIGHT | wxBOTTOM, 5);
    }
    // Bound on the panel itself because erase events do not propagate to the parent, so an entry
    // in the page's event table would not see them.
    m_progressPanel->Bind(wxEVT_ERASE_BACKGROUND, &PageScan::paintProgressBar, this);
}

// --- Looks and texts ------------------------------------------------------------------------

void PageScan::applyGraphics() {
    const Group& root = oemRoot();
    applyStyle(this, "Main");
    // Cleared first so that applying a skin again does not append the same eight pairs a second
    // time.
    m_rows.clear();
    for (int row = 0; row < 8; ++row) m_rows.emplace_back(m_prefixes[row], m_values[row]);
    for (const MetaInfoRow& row : m_rows) {
        applyStyle(row.first, "MetaInfoPrefix");
        applyStyle(row.second, "MetaInfo");
    }
    applyStyle(m_header, "GenericTitle");
    applyStyle(m_areasLabel, "MetaInfo");
    applyStyle(m_progressLabel, "ProgressBar");
    applyStyle(m_progressPanel, "ProgressBar");

    // Each controller is tied to its button before its pictures are read from the skin. The best
    // sizes are asked for further down, once the pictures are known.
    m_pauseController.attachTo(m_pause);
    m_resumeController.attachTo(m_resume);
    m_stopController.attachTo(m_stop);
    WXUtils::readPushButtonGraphics(root.getGroup("UI/Graphics/PageScan/ButtonPause"), m_pauseController);
    WXUtils::readPushButtonGraphics(root.getGroup("UI/Graphics/PageScan/ButtonResume"), m_resumeController);
    WXUtils::readPushButtonGraphics(root.getGroup("UI/Graphics/PageScan/ButtonStop"), m_stopController);
    // A button is never drawn smaller than its picture.
    for (WXUtils::TransparentButton* button : {m_pause, m_resume, m_stop}) {
        // The cached best size dates from before the pictures were loaded and would be returned
        // again if it were not dropped. The minimum set here is also what metaInfoRoom reads as
        // the height of the button row.
        button->InvalidateBestSize();
        button->SetMinSize(button->GetBestSize());
    }

    applyStyle(m_separator, "Splitter");
    applyStyle(m_previewPanel, "Main");
    applyStyle(m_metaPanel, "Main");

    // Minimum and maximum are both set to the skin's width, so a long value cannot widen the
    // column and take space from the preview. fitMetaInfoValues reads this width back from the
    // minimum size.
    const int width = skinInt("UI/Config/MetaInfo/AreaWidth");
    m_metaPanel->SetSize(-1, -1, width, -1, wxSIZE_USE_EXISTING);
    m_metaPanel->SetMinSize(wxSize(width, -1));
    m_metaPanel->SetMaxSize(wxSize(width, -1));

    KXApp::ScanResult* results = model();
    if (results != nullptr) {
        using Setter = void (KXApp::ScanResult::*)(uint32_t, const wxBitmap&);
        // Pairs each skin group with the setter that takes its bitmap, so that one loop covers all
        // six kinds for each category.
        const std::pair<const char*, Setter> kinds[] = {
            {"ThumbnailFailed", &KXApp::ScanResult::setThumbnailFailedBitmap},
            {"ThumbnailGenerating", &KXApp::ScanResult::setThumbnailGeneratingBitmap},
            {"ThumbnailUnsupported", &KXApp::ScanResult::setThumbnailUnsupportedBitmap},
            {"PreviewFailed", &KXApp::ScanResult::setPreviewFailedBitmap},
            {"PreviewGenerating", &KXApp::ScanResult::setPreviewGeneratingBitmap},
            {"PreviewUnsupported", &KXApp::ScanResult::setPreviewUnsupportedBitmap},
        };
        for (uint32_t category = 0; category < 7; ++category) {
            for (const auto& [kind, setter] : kinds) {
                const std::string group = std::string("UI/Graphics/PageScan/") + kind + "/";
                const std::string own = group + kScanCategories[category];
                // A category's own picture wins, otherwise the group's Generic one is used. For
                // category 1 and PreviewFailed the key is UI/Graphics/PageScan/PreviewFailed/Video
                // if the skin has it, else UI/Graphics/PageScan/PreviewFailed/Generic.
                const std::string key = root.hasValue(own) ? own : group + "Generic";
                (results->*setter)(category, WXUtils::loadBitmap(root.getValue(key)));
            }
        }
    }

    // Starts from the strip's present settings, so a field not assigned below keeps its value,
    // including the image size when there is no scan result.
    WXUtils::WXThumbnailsSettings settings = m_strip->getSettings();
    // The image size comes from the scan result rather than the skin, so the strip's cells match
    // the size kept there for thumbnails.
    if (results != nullptr) {
        settings.imageWidth = results->getThumbnailSize().GetWidth();
        settings.imageHeight = results->getThumbnailSize().GetHeight();
    }
    const std::string config = "UI/Config/Thumbnails/";
    settings.labelHeight = skinInt(config + "LabelHeight");
    settings.buttonToImage = skinInt(config + "ButtonToImage");
    settings.imageSpacing = skinInt(config + "ImageSpacing");
    settings.outerFrame = skinInt(config + "OuterFrame");
    settings.selectionFrame = skinInt(config + "SelectionFrame");
    settings.colorImageBackground = skinColour(config + "ColorImageBackground");
    settings.colorImageBackgroundHover = skinColour(config + "ColorImageBackgroundHover");
    settings.colorFrame = skinColour(config + "ColorFrame");
    settings.colorFrameHover = skinColour(config + "ColorFrameHover");
    settings.colorFrameSelected = skinColour(config + "ColorFrameSelected");
    settings.colorFrameSelectedHover = skinColour(config + "ColorFrameSelectedHover");
    settings.colorLabel = skinColour(config + "ColorLabel");
    settings.colorLabelHover = skinColour(config + "ColorLabelHover");
    settings.colorLabelInvalidName = skinColour(config + "ColorLabelInvalidName");
    settings.colorBackgroundGradientLeft = skinColour(config + "ColorBackgroundGradientLeft");
    settings.colorBackgroundGradientRight = skinColour(config + "ColorBackgroundGradientRight");
    settings.font = WXUtils::loadFont(root.getGroup(config + "Font"));
    m_strip->setSettings(settings);
    m_strip->InvalidateBestSize();
    m_strip->setScrollPixelsPerSecond(skinInt(config + "ScrollPixelsPerSecond"));

    const auto bitmap = [&root](const std::string& key) { return WXUtils::loadBitmap(root.getValue(key)); };
    const std::string art = "UI/Graphics/PageScan/";
    m_strip->setLeftButtonBitmaps(bitmap(art + "ButtonThumbnailLeft/Normal"), bitmap(art + "ButtonThumbnailLeft/Hover"),
                                  bitmap(art + "ButtonThumbnailLeft/Pushing"), bitmap(art + "ButtonThumbnailLeft/Disabled"));
    m_strip->setRightButtonBitmaps(bitmap(art + "ButtonThumbnailRight/Normal"), bitmap(art + "ButtonThumbnailRight/Hover"),
                                   bitmap(art + "ButtonThumbnailRight/Pushing"),
                                   bitmap(art + "ButtonThumbnailRight/Disabled"));
    m_strip->setCheckboxBitmaps(bitmap(art + "CheckboxThumbnail/NormalUnchecked"),
                                bitmap(art + "CheckboxThumbnail/NormalChecked"),
                                bitmap(art + "CheckboxThumbnail/HoverUnchecked"),
                                bitmap(art + "CheckboxThumbnail/HoverChecked"));
    // The bar's colour must be there before the first paint.
    root.getValue("UI/Styles/ProgressBar/ProgressColor");
    // Empties the header and fits the rows again, since new fonts and a new panel width change how
    // values wrap. It has to come after m_rows is filled and the panel width is set.
    showMetaInfo(nullptr);
}

// The texts are emptied, not translated in place: showMetaInfo writes the header and the rows anew
// for the next item.
void PageScan::applyTranslation() {
    for (const MetaInfoRow& row : m_rows) row.first->SetLabel(wxEmptyString);
    m_header->SetLabel(wxEmptyString);
}

// --- State --------------------------------------------------------------------------------

void PageScan::addHeaderVariables(Translation::Variables& variables) const {
    const std::string word = getState().word;
    if (word.rfind("ScanCanceled", 0) == 0) variables.assign("Ended", "stopped");
    if (word.rfind("ScanFailed", 0) == 0) variables.assign("Ended", "failed");
    const bool ended = word.rfind("ScanCompleted", 0) == 0 || word.rfind("ScanCanceled", 0) == 0 ||
                       word.rfind("ScanFailed", 0) == 0;
    KXApp::ScanResult* results = model();
    if (ended && (results == nullptr || results->getItemCount() == 0)) variables.assign("NoneFound", "1");
}

// Collects the facts and leaves the decision to evaluateScanPage, so buttons, header and progress
// text follow the same rules. Nothing is cached: each call reads the controllers afresh, and
// inputs without a source keep their defaults.
ScanPageState PageScan::getState() const {
    ScanPageInputs inputs;
    inputs.hasController = m_controller != nullptr;
    if (m_controller) {
        inputs.completed = m_controller->isCompleted();
        inputs.paused = m_controller->isPaused();
        inputs.pauseReason = m_controller->getPauseReason();
        inputs.everyPlaceFull = m_controller->isEveryPlaceFull();
        inputs.resumable = m_controller->canResume();
        inputs.percent = m_controller->getProgressPercent();
        inputs.finishing = m_controller->isFinishing();
    }
    // Error count and last result do not depend on the scan controller, so they are passed on even
    // when m_controller is null.
    if (KXController* controller = KXController::get()) inputs.errorBlocks = controller->getErrorBlockCount();
    if (KXApp::ScanResult* results = model()) inputs.lastResult = results->getResultCode();
    return evaluateScanPage(inputs);
}

// Sets the three buttons from a single snapshot of the state, so they cannot contradict each
// other.
void PageScan::updateState() {
    const ScanPageState state = getState();
    m_pause->Enable(state.pause);
    m_resume->Enable(state.resume);
    m_stop->Enable(state.stop);
    for (wxWindow* button : {static_cast<wxWindow*>(m_pause), static_cast<wxWindow*>(m_resume),
                             static_cast<wxWindow*>(m_stop)})
        button->Refresh(true);
}

void PageScan::refreshData() {
    const ScanPageState state = getState();
    updateProgress(state.percent, state.word);
    updateScanNotes();
}

// The existence of a scan thread is the test, not whether it is working: a paused scan that still
// has its thread keeps the way back closed.
bool PageScan::isBackEnabled() {
    KXController* controller = KXController::get();
    return controller == nullptr || controller->getScanThread() == nullptr;
}

bool PageScan::isNextEnabled() {
    // Not before the search has begun: there is nothing to save yet.
    KXController* controller = KXController::get();
    return isBackEnabled() && (controller == nullptr || !controller->isScanStartPending());
}

// Returning true can have a side effect: once the user has agreed, the finds are deleted here,
// before the page is left. The checks run from cheap to costly, and the question is put only when
// there is something to lose.
bool PageScan::canGoBack() {
    KXController* controller = KXController::get();
    if (controller == nullptr) return true;
    if (controller->getScanThread() != nullptr) return false;
    // Nothing found: nothing to lose, nothing to ask.
    KXApp::ScanResult* found = controller->getScanResult();
    if (found == nullptr || found->getItemCount() == 0) return true;
    const int32_t answer = controller->showMessage(controller->translate("PageScan.DiscardResultsMessage"),
                                                  controller->translate("PageScan.DiscardResultsTitle"), 0x8A,
                                                  wxTheApp != nullptr ? wxTheApp->GetTopWindow() : nullptr);
    // Any answer other than yes keeps both the page and the finds.
    if (answer != KXApp::PageHost::messageYes) return false;
    // The question goes from the screen before the finds are deleted, and
    // the pointer shows the wait.
    wxBusyCursor busy;
    if (wxWindow* top = wxTheApp != nullptr ? wxTheApp->GetTopWindow() : nullptr) top->Update();
    found->clear();
    return true;
}

// Does nothing without a controller or once a scan controller exists. m_startingScan covers the
// time before m_controller is set, when the message box may let this method be entered again.
void PageScan::createScanController() {
    KXController* controller = KXController::get();
    // Once: the box below lets idle events run, and they must not start a
    // second search (nor show the box again).
    if (controller == nullptr || m_controller || m_startingScan) return;
    m_startingScan = true;
    // An image file deleted after it was chosen is not searched: the scan
    // finds no source and ends at once.
    if (DeviceChoice(*controller).isSelectedImageGone()) {
        // The message informs and does not end the method: the scan controller is created
        // afterwards in this case too.
        Translation::Variables variables;
        variables.assign("Filename", controller->getSelectedDevice());
        controller->showMessage(controller->translateWith("PageScan.ImageGoneMessage", variables),
                                controller->translateWith("PageDevice.ImageGoneTitle", variables), 0x4,
                                wxTheApp != nullptr ? wxTheApp->GetTopWindow() : nullptr);
    }
    // Done before the scan controller is created, so the search begins with the image opened
    // again.
    controller->reopenSelectedImage();
    // The page is passed as the scan's user interface, and the same KXController fills the other
    // two parameters. All are references, so both objects have to outlive m_controller; the
    // destructor resets it first for that reason.
    m_controller = std::make_unique<KXApp::ScanController>(*this, *controller, *controller);
    m_startingScan = false;
    // Starts the bar empty, then brings the buttons in line with the scan controller that now
    // exists.
    m_percent = 0;
    updateState();
}

// The scan state is checked first, so a preview set during that check is drawn in the same tick.
// Several previews arriving between two ticks cost one scaling, and just the last is shown.
void PageScan::onTimer() {
    if (m_controller) m_controller->checkScanState();
    if (!m_previewChanged) return;
    m_previewChanged = false;
    showScaledPreview();
}

// Gathers the figures, builds the text from them and stores the percentage for the painter. Values
// start at zero and stay so when their source is missing; the rates, for instance, read 0 once the
// scan thread is gone.
void PageScan::updateProgress(int32_t percent, const std::string& stateWord) {
    KXController* controller = KXController::get();
    uint64_t current = 0;
    uint64_t average = 0;
    int32_t count = 0;
    int32_t damaged = 0;
    int32_t unchecked = 0;
    uint64_t errors = 0;
    ResultCode result = resOK;
    if (controller != nullptr) {
        if (KXApp::ScanThread* thread = controller->getScanThread()) {
            current = thread->getCurrentRate();
            average = thread->getAverageRate();
        }
        if (KXApp::ScanResult* results = controller->getScanResult()) {
            count = int32_t(results->getItemCount());
            damaged = int32_t(results->countDamaged());
            unchecked = int32_t(results->countEndUnchecked());
            result = results->getResultCode();
        }
        errors = controller->getErrorBlockCount();
    }
    std::string reason;
    int64_t elapsedSeconds = 0;
    if (controller != nullptr) {
        // A scan refused because of its work folders has a reason of its own, which takes the
        // place of the general text for the result code.
        reason = controller->isScanRefusedForWorkFolders() ? std::string(tr("PageScan.WorkOnScannedMediumReason").utf8_string())
                                                           : controller->getResultText(result);
        const int64_t start = controller->getScanStartTime();
        // The clock runs on while a thread exists. It is also used when the end lies before the
        // start, because such an end cannot belong to this scan and would give a negative time.
        const int64_t end = controller->getScanThread() != nullptr || controller->getScanEndTime() < start
                                ? Utils::currentTime()
                                : controller->getScanEndTime();
        // The times are in microseconds. A start of 5000000 and an end of 12500000 give 7 seconds,
        // the fraction being cut off. A start of 0 leaves the elapsed time at 0.
        if (start > 0) elapsedSeconds = (end - start) / 1000000;
    }
    const Translation::Variables variables =
        makeScanProgressVariables(percent, reason, current, average, count, errors, elapsedSeconds, damaged,
                                  unchecked);
    // Kept because the painter runs later, in the erase event set off by the Refresh at the end,
    // and has no other access to the value.
    m_percent = percent;
    // The state word completes the translation key, so each word that evaluateScanPage can return
    // needs a text under PageScan.Progress.
    const wxString text = tr("PageScan.Progress" + stateWord, variables);
    m_progressLabel->SetLabel(text);
    // A text wider than the bar (a reason, unreadable blocks) gets a second line.
    const int height = m_progressLabel->GetTextExtent(text).x > m_progressLabel->GetClientSize().x - 8 ? 42 : 24;
    // The page is laid out again just when the height changes, not at each progress update.
    if (m_progressLabel->GetMinSize().y != height) {
        m_progressLabel->SetMinSize(wxSize(-1, height));
        Layout();
    }
    m_progressPanel->Refresh(true);
}

// Builds up to three lines: unreadable areas, blocks not asked for, and finds left out. The second
// appears only together with the first, while the third can stand alone. With no line to show the
// label is hidden and gives its space back to the preview.
void PageScan::updateScanNotes() {
    KXController* controller = KXController::get();
    wxString text;
    if (controller != nullptr) {
        Translation::Variables variables;
        const KXApp::UnreadableAreaTally areas = controller->getUnreadableAreas();
        if (makeUnreadableAreaVariables(areas, variables)) {
            text = tr("PageScan.UnreadableAreas", variables);
            if (areas.notAskedBlocks > 0) text += "\n" + tr("PageScan.BlocksNotAsked", variables);
        }
        if (const uint64_t leftOut = controller->getFindsNotOffered(); leftOut > 0) {
            variables.assign("LeftOutCount", std::to_string(leftOut));
            text += (text.empty() ? "" : "\n") + tr("Generic.FindsLeftOut", variables);
        }
    }
    const bool shown = !text.empty();
    // With text and visibility unchanged there is nothing to do. This keeps repeated refreshes
    // from logging the same notes and laying out the page again.
    if (text == m_areasLabel->GetLabel() && shown == m_areasLabel->IsShown()) return;
    if (shown) KX_LOG(Log::llInfo) << "Scan page: " << text.utf8_string();
    // Has to be worked out before Show, after which both sides would be equal. It is true when the
    // notes vanish as well as when they appear.
    const bool appears = shown != m_areasLabel->IsShown();
    m_areasLabel->SetLabel(text);
    m_areasLabel->Show(shown);
    m_areasLabel->InvalidateBestSize();
    // The first layout gives the label its width, which fitNotesHeight needs in order to work out
    // the height.
    Layout();
    fitNotesHeight();
    m_areasLabel->Refresh(true);
    // The preview's area changed with the line: the preview is fitted again.
    if (appears) showScaledPreview();
}

// Turns the label's present width into the height its wrapped text needs. A hidden label, or one
// without a width yet, is left alone; its next size event brings another try.
void PageScan::fitNotesHeight() {
    const int width = m_areasLabel->GetSize().GetWidth();
    if (!m_areasLabel->IsShown() || width <= 0) return;
    const int height = m_areasLabel->heightAt(width);
    // Ends the cycle of layout, size event and refit: once the height is right, no further layout
    // follows. The minimum width of 1 lets the column shrink below the length of the text.
    if (m_areasLabel->GetMinSize() == wxSize(1, height)) return;
    m_areasLabel->SetMinSize(wxSize(1, height));
    Layout();
    m_areasLabel->Refresh(true);
}

// --- ScanUI -------------------------------------------------------------------------------

void PageScan::showMetaInfo(ScanResultItem* item) {
    if (item != nullptr) {
        Translation::Variables variables;
        variables.assign("Filename", item->getOutputName());
        m_header->SetLabel(tr("PageScan.MetaInfoHeader", variables));
    } else {
        m_header->SetLabel(wxEmptyString);
    }
    std::vector<KXApp::KXBaseController::MetaInfoPair> pairs;
    KXController* controller = KXController::get();
    if (item != nullptr && controller != nullptr) controller->getMetaInfo(*item, pairs);
    fillMetaInfoLabels(m_rows, pairs);
    // The untouched values are saved before fitting, because fitting replaces the labels with
    // wrapped and perhaps shortened text. Later fits start from these copies.
    for (size_t row = 0; row < m_rows.size() && row < 8; ++row) m_fullValues[row] = m_rows[row].second->GetLabel();
    fitMetaInfoValues();
    Layout();
}

// Height left for the details once strip, borders and the tallest button are taken off. A page 600
// high with a strip of 120 and buttons of 30 leaves 600 - 120 - 10 - 30 = 440. Before the page has
// a size it returns 0, which fitMetaInfoValues takes as no limit.
int PageScan::metaInfoRoom() const {
    const int page = GetClientSize().y;
    if (page <= 0) return 0;
    int buttons = 0;
    for (const wxWindow* button : {static_cast<const wxWindow*>(m_pause), static_cast<const wxWindow*>(m_resume),
                                   static_cast<const wxWindow*>(m_stop)})
        buttons = std::max(buttons, button->GetMinSize().y);
    // The column's border, 5 above and below.
    return page - m_strip->GetSize().y - 10 - buttons;
}

void PageScan::fitMetaInfoValues() {
    // A value wraps at its spaces in what the panel leaves beside the widest
    // label, so that a long one (a camera's make) never runs over the labels.
    // When the rows would push the buttons below the panel, the value with
    // the most lines gives one up, its last line ending in "…", until they
    // fit: the buttons never shrink.
    int labels = 0;
    for (const MetaInfoRow& row : m_rows)
        if (!row.first->GetLabel().empty()) labels = std::max(labels, row.first->GetBestSize().x);
    // The 20 are the 5 pixel borders left and right of both columns. A panel of 250 with a widest
    // label of 90 leaves 140 for the values.
    const int width = m_metaPanel->GetMinSize().x - labels - 20;
    const size_t rows = std::min<size_t>(m_rows.size(), 8);
    // Shows row `index` in at most `most` lines; the lines shown.
    const auto fitRow = [&](size_t index, size_t most) {
        WXUtils::TransparentText* value = m_rows[index].second;
        wxClientDC dc(value);
        // The text must be measured in the font it is drawn in, or the lines would break in the
        // wrong places; the system font stands in when the control has no valid one.
        dc.SetFont(value->GetFont().IsOk() ? value->GetFont() : wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT));
        const std::vector<wxString> lines =
            WXUtils::wrapToLines(m_fullValues[index], width, most, [&dc](const wxString& text) {
                wxArrayInt widths;
                dc.GetPartialTextExtents(text, widths);
                return std::vector<int>(widths.begin(), widths.end());
            });
        wxString shown;
        for (const wxString& line : lines) shown += (shown.empty() ? wxString() : wxString("\n")) + line;
        value->SetLabel(shown);
        // Drops the minimum left by an earlier fit along with the cached best size; otherwise a
        // row cut to fewer lines could keep its old height.
        value->SetMinSize(wxDefaultSize);
        value->InvalidateBestSize();
        if (!shown.empty()) value->measureText(width, false);
        return lines.size();
    };
    std::vector<size_t> shownLines(rows, 0);
    // Each value may take three lines at first, whatever the height; the loop below takes lines
    // back if needed.
    for (size_t index = 0; index < rows; ++index) shownLines[index] = fitRow(index, 3);
    const int room = metaInfoRoom();
    // The needed height is calculated anew in each round, since the last cut may have been enough.
    // Rows with 3, 1 and 2 lines go to 2, 1, 2, then 1, 1, 2, then 1, 1, 1, as the first of equal
    // rows is cut first.
    while (room > 0 && m_metaPanel->GetSizer()->CalcMin().y > room) {
        const auto longest = std::max_element(shownLines.begin(), shownLines.end());
        // Stops when there are no rows or each is down to one line, even if the details are still
        // too high; otherwise the loop would not end.
        if (longest == shownLines.end() || *longest <= 1) break;
        const size_t index = size_t(longest - shownLines.begin());
        shownLines[index] = fitRow(index, *longest - 1);
    }
}

// Only stores the bitmap and marks it; scaling waits for onTimer. The address test skips assigning
// m_preview to itself when the caller passes that very object.
void PageScan::setPreview(const wxBitmap& bitmap) {
    if (&bitmap != &m_preview) m_preview = bitmap;
    m_previewChanged = true;
}

WXUtils::ThumbnailStrip& PageScan::getThumbnails() {
    return *m_strip;
}

// Scales from the stored original, not from the bitmap on display, so repeated fits to a changing
// area do not add up their losses. An invalid preview or a fitted width of 0 clears the picture,
// and an exact fit skips the conversion.
void PageScan::showScaledPreview() {
    const wxSize area = m_previewPanel->GetClientSize();
    const PreviewSize size = m_preview.IsOk() ? fitPreview(m_preview.GetWidth(), m_preview.GetHeight(), area.x, area.y)
                                              : PreviewSize();
    if (size.width == 0) {
        m_previewBitmap->SetBitmap(wxNullBitmap);
    } else if (size.width == m_preview.GetWidth() && size.height == m_preview.GetHeight()) {
        m_previewBitmap->SetBitmap(m_preview);
    } else {
        wxImage image = m_preview.ConvertToImage();
        image.Rescale(size.width, size.height, wxIMAGE_QUALITY_NORMAL);
        m_previewBitmap->SetBitmap(wxBitmap(image));
    }
    // The bitmap control may have a new size, so it is centred again, and the erase removes what a
    // larger picture left behind.
    m_previewPanel->Layout();
    m_previewPanel->Refresh(true);
}

// --- Events -------------------------------------------------------------------------------

void PageScan::onPause(wxCommandEvent& event) {
    event.Skip();
    if (m_controller) m_controller->pauseScan();
}

void PageScan::onResume(wxCommandEvent& event) {
    event.Skip();
    if (m_controller) m_controller->resumeScan();
}

// Goes through confirmCancel, so the scan controller decides whether the scan really ends.
void PageScan::onStop(wxCommandEvent& event) {
    event.Skip();
    if (m_controller) m_controller->confirmCancel();
}

// Hands the drawing to the shared function of the same name in KXUI; without the qualifier the
// call would find this method instead.
void PageScan::paintProgressBar(wxEraseEvent& event) {
    KXUI::paintProgressBar(event, m_progressPanel, m_percent);
}

}  // namespace KXUI
