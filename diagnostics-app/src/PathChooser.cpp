/*
 * Passes a path choice on to UIWindows::choosePath, after asking chooserStoreOnCards about the
 * device; a folder reported there sets the flag in the second argument and gives the translated
 * reason that names it.
 */
#include "diagnosticsapp/PathChooser.h"

#include <string>

#include "QZMText.h"
#include "diagnosticsapp/ChooserStoreCheck.h"
#include "uiwindows/TypedPath.h"

wxString choosePath(wxWindow* parent, const wxString& title, const wxString& start, const QZMDevice* wizardDevice,
                    const std::function<wxString()>& openChooser, bool askBeforeReplacing) {
    const std::string folder = chooserStoreOnCards(wizardDevice);
    wxString why;
    if (!folder.empty()) {
        Translation::Variables variables;
        Translation::setVariable("Folder", variables, folder);
        why = translate("PathChooser.TypedPathMessage", variables);
    }
    return UIWindows::choosePath(parent, !folder.empty(), why, title, start, openChooser, askBeforeReplacing);
}
