#pragma once
// The one top-level frame of the recovery program: a top bar with the options,
// card program, about and help buttons and the application name; a header with
// the step badge, page name and description; the page panel that holds the
// current wizard page; a footer with Previous and Next. It keeps no wizard
// state: every handler asks the controller. Looks come from the OEM tree, texts
// from the translations; both are applied again after the options change.
#include <string>

#include <wx/bitmap.h>
#include <wx/frame.h>

#include "framework/TranslationVariables.h"
#include "widgets/WXPushButtonController.h"

class wxBoxSizer;
class wxCommandEvent;
class wxCloseEvent;
class wxEraseEvent;
class wxIdleEvent;
class wxPaintEvent;
class wxPanel;

namespace WXUtils {
class GradientPanel;
class TransparentButton;
class TransparentText;
}

namespace KXUI {

class BasePage;

class WindowMain : public wxFrame {
public:
    WindowMain(const wxString& caption, const wxSize& size);
    ~WindowMain() override;

    void applyGraphics();
    void applyTranslation();
    void refreshHeader();
    void updateNavigation();
    // The header's page name and description (tests read them).
    const WXUtils::TransparentText* getPageNameLabel() const { return m_pageName; }
    const WXUtils::TransparentText* getPageDescriptionLabel() const { return m_pageDescription; }
    // Gives the keyboard focus to the page's first control, else to Next or
    // Previous; called once a new page is shown.
    void focusPage(BasePage* page);
    void attachPage(BasePage* page);
    void detachPage(BasePage* page);

    wxPanel* getPagePanel() const { return m_pagePanel; }
    wxBoxSizer* getPageSizer() const { return m_pageSizer; }
    // For tests: Previous and its caption.
    WXUtils::TransparentButton* getPreviousButton() const { return m_previousButton; }
    WXUtils::TransparentText* getPreviousCaption() const { return m_previousCaption; }

private:
    // A scan or save thread exists (also while paused).
    bool isSearchOrSaveRunning();
    // The header's variables for the current page (see BasePage::addHeaderVariables).
    Translation::Variables headerState();
    static std::string headerKey(const Translation::Variables& state);
    std::string m_headerShows;  // headerKey of the state the header shows
    void createControls();
    void onPaintStep(wxPaintEvent& event);
    void onEraseStep(wxEraseEvent& event);
    void drawStep(wxDC& dc);
    void onClose(wxCloseEvent& event);
    void placeInitialFocus(wxIdleEvent& event);
    void onKey(wxKeyEvent& event);
    void checkDiscRecording(wxIdleEvent& event);
    void onOptions(wxCommandEvent& event);
    void onCompanion(wxCommandEvent& event);
    void onAbout(wxCommandEvent& event);
    void onHelp(wxCommandEvent& event);
    void onPrevious(wxCommandEvent& event);
    void onNext(wxCommandEvent& event);

    wxPanel* m_mainPanel = nullptr;
    wxPanel* m_topBar = nullptr;
    wxBoxSizer* m_topBarSizer = nullptr;
    wxPanel* m_optionsBox = nullptr;
    WXUtils::TransparentButton* m_optionsButton = nullptr;
    WXUtils::TransparentText* m_optionsCaption = nullptr;
    wxPanel* m_companionBox = nullptr;
    WXUtils::TransparentButton* m_companionButton = nullptr;
    WXUtils::TransparentText* m_companionCaption = nullptr;
    wxPanel* m_aboutBox = nullptr;
    WXUtils::TransparentButton* m_aboutButton = nullptr;
    WXUtils::TransparentText* m_aboutCaption = nullptr;
    wxPanel* m_helpBox = nullptr;
    WXUtils::TransparentButton* m_helpButton = nullptr;
    WXUtils::TransparentText* m_helpCaption = nullptr;
    WXUtils::TransparentText* m_appName = nullptr;
    wxPanel* m_header = nullptr;
    wxPanel* m_stepPanel = nullptr;
    WXUtils::TransparentText* m_stepText = nullptr;
    WXUtils::TransparentText* m_pageName = nullptr;
    WXUtils::TransparentText* m_pageDescription = nullptr;
    wxPanel* m_upperSeparator = nullptr;
    wxPanel* m_pagePanel = nullptr;
    wxBoxSizer* m_pageSizer = nullptr;
    wxPanel* m_lowerSeparator = nullptr;
    WXUtils::GradientPanel* m_footer = nullptr;
    WXUtils::TransparentButton* m_previousButton = nullptr;
    WXUtils::TransparentText* m_previousCaption = nullptr;
    WXUtils::TransparentText* m_nextCaption = nullptr;
    WXUtils::TransparentButton* m_nextButton = nullptr;
    WXUtils::WXPushButtonController m_optionsController;
    WXUtils::WXPushButtonController m_helpController;
    WXUtils::WXPushButtonController m_aboutController;
    WXUtils::WXPushButtonController m_nextController;
    WXUtils::WXPushButtonController m_previousController;
    WXUtils::WXPushButtonController m_companionController;
    wxBitmap m_stepBitmap;
    bool m_recordingChecked = false;
    bool m_initialFocusPlaced = false;

    wxDECLARE_EVENT_TABLE();
};

}  // namespace KXUI
