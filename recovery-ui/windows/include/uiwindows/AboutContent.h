#pragma once
// The window-free part of the about window: what its links open and the
// licence text it shows.
#include <string>

#include <wx/string.h>

class Group;

namespace UIWindows {

enum class AboutLink { Web, EMail };

// The translation key of the address a link opens: "WindowAbout.ClickWebURL"
// or "WindowAbout.ClickEMailURL".
const char* aboutLinkUrlKey(AboutLink link);

// The licence document of the OEM value "Settings/License": the bytes of a
// binary value as UTF-8 text (bytes that are no valid UTF-8 are read as
// Latin-1, so nothing is lost to a stray byte). Empty for an empty value, a
// value of another type, or no value.
wxString licenceText(const Group& oemRoot);

}  // namespace UIWindows
