/*
 * Shows the greeting page with logo, title and texts and, if the OEM settings allow it, a field
 * for the customer's name. Each edit runs through onCustomerNameChanged, which checks the text
 * with makeCustomerName, stores the result in the controller and has the navigation updated.
 * isNextEnabled repeats the check on the field itself, so it does not rely on the stored copy.
 */
#include "recovery-ui/PageWelcome.h"

#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/textctrl.h>

#include "UiText.h"
#include "recovery-ui/CustomerName.h"
#include "recovery-ui/KXController.h"
#include "recovery-ui/WindowMain.h"
#include "widgets/SkinReaders.h"
#include "widgets/TransparentText.h"

namespace KXUI {

namespace {
constexpr wxWindowID kWelcomePageId = 10015;
constexpr wxWindowID kCustomerNameId = 10017;
// Wrapping width of the long texts: the page's text column at 800 x 600.
constexpr int kWelcomeWrapWidth = 500;
}  // namespace

wxIMPLEMENT_DYNAMIC_CLASS(PageWelcome, BasePage);

wxBEGIN_EVENT_TABLE(PageWelcome, BasePage)
    EVT_TEXT(kCustomerNameId, PageWelcome::onCustomerNameChanged)
wxEND_EVENT_TABLE()

PageWelcome::PageWelcome(wxWindow* parent, const wxSize& size)
    : BasePage(parent, kWelcomePageId, wxDefaultPosition, size, wxTAB_TRAVERSAL) {
    createControls();
}

void PageWelcome::createControls() {
    auto* sizer = new wxBoxSizer(wxHORIZONTAL);
    SetSizer(sizer);
    auto* logoColumn = new wxBoxSizer(wxVERTICAL);
    sizer->Add(logoColumn, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    // Starts without a picture; applyGraphics loads the logo named in the OEM settings.
    m_logo = new wxStaticBitmap(this, wxID_STATIC, wxNullBitmap, wxDefaultPosition, wxDefaultSize, 0, "staticBitmap");
    logoColumn->Add(m_logo, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);

    auto* textColumn = new wxBoxSizer(wxVERTICAL);
    sizer->Add(textColumn, 1, wxEXPAND | wxTOP | wxBOTTOM | wxLEFT, 5);
    // The text column has no right border of its own, so this spacer keeps the texts off the
    // page's edge.
    sizer->AddSpacer(40);
    m_title = new WXUtils::TransparentText(this, "Static text", wxDefaultSize, wxALIGN_CENTRE);
    textColumn->Add(m_title, 0, wxEXPAND | wxALL, 5);
    m_subtitle = new WXUtils::TransparentText(this, "Static text", wxDefaultSize, wxALIGN_CENTRE);
    textColumn->Add(m_subtitle, 0, wxEXPAND | wxALL, 5);
    textColumn->Add(5, 5, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
    m_description = new WXUtils::TransparentText(this, "Static text");
    // Description and closing text both have proportion 1 and so share the spare height equally.
    textColumn->Add(m_description, 1, wxEXPAND | wxALL, 5);
    textColumn->Add(5, 5, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
    auto* nameRow = new wxBoxSizer(wxHORIZONTAL);
    textColumn->Add(nameRow, 0, wxEXPAND | wxTOP | wxBOTTOM, 5);
    // Keeps its 200-pixel width whatever the caption says, so a long translation does not shift
    // the name field.
    m_customerCaption = new WXUtils::TransparentText(this, "Static text", wxSize(200, -1), wxST_NO_AUTORESIZE);
    nameRow->Add(m_customerCaption, 0, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    m_customerName = new wxTextCtrl(this, kCustomerNameId, wxEmptyString, wxDefaultPosition, wxSize(200, -1), 0,
                                    wxDefaultValidator, "text");
    nameRow->Add(m_customerName, 1, wxALIGN_CENTER_VERTICAL | wxALL, 5);
    m_closing = new WXUtils::TransparentText(this, "Static text");
    textColumn->Add(m_closing, 1, wxEXPAND | wxALL, 5);
    textColumn->Add(5, 5, 0, wxALIGN_CENTER_HORIZONTAL | wxALL, 5);
}

// Decides both whether the field is shown and whether it can hold back Next, so a hidden field
// never blocks the user.
bool PageWelcome::isCustomerNameEnabled() const {
    return oemSwitch("Settings/CustomerNameEnabled");
}

void PageWelcome::applyGraphics() {
    applyStyle(this, "Main");
    m_logo->SetBitmap(WXUtils::loadBitmap(oemRoot().getValue("UI/Graphics/PageWelcome/Logo")));
    applyStyle(m_title, "GenericTitle");
    applyStyle(m_subtitle, "WelcomeSubTitle");
    // The casts give the braced list one element type, without which the loop would not compile.
    for (wxWindow* window : {static_cast<wxWindow*>(m_description), static_cast<wxWindow*>(m_closing),
                             static_cast<wxWindow*>(m_customerCaption), static_cast<wxWindow*>(m_customerName)})
        applyStyle(window, "GenericText");
    if (!isCustomerNameEnabled()) {
        m_customerCaption->Hide();
        m_customerName->Hide();
    }
}

void PageWelcome::applyTranslation() {
    m_title->SetLabel(tr("PageWelcome.Title"));
    m_subtitle->SetLabel(tr("PageWelcome.SubTitle"));
    // Measured only once the label is set, because the wrapping depends on the text. The single
    // Layout at the end then places all the new sizes.
    m_title->measureText(kWelcomeWrapWidth);
    m_subtitle->measureText(kWelcomeWrapWidth);
    m_description->SetLabel(tr("PageWelcome.DescriptionText"));
    m_description->measureText(kWelcomeWrapWidth);
    m_closing->SetLabel(tr("PageWelcome.StartText"));
    m_closing->measureText(kWelcomeWrapWidth);
    m_customerCaption->SetLabel(tr("PageWelcome.CustomerName"));
    Layout();
}

bool PageWelcome::isNextEnabled() {
    if (!isCustomerNameEnabled()) return true;
    // Only the verdict counts here; the converted name is discarded, and storing it is left to
    // onCustomerNameChanged.
    std::u16string name;
    return makeCustomerName(Utils::fromUTF8(m_customerName->GetValue().utf8_string()), name);
}

void PageWelcome::onCustomerNameChanged(wxCommandEvent& event) {
    event.Skip();
    KXController* controller = KXController::get();
    if (controller == nullptr) return;
    std::u16string name;
    // A name that cannot be a folder name is not taken; Next stays disabled.
    controller->customerName =
        makeCustomerName(Utils::fromUTF8(m_customerName->GetValue().utf8_string()), name) ? name : std::u16string();
    // The name is stored before these calls, so whatever they read is already the new one. Window
    // and page are each checked, as either may be absent.
    if (controller->getMainWindow() != nullptr) controller->getMainWindow()->updateNavigation();
    if (controller->getPage() != nullptr) controller->getPage()->updateState();
}

}  // namespace KXUI
