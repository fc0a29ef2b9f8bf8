#pragma once
// What the repair wizard's settings pages share: the frame every page is laid
// out in (header, settings column, footer re-wrapped to the page width), the
// device wrapper of the page's operation, and texts translated with the
// device's and the operation's variables. UI thread only.
#include <initializer_list>
#include <string>

#include <wx/string.h>

class Operation;
class QZMDevice;
class wxBoxSizer;
class wxPanel;
class wxWindow;
class QZMWizardPage;
namespace WXUtils {
class TransparentText;
}

namespace RepairPage {

// Outer panel holding the header, the settings panel (a spacer and a column
// of rows) and the footer.
struct Frame {
    wxPanel* outer = nullptr;
    WXUtils::TransparentText* header = nullptr;
    wxPanel* settings = nullptr;
    wxBoxSizer* column = nullptr;
    WXUtils::TransparentText* footer = nullptr;

    // Builds the frame in `page`; the footer follows the outer panel's width.
    void build(QZMWizardPage& page, int outerId, int settingsId);
    // A row of the column.
    wxBoxSizer* addRow();
    // The named style "Wizard" (the window style "Main" when the definition has
    // no wizard style) on the outer and settings panels and the texts.
    void applyStyle(std::initializer_list<wxWindow*> more);
    // Header and footer from "OperationPage.WizardHeader" / "WizardFooter".
    void setTexts(const wxString& header, const wxString& footer);
};

// The wrapper of the operation's device from the program's controller (disks
// first, then volumes); null without a controller or when it is gone.
QZMDevice* findDevice(const Operation& operation);

// `key` translated with the device's variables, then the operation's; the
// controller's translation (empty without one).
wxString translate(const std::string& key, QZMDevice& device, Operation& operation);
// `key` translated without variables.
wxString translate(const std::string& key);

}  // namespace RepairPage
