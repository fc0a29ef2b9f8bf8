#include <wx/msgdlg.h>

#include "UiText.h"
#include "WindowAboutRunner.h"
#include "recovery-app/PageHost.h"
#include "recovery-ui/KXController.h"

namespace KXUI {

int32_t KXController::showMessage(const std::u16string& message, const std::u16string& caption, int32_t flags,
                                  wxWindow* parent) {
    closeSplashWindow();
    long style = wxCENTRE;
    const bool yes = flags & messageYes, no = flags & messageNo, ok = flags & messageOk, cancel = flags & messageCancel;
    if (yes || no) style |= wxYES_NO;
    if (ok) style |= wxOK;
    if (cancel) style |= wxCANCEL;
    if (flags & messageNoIsDefault) style |= wxNO_DEFAULT;
    wxMessageDialog dialog(parent, toWx(message), toWx(caption), style);
    switch (dialog.ShowModal()) {
    case wxID_YES: return messageYes;
    case wxID_NO: return messageNo;
    case wxID_OK: return messageOk;
    case wxID_CANCEL: return messageCancel;
    default: return 5101;
    }
}

void runAboutWindow(wxWindow* parent) {
    KXController& kx = *KXController::get();
    kx.showMessage(kx.translate("WindowMain.LabelAppName"), kx.translate("WindowMain.LabelAbout"),
                   KXApp::PageHost::messageOk, parent);
}

}  // namespace KXUI
