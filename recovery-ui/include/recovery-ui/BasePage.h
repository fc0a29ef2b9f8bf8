#pragma once
// The common base of the wizard's pages. A page exists only while it is shown;
// the controller creates it in the main window's page panel and drives it
// through the operations below. A page keeps no selection of its own: choices
// live in the controller and the user settings.
//
// Every event the page handles runs inside the controller's page bracket, so a
// page change asked for from a page's handler waits until that handler has
// returned (the change deletes the page). UI thread only.
#include <wx/panel.h>

#include "framework/TranslationVariables.h"

namespace KXUI {

class BasePage : public wxPanel {
public:
    BasePage() = default;
    BasePage(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size, long style);
    bool Create(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size, long style);

    // Skin bitmaps, sizes and styles; all fixed texts.
    virtual void applyGraphics() = 0;
    virtual void applyTranslation() = 0;
    // Enables and shows controls from the current selection.
    virtual void updateState() = 0;
    // Reloads the lists and values shown.
    virtual void refreshData() = 0;
    // Plain tests for the Previous and Next buttons.
    virtual bool isBackEnabled() { return true; }
    virtual bool isNextEnabled() { return true; }
    // May ask the user; false keeps the page.
    virtual bool canGoBack() { return true; }
    virtual bool canGoNext() { return true; }
    // True when the keyboard starts at Next rather than at the page's first
    // control (a page whose controls only change what Next will do).
    virtual bool focusStartsAtNext() const { return false; }
    // Every tick of the controller, for the current page only.
    virtual void onTimer() {}
    // How the page's work stands, for its name and description in the header:
    // "Running" ("1" while its work is under way or being set up), "Ended"
    // ("stopped", "failed" or empty) and "NoneFound" ("1" when a search ended
    // without a find). The window sets them first; a page replaces what it
    // knows better.
    virtual void addHeaderVariables(Translation::Variables& variables) const { (void)variables; }

    // Work the controller runs on the first idle event after the page was
    // shown: the device page's list, the scan page's scan, the save page's save.
    virtual void refreshDeviceList() {}
    virtual void createScanController() {}
    virtual void createSaveController() {}

    bool ProcessEvent(wxEvent& event) override;

private:
    wxDECLARE_ABSTRACT_CLASS(BasePage);
};

}  // namespace KXUI
