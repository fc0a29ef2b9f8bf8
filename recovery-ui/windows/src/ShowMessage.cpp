/*
 * Creates the message window on the heap, lets createButtons run it to an answer, then leaves its
 * deletion to the toolkit through Destroy.
 */
#include "uiwindows/ShowMessage.h"

#include <wx/intl.h>

#include "uiwindows/MessageWindow.h"

namespace UIWindows {

int showMessageWindow(wxWindow* parent, const wxString& message, const wxString& caption, int flags) {
    auto* window = new MessageWindow(parent, wxGetTranslation("MessageWindow"), wxPoint(0, 0), wxSize(400, 300));
    const int answer = window->createButtons(message, caption, flags);
    window->Destroy();
    return answer;
}

}  // namespace UIWindows
