#pragma once
// Small helpers of the windows: translated texts as toolkit strings, and OEM
// switches and integers read with a type test.
#include <string>

#include <wx/string.h>

#include "framework/Group.h"
#include "framework/TranslationVariables.h"
#include "framework/Utf.h"
#include "framework/Variant.h"
#include "gui/GUIController.h"

namespace KXUI {

inline wxString toWx(const std::u16string& text) {
    return wxString::FromUTF8(Utils::toUTF8(text));
}

inline wxString tr(const std::string& key, const Translation::Variables& variables = Translation::Variables()) {
    return toWx(Application::Controller::getController()->translate(key, variables));
}

inline const Group& oemRoot() {
    return Application::Controller::getController()->getOEMRoot();
}

// True only for a boolean value that is set; a missing value throws OEM::OEMError.
inline bool oemSwitch(const std::string& path) {
    const Variant& value = oemRoot().getValue(path).getVariant();
    return value.getType() == vtBool && value.getBool();
}

// The int32 value; -1 for a value of another type; a missing one throws.
inline int oemInt(const std::string& path) {
    const Variant& value = oemRoot().getValue(path).getVariant();
    return value.getType() == vtInt32 ? value.getInt() : -1;
}

inline void applyStyle(wxWindow* window, const std::string& style) {
    Application::GUIController::getGUIController()->applyStyle(window, style);
}

}  // namespace KXUI
