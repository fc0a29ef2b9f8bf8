/*
 * Shows the choices made so far as four rows of caption, bitmaps and value, and checks the
 * destination folder before the user moves on. createControls builds the rows, applyGraphics and
 * applyTranslation dress them, and refreshData fills them from the controller through a
 * ReviewSummary. The timer and canGoNext both lead to moveDestinationOffSource, which may open the
 * same folder dialog as the destination button. m_sourceChecked is the state they share, so that
 * the timer's check runs at most once.
 */
#include "recovery-ui/PageReview.h"

#include <algorithm>
#include <utility>

#include <wx/app.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/dirdlg.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "BarePanel.h"
#include "UiText.h"
#include "recovery-app/KXBaseController.h"
#include "recovery-app/PageHost.h"
#include "recovery-ui/ChooserStart.h"
#include "recovery-ui/KXController.h"
#include "recovery-ui/ReviewSummary.h"
#include "recovery-ui/ShortenedPath.h"
#include "recovery-ui/PathChooser.h"
#include "widgets/SkinReaders.h"
#include "widgets/TransparentBitmap.h"
#include "widgets/TransparentButton.h"
#include "widgets/TransparentText.h"

namespace KXUI {

namespace {

constexpr wxWindowID kReviewPageId = 10019;
constexpr wxWindowID kDestinationButtonId = 10020;
// kBoxIds and kCaptionKeys are indexed by Box, like m_boxes, m_captions and m_values, so a change
// in the order of the enum needs the same change in both arrays.
constexpr wxWindowID kBoxIds[] = {10044, 10111, 10112, 10113};
constexpr const char* kCaptionKeys[] = {"PageReview.LabelCategoryPrefix", "PageReview.LabelDevicePrefix",
                                        "PageReview.LabelBrandPrefix", "PageReview.LabelDestinationPrefix"};
// Indexed by category number, the same 0 to 3 that refreshData passes to isCategoryEnabled.
constexpr const char* kCategoryImages[] = {"UI/Graphics/PageReview/Image", "UI/Graphics/PageReview/Video",
                                           "UI/Graphics/PageReview/Music", "UI/Graphics/PageReview/Other"};
enum Box { bxCategory, bxDevice, bxBrand, bxDestination };

// Saving into `folder` would overwrite what is being recovered.
void tellFolderOnSource(KXController& controller, const std::string& folder) {
    Translation::Variables variables;
    Translation::setVariable("Filename", variables, folder);
    controller.showMessage(controller.translateWith("PageReview.FolderOnSourceDeviceMessage", variables),
                           controller.translateWith("PageReview.FolderOnSourceDeviceTitle", variables), 0x4,
                           wxTheApp->GetTopWindow());
}

// Whether to save into `folder` although where its bytes go cannot be told
// (`why`); No by default.
bool agreesToUntoldPlace(KXController& controller, const std::string& folder, const std::string& why) {
    Translation::Variables variables;
    Translation::setVariable("Folder", variables, folder);
    Translation::setVariable("Why", variables, why);
    return controller.showMessage(controller.translateWith("PageSave.MessagePlaceUntold", variables),
                                  controller.translateWith("PageSave.CaptionPlaceUntold", variables), 0x8B,
                                  wxTheApp->GetTopWindow()) == KXApp::PageHost::messageYes;
}

}  // namespace

wxIMPLEMENT_DYNAMIC_CLASS(PageReview, BasePage);

wxBEGIN_EVENT_TABLE(PageReview, BasePage)
    EVT_BUTTON(kDestinationButtonId, PageReview::onChooseDestination)
wxEND_EVENT_TABLE()

PageReview::PageReview(wxWindow* parent, const wxSize& size) {
    // Stops command events from climbing past this page to its parent, so button clicks are dealt
    // with here.
    SetExtraStyle(wxWS_EX_BLOCK_EVENTS);
    Create(parent, kReviewPageId, wxDefaultPosition, size, wxTAB_TRAVERSAL);
    createControls();
    Centre(wxBOTH);
}

PageReview::~PageReview() {
    // The button is a child window and is deleted only by the base class, after this body. It
    // still exists here, so the controller can let go of it properly.
    m_destinationButtonController.attachTo(nullptr);
}

// Three columns side by side: a left area and a button column whose widths applyGraphics fixes,
// and between them the right area, which alone has proportion 1 and takes the remaining width.
void PageReview::createControls() {
    auto* page = new wxBoxSizer(wxHORIZONTAL);
    SetSizer(page);
    m_leftArea = new BarePanel(this, 10037, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER, "panel");
    page->Add(m_leftArea, 0, wxEXPAND, 5);
    m_rightArea = new BarePanel(this, 10038, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER, "panel");
    page->Add(m_rightArea, 1, wxEXPAND | wxALL, 5);
    auto* right = new wxBoxSizer(wxVERTICAL);
    m_rightArea->SetSizer(right);
    right->Add(5, 5, 0, wxEXPAND | wxALL, 5);
    for (size_t box = 0; box < 4; ++box) {
        m_boxes[box] = new BarePanel(m_rightArea, kBoxIds[box], wxDefaultPosition, wxDefaultSize,
                                   wxTAB_TRAVERSAL | wxNO_BORDER, "panel");
        right->Add(m_boxes[box], 0, wxEXPAND | wxTOP | wxBOTTOM, 5);
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        m_boxes[box]->SetSizer(row);
        // Caption and bitmaps take what they need; the value the rest of the row.
        m_captions[box] = new WXUtils::TransparentText(m_boxes[box], "Static text");
        row->Add(m_captions[box], 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
        auto* bitmaps = new wxBoxSizer(wxHORIZONTAL);
        row->Add(bitmaps, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
        auto addBitmap = [&]() {
            auto* bitmap = new WXUtils::TransparentBitmap(m_boxes[box]);
            bitmaps->Add(bitmap, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
            return bitmap;
        };
        // The category row gets one bitmap per category, because several categories can be enabled
        // at once; the other rows get a single bitmap.
        if (box == bxCategory)
            for (auto& bitmap : m_categoryBitmaps) bitmap = addBitmap();
        else if (box == bxDevice)
            m_deviceBitmap = addBitmap();
        else if (box == bxBrand)
            m_brandBitmap = addBitmap();
        else
            m_destinationBitmap = addBitmap();
        // The folder and the source are shortened in their path's middle
        // (setShortenedText); the others end in "...".
        const long ellipsize = box == bxDestination || box == bxDevice ? 0 : wxST_ELLIPSIZE_END;
        // wxST_NO_AUTORESIZE keeps SetLabel from changing the field's size. The width then comes
        // from the sizer, which is what setShortenedText measures against; 80 is only the least it
        // can be.
        m_values[box] = new wxStaticText(m_boxes[box], wxID_STATIC, "Static text", wxDefaultPosition,
                                         wxSize(80, -1), wxALIGN_RIGHT | wxST_NO_AUTORESIZE | ellipsize);
        row->Add(m_values[box], 1, wxALIGN_CENTER_VERTICAL | wxALL, 5);
        // The page handles the paint events of all four boxes with one function, which finds the
        // box through the event.
        m_boxes[box]->Bind(wxEVT_PAINT, &PageReview::onPaintBox, this);
    }
    right->Add(5, 5, 0, wxEXPAND | wxALL, 5);

    m_buttonColumn = new wxPanel(this, 10039, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER, "panel");
    page->Add(m_buttonColumn, 0, wxEXPAND | wxALL, 5);
    auto* column = new wxBoxSizer(wxVERTICAL);
    m_buttonColumn->SetSizer(column);
    column->Add(5, 5, 1, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
    m_destinationButton = new WXUtils::TransparentButton(m_buttonColumn, kDestinationButtonId);
    column->Add(m_destinationButton, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
    m_destinationButtonCaption =
        new WXUtils::TransparentText(m_buttonColumn, "LabelButtonDestination", wxDefaultSize, wxALIGN_CENTRE);
    column->Add(m_destinationButtonCaption, 0, wxEXPAND | wxALL, 5);
}

void PageReview::applyGraphics() {
    applyStyle(this, "Main");
    applyStyle(m_leftArea, "Main");
    applyStyle(m_rightArea, "Main");
    applyStyle(m_buttonColumn, "Main");
    for (wxPanel* box : m_boxes) applyStyle(box, "ReviewBox");
    m_destinationButtonController.attachTo(m_destinationButton);
    WXUtils::readPushButtonGraphics(oemRoot().getGroup("UI/Graphics/PageReview/ButtonDestination"),
                                    m_destinationButtonController);
    for (size_t category = 0; category < 4; ++category)
        m_categoryBitmaps[category]->SetBitmap(WXUtils::loadBitmap(oemRoot().getValue(kCategoryImages[category])));
    m_destinationBitmap->SetBitmap(WXUtils::loadBitmap(oemRoot().getValue("UI/Graphics/PageReview/Destination")));
    // Fixed widths; the right area takes the rest.
    for (auto [area, key] : {std::pair{m_leftArea, "UI/Config/Review/LeftAreaWidth"},
                             std::pair{m_buttonColumn, "UI/Config/Review/RightAreaWidth"}}) {
        // Equal minimum and maximum widths pin the area, so the sizer can neither stretch nor
        // squeeze it. In SetSize the -1 values together with flags 0 keep the present position and
        // height.
        const int width = oemInt(key);
        area->SetSize(-1, -1, width, -1, 0);
        area->SetMinSize(wxSize(width, -1));
        area->SetMaxSize(wxSize(width, -1));
    }
    for (size_t box = 0; box < 4; ++box) {
        applyStyle(m_captions[box], "GenericText");
        applyStyle(m_values[box], "GenericText");
        // Copied after both styles are applied: the box must already have its ReviewBox colour,
        // and the field's own GenericText style must not come later and replace it.
        m_values[box]->SetBackgroundColour(m_boxes[box]->GetBackgroundColour());
    }
    applyStyle(m_destinationButtonCaption, "ButtonLabel");
    // With customer names the folder is not changed here: no button, no caption.
    const bool changeable = !oemSwitch("Settings/CustomerNameEnabled");
    m_destinationButton->Show(changeable);
    m_destinationButtonCaption->Show(changeable);
    Layout();
}

void PageReview::applyTranslation() {
    for (size_t box = 0; box < 4; ++box) m_captions[box]->SetLabel(tr(kCaptionKeys[box]));
    // The captions as wide as the widest: the bitmaps line up in a column.
    int captionWidth = 0;
    // With best widths of 60, 90, 75 and 82, captionWidth ends at 90 and all four captions get
    // that minimum.
    for (auto* caption : m_captions) {
        // GetBestSize takes the minimum size into account, so the width set by an earlier call is
        // cleared first. Otherwise the column could grow with a longer language but never shrink
        // again.
        caption->SetMinSize(wxDefaultSize);
        captionWidth = std::max(captionWidth, caption->GetBestSize().x);
    }
    for (auto* caption : m_captions) caption->SetMinSize(wxSize(captionWidth, -1));
    m_destinationButtonCaption->SetLabel(tr("PageReview.LabelButtonDestination"));
    // The column's width less the 5 pixel border on either side of the caption: a width of 120
    // leaves 110 for the text.
    m_destinationButtonCaption->measureText(oemInt("UI/Config/Review/RightAreaWidth") - 10);
    Layout();
}

// Without a base controller the page stays as it is. The summary is made anew on each call, so a
// changed choice shows only after another refreshData.
void PageReview::refreshData() {
    auto* controller = KXApp::KXBaseController::getBaseController();
    if (controller == nullptr) return;
    ReviewSummary summary(*controller);
    for (int32_t category = 0; category < 4; ++category)
        m_categoryBitmaps[size_t(category)]->Show(controller->isCategoryEnabled(category));
    m_values[bxCategory]->SetLabel(wxString::FromUTF8(summary.categoriesText()));
    const KX::Source* source = controller->findDevice(controller->getSelectedDevice());
    m_deviceBitmap->SetBitmap(controller->getDeviceIcon(source));
    const wxString device = source != nullptr ? wxString::FromUTF8(summary.deviceText()) : wxString();
    // The tooltip carries the whole text, because the label may be shortened; the destination row
    // does the same.
    m_values[bxDevice]->SetToolTip(device);
    const std::string brand = summary.brandText();
    m_brandBitmap->SetBitmap(controller->getBrandBitmap(controller->getSelectedBrand()));
    m_values[bxBrand]->SetLabel(wxString::FromUTF8(brand));
    m_values[bxDestination]->SetToolTip(wxString::FromUTF8(summary.destination()));
    for (wxStaticText* value : m_values) value->SetMinSize(wxSize(80, -1));
    // Both passes start from the full text and not from the label, so a path cut to fit 80 pixels
    // in the first pass can grow back once Layout has widened the field.
    for (int pass = 0; pass < 2; ++pass) {
        // Again at the width the fields have after the layout.
        if (source != nullptr) setShortenedText(m_values[bxDevice], device);
        setDestinationText(summary.destination());
        Layout();
        m_rightArea->Layout();
    }
    Refresh();
}

void PageReview::setDestinationText(const std::string& path) {
    setShortenedText(m_values[bxDestination], wxString::FromUTF8(path));
}

void PageReview::setShortenedText(wxStaticText* field, const wxString& text) {
    // Only the font matters for measuring, so one pixel is enough; the DC needs some bitmap
    // selected to measure at all. The canvas is declared first so that it outlives the DC.
    wxBitmap canvas(1, 1);
    wxMemoryDC dc(canvas);
    dc.SetFont(field->GetFont());
    const auto measure = [&dc](const wxString& piece) { return dc.GetTextExtent(piece).x; };
    field->SetLabel(shortenToWidth(text, field->GetSize().x, measure, keptStartOfPathLine(text)));
}

void PageReview::onChooseDestination(wxCommandEvent&) {
    chooseDestination();
}

// The flag is set before the check, because the check can open a dialog whose event loop lets the
// timer fire again; a second question would then appear on top of the first.
void PageReview::onTimer() {
    if (m_sourceChecked) return;
    m_sourceChecked = true;
    moveDestinationOffSource();
}

// Next repeats the check each time, whatever the timer found, since the folder may have changed in
// between. Setting the flag keeps a timer that fires during the dialogs from asking as well.
bool PageReview::canGoNext() {
    m_sourceChecked = true;
    return moveDestinationOffSource();
}

// Tells whether the page may be left with the present folder. An empty reason means the folder is
// known to be on the source: the user is told and must choose another. A non-empty reason means
// its place cannot be told, and the user may agree to it, which is then recorded. The chooser
// opens only once per call, so cancelling it normally leaves the folder unchanged and the answer
// false.
bool PageReview::moveDestinationOffSource() {
    KXController* controller = KXController::get();
    if (controller == nullptr) return true;
    ReviewSummary summary(*controller);
    if (!summary.isDestinationOnSource()) return true;
    const std::string why = summary.whyDestinationUntold();
    if (!why.empty() && agreesToUntoldPlace(*controller, summary.destination(), why)) {
        summary.agreeToUntoldPlace(summary.destination());
        return true;
    }
    if (why.empty()) tellFolderOnSource(*controller, summary.destination());
    chooseDestination();
    // Asked again rather than assumed, because the dialog may have been cancelled or the new
    // folder refused.
    return !summary.isDestinationOnSource();
}

// Shared by the button and moveDestinationOffSource. It returns nothing, so a caller that needs
// the outcome has to look at the destination afterwards.
void PageReview::chooseDestination() {
    KXController* controller = KXController::get();
    if (controller == nullptr) return;
    ReviewSummary summary(*controller);
    // The chooser starts at the real folder, not at the shortened label.
    const wxString start = wxString::FromUTF8(chooserStartFolder(summary.destination()));
    const wxString title = tr("PageReview.DestinationDialogTitle");
    const wxString folder = choosePath(this, title, wxString::FromUTF8(summary.destination()), [&] {
        return wxDirSelector(title, start, wxDD_DEFAULT_STYLE, wxDefaultPosition, this);
    });
    // An empty path means the dialog was cancelled; the destination is not touched.
    if (folder.empty()) return;
    ResultCode why = resOK;
    ReviewSummary::FolderChange change = summary.chooseFolder(folder.utf8_string(), &why);
    // The agreement has to be recorded before the second chooseFolder call, or that call would
    // meet the same doubt again. The second result can itself be a refusal, which is why the
    // checks below are a separate if and not an else branch.
    if (change == ReviewSummary::FolderChange::PlaceUntold) {
        if (!agreesToUntoldPlace(*controller, folder.utf8_string(), controller->whyPlaceUntold(folder.utf8_string())))
            return;
        summary.agreeToUntoldPlace(folder.utf8_string());
        change = summary.chooseFolder(folder.utf8_string(), &why);
    }
    // Both refusals end with a message and do not reopen the dialog; any other result passes
    // without one.
    if (change == ReviewSummary::FolderChange::NotWritable) {
        Translation::Variables variables;
        variables.assign("Folder", folder.utf8_string());
        variables.assign("Reason", controller->getResultText(why));
        controller->showMessage(Application::Controller::getController()->translate("PageReview.FolderNotWritableMessage", variables),
                                Application::Controller::getController()->translate("PageReview.FolderOnSourceDeviceTitle", variables), 0x4,
                                wxTheApp->GetTopWindow());
    } else if (change == ReviewSummary::FolderChange::OnRecoveredDevice) {
        tellFolderOnSource(*controller, folder.utf8_string());
    }
}

void PageReview::onPaintBox(wxPaintEvent& event) {
    // A wxPaintDC must be made for the window that is being painted, which is the box that sent
    // the event and not this page.
    auto* box = dynamic_cast<wxWindow*>(event.GetEventObject());
    if (box == nullptr) return;
    wxPaintDC dc(box);
    dc.SetPen(*wxTRANSPARENT_PEN);
    const wxSize size = box->GetClientSize();
    // The whole rectangle is filled with the parent's colour first, so that the corners left out
    // by the rounded shape blend into the area behind. The transparent pen keeps both shapes free
    // of an outline.
    dc.SetBrush(wxBrush(box->GetParent()->GetBackgroundColour()));
    dc.DrawRectangle(0, 0, size.x, size.y);
    dc.SetBrush(wxBrush(box->GetBackgroundColour()));
    dc.DrawRoundedRectangle(0, 0, size.x, size.y, 10.0);
}

}  // namespace KXUI
