/*
 * Shows the message and About windows.
 */
#include "UiText.h"
#include "WindowAboutRunner.h"
#include "recovery-ui/KXController.h"
#include "uiwindows/ShowMessage.h"
#include "uiwindows/WindowAbout.h"

namespace KXUI {

int32_t KXController::showMessage(const std::u16string& message, const std::u16string& caption, int32_t flags,
                                  wxWindow* parent) {
    // The splash window is closed first, so it is gone before the message appears.
    closeSplashWindow();
    return UIWindows::showMessageWindow(parent, toWx(message), toWx(caption), flags);
}

void runAboutWindow(wxWindow* parent) {
    ::WindowAbout about(parent, wxGetTranslation("WindowAbout"), wxSize(450, 420));
    // Blocks until the window is closed, so the object can live on the stack.
    about.ShowModal();
}

}  // namespace KXUI
