/*
 * Holds what the repair pages of the wizard have in common: a frame of header, settings area and
 * footer, and helpers that find a device or translate a text. Frame::build creates the windows and
 * has to run before the other Frame methods, which use its pointers without a test. The free
 * functions go through the QZMController and return null or an empty text when there is none.
 */
#include "diagnosticsapp/RepairPageSupport.h"

#include <wx/panel.h>
#include <wx/sizer.h>

#include "diagnosticsapp/QZMController.h"
#include "diagnosticsapp/QZMWizardPage.h"
#include "diagnosticsops/Operation.h"
#include "diagnosticsops/QZMDevice.h"
#include "framework/Group.h"
#include "framework/TranslationVariables.h"
#include "framework/Utf.h"
#include "widgets/TransparentText.h"

namespace RepairPage {

// Leaves the settings area with an empty column, which the page then fills through addRow. The
// windows become children of the page or of its panels, which destroy them.
void Frame::build(QZMWizardPage& page, int outerId, int settingsId) {
    auto* pageSizer = new wxBoxSizer(wxVERTICAL);
    outer = new wxPanel(&page, outerId, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER);
    pageSizer->Add(outer, 1, wxEXPAND);
    auto* outerSizer = new wxBoxSizer(wxVERTICAL);
    header = new WXUtils::TransparentText(outer, "LabelHeader");
    outerSizer->Add(header, 0, wxALL | wxEXPAND, 5);
    settings = new wxPanel(outer, settingsId, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER);
    outerSizer->Add(settings, 1, wxEXPAND);
    auto* settingsSizer = new wxBoxSizer(wxHORIZONTAL);
    settingsSizer->Add(5, 5, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    column = new wxBoxSizer(wxVERTICAL);
    settingsSizer->Add(column, 1, wxEXPAND);
    settings->SetSizer(settingsSizer);
    footer = new WXUtils::TransparentText(outer, "LabelFooter");
    outerSizer->Add(footer, 0, wxALL | wxEXPAND, 5);
    outer->SetSizer(outerSizer);
    page.SetSizer(pageSizer);
    // The handler captures copies of these two window pointers and not the Frame, so it does not
    // depend on where the Frame lives.
    wxPanel* panel = outer;
    WXUtils::TransparentText* text = footer;
    outer->Bind(wxEVT_SIZE, [panel, text](wxSizeEvent& event) {
        // Lets the panel's own size handling, and so the layout of its sizer, still take place.
        event.Skip();
        text->measureText(panel->GetClientSize().GetWidth() - 20);
    });
}

// The row already belongs to the column when it is returned, so the caller adds controls to it and
// must not delete it.
wxBoxSizer* Frame::addRow() {
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    column->Add(row, 0, wxEXPAND);
    return row;
}

void Frame::applyStyle(std::initializer_list<wxWindow*> more) {
    QZMController* controller = QZMController::get();
    if (controller == nullptr) return;
    // Falls back to "Main" where the OEM data has no "Wizard" style. If the chosen group is
    // missing too, the windows keep the look they have.
    const std::string style = controller->getOEMRoot().hasGroup("UI/Styles/Wizard") ? "Wizard" : "Main";
    if (!controller->getOEMRoot().hasGroup("UI/Styles/" + style)) return;
    for (wxWindow* window : {static_cast<wxWindow*>(outer), static_cast<wxWindow*>(settings),
                             static_cast<wxWindow*>(footer)})
        controller->applyStyle(window, style);
    // The header as on every other wizard page.
    const bool ownHeader = controller->getOEMRoot().hasGroup("UI/Styles/WizardHeader");
    controller->applyStyle(header, ownHeader ? "WizardHeader" : style);
    for (wxWindow* window : more) controller->applyStyle(window, style);
}

// The footer is measured with its new text before the layout, because its height depends on the
// line breaks. At a panel width of 500 it is wrapped to 480.
void Frame::setTexts(const wxString& headerText, const wxString& footerText) {
    header->SetLabel(headerText);
    footer->SetLabel(footerText);
    footer->measureText(outer->GetClientSize().GetWidth() - 20);
    outer->Layout();
}

// Looks among the physical devices first and turns to the logical ones only if none matches. The
// result can be null, so callers have to test it.
QZMDevice* findDevice(const Operation& operation) {
    QZMController* controller = QZMController::get();
    if (controller == nullptr) return nullptr;
    if (QZMDevice* disk = controller->findPhysicalDevice(operation.getDeviceIdentifier())) return disk;
    return controller->findLogicalDevice(operation.getDeviceIdentifier());
}

// Both objects put their properties into one set of variables, so a text can mix values of the
// device and of the operation.
wxString translate(const std::string& key, QZMDevice& device, Operation& operation) {
    QZMController* controller = QZMController::get();
    if (controller == nullptr) return wxString();
    Translation::Variables variables;
    device.exportProperties(variables);
    operation.exportProperties(variables);
    return wxString::FromUTF8(Utils::toUTF8(controller->translate(key, variables)));
}

wxString translate(const std::string& key) {
    QZMController* controller = QZMController::get();
    if (controller == nullptr) return wxString();
    return wxString::FromUTF8(Utils::toUTF8(controller->translate(key, Translation::Variables())));
}

}  // namespace RepairPage
