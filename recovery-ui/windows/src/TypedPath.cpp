/*
 * Asks for a path through the caller's own chooser, or, where that is barred, through a plain text
 * box shown again until the entry can be used. An entry is made absolute first, then, if the
 * caller wants it, checked for something already there. An empty string stands both for a
 * cancelled box and for one confirmed empty.
 */
#include "uiwindows/TypedPath.h"

#include <wx/app.h>
#include <wx/filename.h>
#include <wx/textdlg.h>
#include <wx/textwrapper.h>

#include "WindowServices.h"
#include "framework/LogEntry.h"
#include "platform/UserFolders.h"
#include "uiwindows/MessageButtons.h"
#include "uiwindows/ShowMessage.h"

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
                    const wxString& start, const std::function<wxString()>& openChooser, bool askBeforeReplacing) {
    if (!chooserBarred) return openChooser();
    KX_LOG(Log::llWarning) << "No file chooser for \"" << title.utf8_string()
                           << "\": its settings folders lie where nothing is written";
    // Wrapping needs a window for its font and pixel scale; with neither a parent nor a top window
    // the text goes in unwrapped.
    wxWindow* measure = parent != nullptr ? parent : wxTheApp != nullptr ? wxTheApp->GetTopWindow() : nullptr;
    const wxString message = measure != nullptr ? LineBreaks(measure, why, measure->FromDIP(520)).text() : why;
    wxString typed = start;
    // Each pass opens a new box with the last entry in it, so a refused path can be corrected
    // instead of typed anew.
    for (;;) {
        wxTextEntryDialog box(parent, message, title, typed);
        if (box.ShowModal() != wxID_OK) return wxString();
        typed = box.GetValue();
        if (typed.empty()) return typed;
        // A relative path would be taken against the program's working
        // folder, not where the user looks for it: asked again.
        const wxString path =
            wxString::FromUTF8(Platform::absoluteTypedPath(typed.utf8_string(), Platform::userHomeFolder()));
        if (path.empty()) {
            showMessageWindow(parent, translate("PathChooser.NotAbsoluteMessage") + "\n\n" + typed,
                              translate("PathChooser.NotAbsoluteTitle"), kMessageOk);
            continue;
        }
        typed = path;
        // Folders and devices count as well as files, and a link counts itself, even when its
        // target is gone.
        const bool taken = wxFileName::Exists(typed, wxFILE_EXISTS_ANY | wxFILE_EXISTS_NO_FOLLOW);
        if (!askBeforeReplacing || !taken) return typed;
        const int answer = showMessageWindow(parent, translate("PathChooser.ReplaceMessage") + "\n\n" + typed,
                                             translate("PathChooser.ReplaceTitle"),
                                             kMessageYes | kMessageNo | kMessageFocusNo);
        // Any other answer leads back to the box, which now holds the absolute path.
        if (answer == kMessageYes) return typed;
    }
}

}  // namespace UIWindows
