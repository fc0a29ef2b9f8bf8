/*
 * Picks the translation key for a link's address and decodes the stored licence bytes, with an
 * empty string when there is nothing to show.
 */
#include "uiwindows/AboutContent.h"

#include "framework/Group.h"
#include "framework/Value.h"
#include "framework/Variant.h"

namespace UIWindows {

const char* aboutLinkUrlKey(AboutLink link) {
    return link == AboutLink::Web ? "WindowAbout.ClickWebURL" : "WindowAbout.ClickEMailURL";
}

wxString licenceText(const Group& oemRoot) {
    const char* const path = "Settings/License";
    if (!oemRoot.hasValue(path)) return wxString();
    const Variant& value = oemRoot.getValue(path).getVariant();
    if (value.getType() != vtBinary || value.getSize() == 0 || value.getData() == nullptr) return wxString();
    const char* bytes = reinterpret_cast<const char*>(value.getData());
    const wxString text = wxString::FromUTF8(bytes, value.getSize());
    // Size zero is ruled out above, so an empty result means the bytes were no valid UTF-8.
    if (!text.empty()) return text;
    return wxString::From8BitData(bytes, value.getSize());
}

}  // namespace UIWindows
