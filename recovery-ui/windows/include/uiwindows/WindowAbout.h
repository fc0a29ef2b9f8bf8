#pragma once
// The modal about window of both programs: the program's icon and a block of
// right-aligned texts (header, title, build line, company, address, a web link
// and an e-mail link), the licence below them, and the maker's logo and a
// Close button at the bottom.
//
// Skin (each optional here: a missing picture stays empty, a missing Close
// skin leaves a plain button, a missing licence an empty page):
//   "UI/Graphics/WindowAbout/Icon", ".../Logo"   images
//   "UI/Graphics/WindowAbout/ButtonClose"        push-button skin group
//   "Settings/License"                           the licence, UTF-8 HTML bytes
// Styles: "Main" (window; its gradient colours paint the background),
// "AboutHeader", "AboutTitle", "AboutText" (build, company, address and both
// links), "AboutLink" (the links, when the style exists), "ButtonLabel".
// Texts: "WindowAbout.Title", ".AboutHeader", ".AboutTitle", ".AboutBuild",
// ".AboutCompany", ".AboutAddress", ".AboutWeb", ".AboutEmail", ".Close";
// the links open ".ClickWebURL" and ".ClickEMailURL" with the desktop's
// handler (Platform::ShellWatch), by a click or by Return or Space once Tab
// has reached them, without waiting for the opener's answer; a failure,
// whenever it comes (also once the window is closed), is told with
// ".LinkNotOpenedTitle" and ".LinkNotOpenedMessage" ($(Address)).
//
// Use (UI thread; a GUI controller exists):
//   WindowAbout about(parent, "WindowAbout", wxSize(450, 420));
//   about.ShowModal();   // 4 when closed with the Close button
// The window keeps the given size and is centred on its parent, also once a
// window manager has framed it. The licence page is made on the first idle
// event. Registered for creation by class name.
#include <wx/dialog.h>

#include "widgets/WXPushButtonController.h"

class wxHtmlWindow;
class wxPanel;

namespace WXUtils {
class TransparentBitmap;
class TransparentButton;
class TransparentText;
}  // namespace WXUtils

class WindowAbout : public wxDialog {
public:
    static constexpr wxWindowID kWindowId = 10049;
    static constexpr wxWindowID kLicencePanelId = 10054;
    static constexpr wxWindowID kCloseButtonId = 10057;
    // The answer of the Close button.
    static constexpr int kClosed = 4;

    WindowAbout();
    WindowAbout(wxWindow* parent, const wxString& caption, const wxSize& size);
    ~WindowAbout() override;

    // Styles, pictures, the Close skin and the texts again (after a change of
    // language or skin).
    void applySkinAndTexts();

    WXUtils::TransparentText* getWebLink() const { return webLink; }
    WXUtils::TransparentText* getEMailLink() const { return eMailLink; }
    WXUtils::TransparentText* getHeader() const { return header; }
    WXUtils::TransparentButton* getCloseButton() const { return closeButton; }
    // Null until the first idle event.
    wxHtmlWindow* getLicencePage() const { return licencePage; }

private:
    void createControls();
    void onIdle(wxIdleEvent& event);
    void onCloseButton(wxCommandEvent& event);
    void onCharHook(wxKeyEvent& event);
    void onLinkClick(wxMouseEvent& event);
    // Opens the address of `link` when it is one of the two links.
    void openLink(const wxObject* link);
    // The control Tab (or Shift+Tab) goes to from `from`.
    wxWindow* nextStop(const wxWindow* from, bool forward) const;
    void onLinkEnter(wxMouseEvent& event);
    void onLinkLeave(wxMouseEvent& event);
    void onEraseBackground(wxEraseEvent& event);
    void onLicencePanelSize(wxSizeEvent& event);
    // The licence page's size inside its panel, never negative.
    wxSize licencePageSize() const;

    WXUtils::TransparentBitmap* icon = nullptr;
    WXUtils::TransparentText* header = nullptr;
    WXUtils::TransparentText* title = nullptr;
    WXUtils::TransparentText* build = nullptr;
    WXUtils::TransparentText* company = nullptr;
    WXUtils::TransparentText* address = nullptr;
    WXUtils::TransparentText* webLink = nullptr;
    WXUtils::TransparentText* eMailLink = nullptr;
    wxPanel* licencePanel = nullptr;
    WXUtils::TransparentBitmap* logo = nullptr;
    WXUtils::TransparentButton* closeButton = nullptr;
    WXUtils::TransparentText* closeLabel = nullptr;
    wxHtmlWindow* licencePage = nullptr;
    WXUtils::WXPushButtonController closeController;

    wxDECLARE_DYNAMIC_CLASS(WindowAbout);
    wxDECLARE_EVENT_TABLE();
};

