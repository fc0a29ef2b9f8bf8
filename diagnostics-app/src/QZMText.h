#pragma once
// The card program's controller as its windows reach it: translated texts and
// measures of the definition.
#include <string>

#include <wx/string.h>

#include "diagnosticsapp/QZMController.h"
#include "framework/TranslationVariables.h"
#include "framework/Group.h"
#include "framework/Utf.h"
#include "framework/Value.h"
#include "framework/Variant.h"

inline QZMController& controller() { return *QZMController::get(); }

// The text of `key` with its variables, for a window.
inline wxString translate(const std::string& key, const Translation::Variables& variables = Translation::Variables()) {
    return wxString::FromUTF8(Utils::toUTF8(controller().translate(key, variables)));
}

// A measure of the definition: its number when it is a 32-bit integer, else -1.
// A missing value throws OEM::OEMError.
inline int measure(const std::string& path) {
    const Variant& value = controller().getOEMRoot().getValue(path).getVariant();
    return value.getType() == vtInt32 ? value.getInt() : -1;
}
