#include "uiwindows/TypedPath.h"

#include <wx/app.h>
#include <wx/textdlg.h>
#include <wx/textwrapper.h>

#include "framework/LogEntry.h"

namespace UIWindows {

namespace {

// `text` broken into lines of at most `width` pixels in `window`'s font: the
// box does not break its message itself and would grow past the screen.
class LineBreaks : public wxTextWrapper {
public:
    LineBreaks(wxWindow* window, const wxString& text, int width) { Wrap(window, text, width); }
    const wxString& text() const { return m_text; }

protected:
    void OnOutputLine(const wxString& line) override { m_text += line; }
    void OnNewLine() override { m_text += '\n'; }

private:
    wxString m_text;
};

}  // namespace

wxString choosePath(wxWindow* parent, bool chooserBarred, const wxString& why, const wxString& title,
                    const wxString& start, const std::function<wxString()>& openChooser) {
    if (!chooserBarred) return openChooser();
    KX_LOG(Log::llWarning) << "No file chooser for \"" << title.utf8_string()
                           << "\": its settings folders lie where nothing is written";
    wxWindow* measure = parent != nullptr ? parent : wxTheApp != nullptr ? wxTheApp->GetTopWindow() : nullptr;
    const wxString message = measure != nullptr ? LineBreaks(measure, why, measure->FromDIP(520)).text() : why;
    wxTextEntryDialog box(parent, message, title, start);
    return box.ShowModal() == wxID_OK ? box.GetValue() : wxString();
}

}  // namespace UIWindows
