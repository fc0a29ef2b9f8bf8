/*
 * Lets the user pick the file system and quick mode of a format operation. Choice and check box
 * events reach the page, which passes them to selectFileSystem and setQuickFormat; these update
 * the control, then the operation, then the texts. Panels, header and footer belong to the shared
 * m_frame, which has to be built before a row can be added. Until setOperation has supplied a
 * format operation, the two setters do nothing.
 */
#include "diagnosticsapp/QZMWizardPageFormat.h"

#include <wx/checkbox.h>
#include <algorithm>

#include <wx/choice.h>
#include <wx/sizer.h>

#include "diagnosticsops/OperationFormat.h"
#include "widgets/TransparentText.h"

namespace {
constexpr wxWindowID kFormatPageId = 10900;
constexpr wxWindowID kFormatSettingsId = 10901;
constexpr wxWindowID kFileSystemId = 10902;
constexpr wxWindowID kQuickId = 10903;
constexpr wxWindowID kFormatOuterId = 10904;
// Entry i is FormatFileSystem i.
constexpr int kFileSystems = 2;
}  // namespace

QZMWizardPageFormat::QZMWizardPageFormat(wxWindow* parent, const wxSize& size) {
    create(parent, kFormatPageId, wxDefaultPosition, size, wxTAB_TRAVERSAL);
    createControls();
    // Comes after createControls, since the two prefixes it is given are created there.
    m_frame.applyStyle({m_fileSystemPrefix, m_quickPrefix});
    // Command events climb from the control to its parent windows, so the page can catch them
    // here. The id at the end of the call keeps out choices made in other controls.
    Bind(wxEVT_CHOICE, [this](wxCommandEvent& event) {
        event.Skip();
        selectFileSystem(event.GetSelection());
    }, kFileSystemId);
    Bind(wxEVT_CHECKBOX, [this](wxCommandEvent& event) {
        event.Skip();
        setQuickFormat(event.IsChecked());
    }, kQuickId);
}

void QZMWizardPageFormat::createControls() {
    m_frame.build(*this, kFormatOuterId, kFormatSettingsId);
    wxBoxSizer* row = m_frame.addRow();
    m_fileSystemPrefix = new WXUtils::TransparentText(m_frame.settings, "LabelFileSystemPrefix");
    row->Add(m_fileSystemPrefix, 1, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    m_fileSystem = new wxChoice(m_frame.settings, kFileSystemId, wxDefaultPosition, wxSize(100, -1));
    // The entries have to be added in the order of the enum, because selectFileSystem casts the
    // position straight to FormatFileSystem.
    for (int fileSystem = 0; fileSystem < kFileSystems; ++fileSystem)
        m_fileSystem->Append(RepairPage::translate("FileSystem." + OperationFormat::getFileSystemName(fileSystem)));
    // At least 100 pixels, wide enough for the longest entry.
    m_fileSystem->SetMinSize(wxSize(std::max(100, m_fileSystem->GetBestSize().GetWidth()), -1));
    row->Add(m_fileSystem, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    row = m_frame.addRow();
    m_quickPrefix = new WXUtils::TransparentText(m_frame.settings, "LabelQuickFormatPrefix");
    row->Add(m_quickPrefix, 1, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    m_quick = new wxCheckBox(m_frame.settings, kQuickId, wxEmptyString, wxDefaultPosition, wxSize(100, -1));
    m_quick->SetValue(false);
    row->Add(m_quick, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
}

// An operation of another kind, or null, turns into a null m_operation, and the controls then stay
// as they were.
void QZMWizardPageFormat::setOperation(Operation* operation, QZMDevice* device) {
    m_operation = dynamic_cast<OperationFormat*>(operation);
    // A device that was passed in is used as it is. Only when it is null and there is an operation
    // is the device looked up by the operation's identifier, and that search may also end in null.
    m_device = device != nullptr || m_operation == nullptr ? device : RepairPage::findDevice(*m_operation);
    if (m_operation == nullptr) return;
    const int fileSystem = static_cast<int>(m_operation->getFileSystem());
    // A value outside the list is shown as entry 0; with two entries, 1 is selected as it is and 2
    // falls back.
    m_fileSystem->SetSelection(fileSystem >= 0 && fileSystem < kFileSystems ? fileSystem : 0);
    m_quick->SetValue(m_operation->getQuickFormat());
    updateTexts();
}

// An index of -1, which stands for no selection, is dropped by the range test. Setting the
// selection again lets code call this as well as the event, and raises no new event.
void QZMWizardPageFormat::selectFileSystem(int index) {
    if (m_operation == nullptr || index < 0 || index >= kFileSystems) return;
    m_fileSystem->SetSelection(index);
    m_operation->setFileSystem(static_cast<FormatFileSystem>(index));
    updateTexts();
}

void QZMWizardPageFormat::setQuickFormat(bool quick) {
    if (m_operation == nullptr) return;
    m_quick->SetValue(quick);
    m_operation->setQuickFormat(quick);
    updateTexts();
}

// Needs both pointers, as the translations are filled from device and operation together.
void QZMWizardPageFormat::updateTexts() {
    if (m_device == nullptr || m_operation == nullptr) return;
    m_fileSystemPrefix->SetLabel(
        RepairPage::translate("OperationPage.LabelFileSystemPrefix", *m_device, *m_operation));
    m_quickPrefix->SetLabel(RepairPage::translate("OperationPage.LabelQuickFormatPrefix", *m_device, *m_operation));
    m_frame.setTexts(RepairPage::translate("OperationPage.WizardHeader", *m_device, *m_operation),
                     RepairPage::translate("OperationPage.WizardFooter", *m_device, *m_operation));
    // The prefixes stand in the settings panel, whose rows have to be arranged again once the
    // labels have new widths.
    m_frame.settings->Layout();
}
