/*
 * Base of the wizard's pages: a wxPanel whose events are bracketed with calls to the controller
 * while it is the current page, so the controller knows when page code is running.
 */
#include "recovery-ui/BasePage.h"

#include "recovery-ui/KXController.h"

namespace KXUI {

wxIMPLEMENT_ABSTRACT_CLASS(BasePage, wxPanel);

BasePage::BasePage(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size, long style) {
    Create(parent, id, position, size, style);
}

bool BasePage::Create(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size, long style) {
    wxPanel::Create(parent, id, position, size, style, "panel");
    SetBackgroundColour(wxColour(0, 255, 0));
    Centre(wxBOTH);
    return true;
}

bool BasePage::ProcessEvent(wxEvent& event) {
    KXController* controller = KXController::get();
    if (controller == nullptr || controller->getPage() != this) return wxPanel::ProcessEvent(event);
    controller->enterPageCall();
    // Nested events nest these calls, and the guard's destructor pairs each enter with a leave
    // even when a handler throws. It keeps the controller pointer and so needs nothing of the page
    // afterwards.
    struct Leave {
        KXController* controller;
        ~Leave() { controller->leavePageCall(); }
    } leave{controller};
    return wxPanel::ProcessEvent(event);
}

}  // namespace KXUI
