/*
 * Turns the named groups under "UI/Styles" in the OEM tree into colours, fonts and widget
 * settings. Nothing is cached: each call reads the tree again. applyStyle sets font, colours and
 * size on any window, then adds what its dynamic type allows for buttons, gradient panels,
 * indicators and grids. Fonts pass through a forced face name, which translations or the styles
 * may supply.
 */
#include "gui/GUIStyles.h"

#include <utility>

#include <wx/anybutton.h>
#include <wx/fontenum.h>
#include <wx/grid.h>
#include <wx/window.h>

#include "framework/Group.h"
#include "framework/Value.h"
#include "framework/Variant.h"
#include "widgets/GradientPanel.h"
#include "widgets/SkinReaders.h"
#include "widgets/StateIndicator.h"

namespace Application {

namespace {

const char* const kStylesPath = "UI/Styles";
const char* const kForcedFontName = "ForcedFontName";
const char* const kForcedFontNameWindows = "ForcedFontNameWindows";

}  // namespace

GUIStyles::GUIStyles(const Group& oemRoot, TranslationLookup translations)
    : m_root(oemRoot), m_translations(std::move(translations)) {}

// A value of another type reads as -1, the same as a stored -1. For sizes wxWidgets takes that as
// "not set".
int GUIStyles::readInt(const Value& value) {
    const Variant& variant = value.getVariant();
    return variant.getType() == vtInt32 ? variant.getInt() : -1;
}

wxColour GUIStyles::readColor(const Value& value) {
    // Red is in the lowest byte: 255 gives (255, 0, 0) and 16711680, which is 0xFF0000, gives (0,
    // 0, 255). The -1 of a value that is no integer has all bits set and becomes white.
    const uint32_t bgr = static_cast<uint32_t>(readInt(value));
    return wxColour(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF, 255);
}

const Group& GUIStyles::getStyles() const {
    return m_root.getGroup(kStylesPath);
}

wxColour GUIStyles::getBackgroundColor(const std::string& style) const {
    return readColor(getStyles().getGroup(style).getValue("BackgroundColor"));
}

wxColour GUIStyles::getTextColor(const std::string& style) const {
    return readColor(getStyles().getGroup(style).getValue("TextColor"));
}

wxColour GUIStyles::getBorderColor(const std::string& style) const {
    return readColor(getStyles().getGroup(style).getValue("BorderColor"));
}

wxFont GUIStyles::getFont(const std::string& style) const {
    wxFont font = WXUtils::loadFont(getStyles().getGroup(style).getGroup("Font"));
    applyForcedFontName(font);
    return font;
}

// Tries four names in order: the translation's Windows name, its general name, then the same two
// from the styles. The first face the system knows wins; if there is none, the font is left
// unchanged.
void GUIStyles::applyForcedFontName(wxFont& font) const {
    std::string candidates[4];
    if (m_translations) {
        // The result is not checked: a name that was not found stays empty and is skipped below.
        m_translations(kForcedFontNameWindows, candidates[0]);
        m_translations(kForcedFontName, candidates[1]);
    }
    const Group& styles = getStyles();
    if (styles.hasValue(kForcedFontNameWindows)) candidates[2] = styles.getValue(kForcedFontNameWindows).getVariant().getString();
    if (styles.hasValue(kForcedFontName)) candidates[3] = styles.getValue(kForcedFontName).getVariant().getString();
    for (const std::string& candidate : candidates) {
        if (candidate.empty()) continue;
        const wxString face = wxString::FromUTF8(candidate);
        // The toolkit accepts any face name and substitutes silently: ask the
        // system whether it knows the face.
        if (!wxFontEnumerator::IsValidFacename(face)) continue;
        // Changed on a copy, so a face that is refused leaves the caller's font intact. Size,
        // weight and slant carry over from the original.
        wxFont copy(font);
        if (copy.SetFaceName(face) && copy.IsOk()) {
            font = copy;
            return;
        }
    }
}

void GUIStyles::applyStyle(wxWindow& window, const std::string& styleName) const {
    const Group& style = getStyles().getGroup(styleName);
    const auto has = [&](const char* name) { return style.hasValue(name); };
    const auto colour = [&](const char* name) { return readColor(style.getValue(name)); };
    const auto integer = [&](const char* name) { return readInt(style.getValue(name)); };

    // Without a "Font" group the window keeps its own font, though a forced face name still
    // applies to it.
    wxFont font = window.GetFont();
    if (style.hasGroup("Font")) font = WXUtils::loadFont(style.getGroup("Font"));
    applyForcedFontName(font);
    window.SetFont(font);

    if (has("BackgroundColor")) window.SetBackgroundColour(colour("BackgroundColor"));
    if (has("TextColor")) window.SetForegroundColour(colour("TextColor"));

    if (has("FixedHeight") || has("FixedWidth")) {
        // A dimension left at -1 stays free: "FixedHeight" 24 alone turns a 200 x 30 window into
        // 200 x 24 with minimum and maximum (-1, 24), so a sizer can still change the width.
        const int width = has("FixedWidth") ? integer("FixedWidth") : -1;
        const int height = has("FixedHeight") ? integer("FixedHeight") : -1;
        const wxSize current = window.GetSize();
        window.SetSize(width == -1 ? current.x : width, height == -1 ? current.y : height);
        window.SetMinSize(wxSize(width, height));
        window.SetMaxSize(wxSize(width, height));
    }

    // Only for buttons that already have a bitmap: the picture goes above the label, and
    // wxBU_NOTEXT is cleared so that the label is drawn at all.
    if (auto* button = dynamic_cast<wxAnyButton*>(&window); button != nullptr && button->GetBitmapCurrent().IsOk()) {
        button->SetBitmapPosition(wxTOP);
        button->SetWindowStyleFlag(button->GetWindowStyleFlag() & ~long(wxBU_NOTEXT));
        if (has("BitmapMargin")) button->SetBitmapMargins(0, integer("BitmapMargin"));
    }

    if (auto* panel = dynamic_cast<WXUtils::GradientPanel*>(&window)) {
        panel->setStartColor(colour("GradientStartColor"));
        panel->setEndColor(colour("GradientEndColor"));
        // Mode 1 applies when the style names none.
        panel->setMode(has("GradientStyle") ? integer("GradientStyle") : 1);
    }

    if (auto* indicator = dynamic_cast<WXUtils::StateIndicator*>(&window)) {
        indicator->setOnBitmap(WXUtils::loadBitmap(style.getValue("OnImage")));
        indicator->setOffBitmap(WXUtils::loadBitmap(style.getValue("OffImage")));
    }

    // Must follow the general part above: the cells take over the font and background that the
    // grid was given there.
    if (auto* grid = dynamic_cast<wxGrid*>(&window)) {
        if (style.hasGroup("HeaderFont")) grid->SetLabelFont(WXUtils::loadFont(style.getGroup("HeaderFont")));
        if (has("HeaderTextColor")) grid->SetLabelTextColour(colour("HeaderTextColor"));
        if (has("HeaderBackgroundColor")) grid->SetLabelBackgroundColour(colour("HeaderBackgroundColor"));
        if (has("GridLineColor")) grid->SetGridLineColour(colour("GridLineColor"));
        if (has("TextColor")) grid->SetDefaultCellTextColour(colour("TextColor"));
        grid->SetDefaultCellFont(grid->GetFont());
        grid->SetDefaultCellBackgroundColour(grid->GetBackgroundColour());
        // The true applies the height to existing rows too, not only to new ones.
        if (has("CellHeight")) grid->SetDefaultRowSize(integer("CellHeight"), true);
        if (has("HeaderHeight")) grid->SetColLabelSize(integer("HeaderHeight"));
    }

    window.Refresh(true);
}

}  // namespace Application
