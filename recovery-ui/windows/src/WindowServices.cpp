/*
 * Gives the shared windows their texts, styles and OEM values in the toolkit's own types. The
 * controller is looked up at every call and not kept, so a window may be built before there is
 * one. Painting reads its colours through oemRoot each time, so it follows the tree that is
 * current at that repaint.
 */
#include "WindowServices.h"

#include <wx/dc.h>
#include <wx/window.h>

#include "framework/Group.h"
#include "framework/TranslationVariables.h"
#include "framework/Utf.h"
#include "framework/Value.h"
#include "framework/Variant.h"
#include "gui/GUIController.h"
#include "gui/GUIStyles.h"

namespace UIWindows {

wxString translate(const std::string& id) {
    if (!Application::Controller::hasController()) return wxString();
    // UTF-8 is the form in which the translated text passes into a wxString.
    return wxString::FromUTF8(Utils::toUTF8(Application::Controller::getController()->translate(id, {})));
}

wxString translate(const std::string& id, const std::string& name, const std::string& value) {
    if (!Application::Controller::hasController()) return wxString();
    Translation::Variables variables;
    Translation::setVariable(name, variables, value);
    return wxString::FromUTF8(Utils::toUTF8(Application::Controller::getController()->translate(id, variables)));
}

void applyStyle(wxWindow* window, const std::string& style) {
    if (Application::GUIController* controller = Application::GUIController::getGUIController())
        controller->applyStyle(window, style);
}

const Group& oemRoot() {
    // Static because a reference to it is returned, which has to stay valid after the call.
    static const Group empty;
    if (!Application::Controller::hasController()) return empty;
    return Application::Controller::getController()->getOEMRoot();
}

void paintWindowBackground(wxWindow& window, wxDC& dc, const std::string& style) {
    const wxRect area(window.GetClientAreaOrigin(), window.GetClientSize());
    const std::string path = "UI/Styles/" + style + "/";
    const Group& root = oemRoot();
    const auto isInt = [&](const char* name) {
        // The type is checked before readColor sees the value: an entry of another type counts as
        // missing.
        return root.hasValue(path + name) && root.getValue(path + name).getVariant().getType() == vtInt32;
    };
    if (isInt("GradientStartColor") && isInt("GradientEndColor")) {
        const wxColour top = Application::GUIStyles::readColor(root.getValue(path + "GradientStartColor"));
        const wxColour bottom = Application::GUIStyles::readColor(root.getValue(path + "GradientEndColor"));
        dc.GradientFillLinear(area, top, bottom, wxDOWN);
        return;
    }
    dc.SetBrush(wxBrush(window.GetBackgroundColour()));
    // A visible pen would draw an outline in its own colour around the area.
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.DrawRectangle(area);
}

}  // namespace UIWindows
