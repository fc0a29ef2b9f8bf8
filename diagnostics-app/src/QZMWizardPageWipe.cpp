/*
 * Lets the user pick the method of a wipe operation from a single list. A choice event goes to
 * selectMethod, which updates the list, the operation and then the texts, while setOperation goes
 * the other way and fills the page from the operation. Header, footer and panels come from the
 * shared m_frame.
 */
#include "diagnosticsapp/QZMWizardPageWipe.h"

#include <algorithm>

#include <wx/choice.h>
#include <wx/sizer.h>

#include "diagnosticsops/OperationWipe.h"
#include "widgets/TransparentText.h"

namespace {
constexpr wxWindowID kWipePageId = 10800;
constexpr wxWindowID kWipeSettingsId = 10801;
constexpr wxWindowID kMethodId = 10802;
constexpr wxWindowID kWipeOuterId = 10803;
// Entry i is WipeMethod i.
const char* const kMethodKeys[] = {"WipeMethod.Zero", "WipeMethod.Random", "WipeMethod.TwoPassRandom"};
}  // namespace

QZMWizardPageWipe::QZMWizardPageWipe(wxWindow* parent, const wxSize& size) {
    create(parent, kWipePageId, wxDefaultPosition, size, wxTAB_TRAVERSAL);
    createControls();
    m_frame.applyStyle({m_prefix});
    // Caught at the page, which the event reaches from the list by way of the parent windows; the
    // id limits it to this list.
    Bind(wxEVT_CHOICE, [this](wxCommandEvent& event) {
        event.Skip();
        selectMethod(event.GetSelection());
    }, kMethodId);
}

void QZMWizardPageWipe::createControls() {
    // Creates the settings panel and the column behind addRow, so it has to come before both uses
    // below.
    m_frame.build(*this, kWipeOuterId, kWipeSettingsId);
    wxBoxSizer* row = m_frame.addRow();
    m_prefix = new WXUtils::TransparentText(m_frame.settings, "LabelWipeMethodPrefix");
    row->Add(m_prefix, 1, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    m_method = new wxChoice(m_frame.settings, kMethodId, wxDefaultPosition, wxSize(100, -1));
    // The order of the keys decides what a choice means, since selectMethod casts the position to
    // WipeMethod.
    for (const char* key : kMethodKeys) m_method->Append(RepairPage::translate(key));
    // At least 100 pixels, wide enough for the longest entry.
    m_method->SetMinSize(wxSize(std::max(100, m_method->GetBestSize().GetWidth()), -1));
    row->Add(m_method, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
}

// Null or an operation of another kind leaves the list untouched. A null device is looked up
// through the operation's identifier.
void QZMWizardPageWipe::setOperation(Operation* operation, QZMDevice* device) {
    m_operation = dynamic_cast<OperationWipe*>(operation);
    m_device = device != nullptr || m_operation == nullptr ? device : RepairPage::findDevice(*m_operation);
    if (m_operation == nullptr) return;
    const int method = static_cast<int>(m_operation->getMethod());
    // The limit is the number of entries in the list: with three, method 2 is selected and 3 would
    // show entry 0.
    m_method->SetSelection(method >= 0 && method < static_cast<int>(m_method->GetCount()) ? method : 0);
    updateTexts();
}

// Also rejects the -1 of an empty selection, so the cast below gets only positions that have an
// entry.
void QZMWizardPageWipe::selectMethod(int index) {
    if (m_operation == nullptr || index < 0 || index >= static_cast<int>(m_method->GetCount())) return;
    m_method->SetSelection(index);
    m_operation->setMethod(static_cast<WipeMethod>(index));
    updateTexts();
}

void QZMWizardPageWipe::updateTexts() {
    if (m_device == nullptr || m_operation == nullptr) return;
    m_prefix->SetLabel(RepairPage::translate("OperationPage.LabelWipeMethodPrefix", *m_device, *m_operation));
    m_frame.setTexts(RepairPage::translate("OperationPage.WizardHeader", *m_device, *m_operation),
                     RepairPage::translate("OperationPage.WizardFooter", *m_device, *m_operation));
    m_frame.settings->Layout();
}
