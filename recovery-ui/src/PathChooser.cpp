/*
 * Puts one question before the shared path dialog: if the controller reports that the chooser's
 * store is on the searched medium, the dialog is told so and given a message about typing the
 * path.
 */
#include "recovery-ui/PathChooser.h"

#include "UiText.h"
#include "recovery-ui/KXController.h"
#include "uiwindows/TypedPath.h"

namespace KXUI {

wxString choosePath(wxWindow* parent, const wxString& title, const wxString& start,
                    const std::function<wxString()>& openChooser, bool askBeforeReplacing) {
    KXController* controller = KXController::get();
    const bool barred = controller != nullptr && controller->isChooserStoreOnSearchedMedium();
    return UIWindows::choosePath(parent, barred, barred ? tr("PathChooser.TypedPathMessage") : wxString(), title,
                                 start, openChooser, askBeforeReplacing);
}

}  // namespace KXUI
