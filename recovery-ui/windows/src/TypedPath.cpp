#include "uiwindows/TypedPath.h"

#include <wx/textdlg.h>

#include "framework/LogEntry.h"

namespace UIWindows {

wxString choosePath(wxWindow* parent, bool chooserBarred, const wxString& why, const wxString& title,
                    const wxString& start, const std::function<wxString()>& openChooser) {
    if (!chooserBarred) return openChooser();
    KX_LOG(Log::llWarning) << "No file chooser for \"" << title.utf8_string()
                           << "\": its settings folders lie where nothing is written";
    wxTextEntryDialog box(parent, why, title, start);
    return box.ShowModal() == wxID_OK ? box.GetValue() : wxString();
}

}  // namespace UIWindows
