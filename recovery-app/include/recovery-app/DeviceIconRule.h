#pragma once
// One device-icon rule of the OEM file: an icon and patterns over a source's
// exported properties (property name -> PCRE pattern, caseless, found anywhere in
// the property's text).
#include <map>
#include <string>
#include <utility>

#include <wx/bitmap.h>

namespace Translation {
class Variables;
}

class DeviceIconRule {
public:
    using Conditions = std::map<std::string, std::string>;

    DeviceIconRule(wxBitmap bitmap, Conditions conditions)
        : m_bitmap(std::move(bitmap)), m_conditions(std::move(conditions)) {}

    // Every condition holds: the property exists and its pattern is found in it.
    // Tested in name order, stopping at the first that fails; no conditions hold
    // for everything.
    bool holds(const Translation::Variables& properties) const;

    const wxBitmap& getBitmap() const { return m_bitmap; }
    const Conditions& getConditions() const { return m_conditions; }

private:
    wxBitmap m_bitmap;
    Conditions m_conditions;
};
