#pragma once
// Named styles of the OEM group "UI/Styles": fonts, colours, fixed sizes and
// the looks of buttons, gradient panels, state indicators and grids.
//
// A colour is a 32-bit integer 0x00BBGGRR (red in the low byte); a value of
// another type counts as -1, white. Integers of another type count as -1.
// Lookups that must succeed (the style group, values read without a presence
// test) log and throw OEM::OEMError. The tree and the lookup must outlive the
// object; build one per use so that a reloaded tree is seen. UI thread only.
#include <functional>
#include <string>

#include <wx/colour.h>
#include <wx/font.h>

class Group;
class Value;
class wxWindow;

namespace Application {

class GUIStyles {
public:
    // The text of a translation string when the current translation has it.
    using TranslationLookup = std::function<bool(const std::string& id, std::string& text)>;

    // `oemRoot` is the root of the OEM tree; `translations` may be empty (no
    // translation manager).
    GUIStyles(const Group& oemRoot, TranslationLookup translations);

    const Group& getStyles() const;
    wxColour getBackgroundColor(const std::string& style) const;
    wxColour getTextColor(const std::string& style) const;
    wxColour getBorderColor(const std::string& style) const;
    // The style's "Font" group, with the forced face applied.
    wxFont getFont(const std::string& style) const;
    // Gives the window what the style holds; the rest stays as it was.
    void applyStyle(wxWindow& window, const std::string& style) const;
    // Replaces the face by the first forced face name the system knows: the
    // translation's "ForcedFontNameWindows", then "ForcedFontName", then the
    // texts of those names in "UI/Styles". Unchanged when none applies.
    void applyForcedFontName(wxFont& font) const;

    static wxColour readColor(const Value& value);
    static int readInt(const Value& value);

private:
    const Group& m_root;
    TranslationLookup m_translations;
};

}  // namespace Application
