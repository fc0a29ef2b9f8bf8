#include "recovery-ui/PathChooser.h"

#include <wx/textdlg.h>

#include "UiText.h"
#include "framework/LogEntry.h"
#include "recovery-ui/KXController.h"

namespace KXUI {

wxString choosePath(wxWindow* parent, const wxString& title, const wxString& start,
                    const std::function<wxString()>& openChooser) {
    KXController* controller = KXController::get();
    if (controller == nullptr || !controller->isChooserStoreOnSearchedMedium()) return openChooser();
    KX_LOG(Log::llWarning) << "No file chooser: its settings lie on the medium being searched";
    wxTextEntryDialog box(parent, tr("PathChooser.TypedPathMessage"), title, start);
    return box.ShowModal() == wxID_OK ? box.GetValue() : wxString();
}

}  // namespace KXUI
