/*
 * Builds the wizard page on which the settings of a pattern pass are chosen, and keeps the page
 * and the edited operation in step. The constructor lays out the controls and binds their events,
 * and setOperation then loads them from an operation. From there on a change in a control is
 * written into that operation and followed by updateTexts, which translates the labels again from
 * the properties of the device and the operation. The two classes at the end differ in their
 * window ids and in whether the three limit sliders exist, so code shared by both tests a slider
 * or its prefix for null.
 */
#include "diagnosticsapp/QZMWizardPageConfigurePass.h"

#include <wx/choice.h>
#include <wx/sizer.h>
#include <wx/slider.h>

#include "diagnosticsapp/PatternPassSettings.h"
#include "diagnosticsops/OperationPatternIO.h"
#include "diagnosticsops/QZMDevice.h"
#include "framework/TranslationVariables.h"
#include "framework/Utf.h"
#include "gui/GUIController.h"
#include "widgets/TransparentText.h"

namespace {

// The cast gives null when the running controller is not a GUI one, so null covers both cases.
// Both callers test for it and then leave out the styling or the translation.
Application::GUIController* guiController() {
    return Application::Controller::hasController()
               ? dynamic_cast<Application::GUIController*>(Application::Controller::getController())
               : nullptr;
}

// A null slider is accepted so that setOperation can treat pages with and without limits alike.
void setValue(wxSlider* slider, const PatternPassSettings::SliderRange& range) {
    if (slider == nullptr) return;
    // The range has to be in place before the value, since a value only counts within the slider's
    // current limits: 150 could not be shown while the maximum is still 120.
    slider->SetRange(range.minimum, range.maximum);
    slider->SetValue(range.value);
}

}  // namespace

// With `limits` false the page offers the choice of blocks alone. The events are bound before
// there is an operation, which is why the handlers test m_operation first.
QZMWizardPageConfigurePass::QZMWizardPageConfigurePass(wxWindow* parent, const wxSize& size, const Ids& ids,
                                                       bool limits) {
    // The page's own window has to exist before the panels below are created, because they take it
    // as their parent.
    create(parent, ids.page, wxDefaultPosition, size, wxTAB_TRAVERSAL);
    auto* page = new wxBoxSizer(wxVERTICAL);
    m_outer = new wxPanel(this, ids.outer, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER);
    page->Add(m_outer, 1, wxEXPAND);
    auto* outer = new wxBoxSizer(wxVERTICAL);
    m_header = new WXUtils::TransparentText(m_outer, limits ? "LabelHeader" : "Static text");
    outer->Add(m_header, 0, wxALL | wxEXPAND, 5);
    m_settings = new wxPanel(m_outer, ids.settings, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER);
    outer->Add(m_settings, 1, wxEXPAND);
    auto* settings = new wxBoxSizer(wxHORIZONTAL);
    settings->Add(5, 5, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    auto* column = new wxBoxSizer(wxVERTICAL);
    settings->Add(column, 1, wxEXPAND);
    m_settings->SetSizer(settings);

    auto* blocksRow = new wxBoxSizer(wxHORIZONTAL);
    m_blocksPrefix = new WXUtils::TransparentText(m_settings, "LabelBlocksPrefix");
    blocksRow->Add(m_blocksPrefix, 1, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    m_blocks = new wxChoice(m_settings, ids.blocks, wxDefaultPosition, wxSize(100, -1));
    blocksRow->Add(m_blocks, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    column->Add(blocksRow, 0, wxEXPAND);
    // Skip lets the event travel on to other handlers after this one. The same holds for the
    // slider bindings below.
    m_blocks->Bind(wxEVT_CHOICE, [this](wxCommandEvent& event) {
        event.Skip();
        onBlocksPerOperation();
    });
    if (limits) {
        // These starting values and ranges hold until setOperation puts in those that
        // PatternPassSettings derives from the operation.
        m_maxTime = addSliderRow(m_settings, column, ids.maxTime, "LabelMaxTimePrefix", 30, 1, 120, m_maxTimePrefix);
        m_maxData = addSliderRow(m_settings, column, ids.maxData, "LabelMaxDataPrefix", 200, 1, 5000, m_maxDataPrefix);
        m_startPosition = addSliderRow(m_settings, column, ids.startPosition, "LabelStartPosPrefix", 50, 0, 99,
                                       m_startPositionPrefix);
        // Every position of a drag is an update, so the texts follow it.
        m_maxTime->Bind(wxEVT_SLIDER, [this](wxCommandEvent& event) {
            event.Skip();
            onMaxTime();
        });
        m_maxData->Bind(wxEVT_SLIDER, [this](wxCommandEvent& event) {
            event.Skip();
            onMaxData();
        });
        m_startPosition->Bind(wxEVT_SLIDER, [this](wxCommandEvent& event) {
            event.Skip();
            onStartPosition();
        });
    }

    m_footer = new WXUtils::TransparentText(m_outer, limits ? "LabelFooter" : "Static text");
    outer->Add(m_footer, 0, wxALL | wxEXPAND, 5);
    m_outer->SetSizer(outer);
    SetSizer(page);
    // Bound to the inner panel and not to the page, as the footer is wrapped to that panel's
    // width.
    m_outer->Bind(wxEVT_SIZE, &QZMWizardPageConfigurePass::onSize, this);

    if (Application::GUIController* controller = guiController()) {
        controller->applyStyle(m_outer, "Wizard");
        controller->applyStyle(m_settings, "Wizard");
        controller->applyStyle(m_header, "WizardHeader");
        for (WXUtils::TransparentText* text :
             {m_blocksPrefix, m_maxTimePrefix, m_maxDataPrefix, m_startPositionPrefix, m_footer})
            if (text != nullptr) controller->applyStyle(text, "Wizard");
    }
}

// Adds one line of label and slider to `column`. The slider is returned and the label handed out
// through `prefix`, so the caller can keep both in its members. The label takes the spare width of
// the row, which lines the sliders up at the right edge.
wxSlider* QZMWizardPageConfigurePass::addSliderRow(wxWindow* parent, wxBoxSizer* column, wxWindowID id,
                                                   const wxString& label, int value, int minimum, int maximum,
                                                   WXUtils::TransparentText*& prefix) {
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    prefix = new WXUtils::TransparentText(parent, label);
    row->Add(prefix, 1, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    auto* slider = new wxSlider(parent, id, value, minimum, maximum, wxDefaultPosition, wxSize(160, -1),
                                wxSL_HORIZONTAL);
    row->Add(slider, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    column->Add(row, 0, wxEXPAND);
    return slider;
}

// Keeps the address of the operation and not a copy, so the operation has to live as long as the
// page can still change it. With a null device the controls are filled all the same, but
// updateTexts leaves the labels as they are.
void QZMWizardPageConfigurePass::setOperation(OperationPatternIO& operation, QZMDevice* device) {
    m_operation = &operation;
    m_device = device;
    // Emptied first, so that a second call does not add its entries below the old ones.
    m_blocks->Clear();
    const uint32_t blocks = operation.getBlocksPerOperation();
    for (uint32_t entry : PatternPassSettings::blockEntries(blocks)) m_blocks->Append(wxString::Format("%u", entry));
    // The index has to be worked out from the same block count as the entries just added.
    // Selecting from code sends no wxEVT_CHOICE, so loading the page does not write back to the
    // operation.
    m_blocks->SetSelection(PatternPassSettings::blockEntryIndex(blocks));
    setValue(m_maxData, PatternPassSettings::maxDataRange(operation));
    setValue(m_maxTime, PatternPassSettings::maxTimeRange(operation));
    setValue(m_startPosition, PatternPassSettings::startPositionRange(operation));
    updateTexts();
}

// Does nothing unless device, operation and GUI controller are all there. The variables are
// collected anew on each call, so a value has to be stored in the operation before this runs to
// show up in the texts.
void QZMWizardPageConfigurePass::updateTexts() {
    Application::GUIController* controller = guiController();
    if (m_device == nullptr || m_operation == nullptr || controller == nullptr) return;
    Translation::Variables variables;
    m_device->exportProperties(variables);
    m_operation->exportProperties(variables);
    const auto text = [&](const char* key) {
        return wxString::FromUTF8(Utils::toUTF8(controller->translate(key, variables)));
    };
    m_header->SetLabel(text("OperationPage.WizardHeader"));
    m_footer->SetLabel(text("OperationPage.WizardFooter"));
    m_blocksPrefix->SetLabel(text("OperationPage.LabelBlocksPrefix"));
    if (m_maxTimePrefix != nullptr) m_maxTimePrefix->SetLabel(text("OperationPage.LabelMaxTimePrefix"));
    if (m_maxDataPrefix != nullptr) m_maxDataPrefix->SetLabel(text("OperationPage.LabelMaxDataPrefix"));
    if (m_startPositionPrefix != nullptr) m_startPositionPrefix->SetLabel(text("OperationPage.LabelStartPosPrefix"));
    // The footer is measured before the layout, which needs its height for the new text. A panel
    // 400 pixels wide gives 380; one without a size yet would give -20 and is raised to 20.
    m_footer->measureText(std::max(20, m_outer->GetClientSize().GetWidth() - 20));
    m_outer->Layout();
}

// Takes the number from the text of the entry and not from its position, so entry "128" sets 128
// wherever it stands in the list. Text that is no number, or 0, leaves the operation unchanged.
void QZMWizardPageConfigurePass::onBlocksPerOperation() {
    if (m_operation == nullptr || m_blocks->GetSelection() == wxNOT_FOUND) return;
    unsigned long blocks = 0;
    if (m_blocks->GetStringSelection().ToULong(&blocks) && blocks > 0)
        m_operation->setBlocksPerOperation(static_cast<uint32_t>(blocks));
    updateTexts();
}

// Stores the value first and refreshes the texts second, because the texts are made from what the
// operation exports. The two handlers below keep the same order.
void QZMWizardPageConfigurePass::onMaxTime() {
    if (m_operation == nullptr || m_maxTime == nullptr) return;
    m_operation->setMaxTime(m_maxTime->GetValue());
    updateTexts();
}

void QZMWizardPageConfigurePass::onMaxData() {
    if (m_operation == nullptr || m_maxData == nullptr) return;
    m_operation->setMaxMB(m_maxData->GetValue());
    updateTexts();
}

void QZMWizardPageConfigurePass::onStartPosition() {
    if (m_operation == nullptr || m_startPosition == nullptr) return;
    m_operation->setStartPositionPercent(m_startPosition->GetValue());
    updateTexts();
}

// Skip is needed for the panel's normal size handling, which lays out its sizer. Only the line
// breaks of the footer are worked out here, with the same margin and lower bound as in
// updateTexts.
void QZMWizardPageConfigurePass::onSize(wxSizeEvent& event) {
    event.Skip();
    m_footer->measureText(std::max(20, m_outer->GetClientSize().GetWidth() - 20));
}

QZMWizardPageConfigureBenchmark::QZMWizardPageConfigureBenchmark(wxWindow* parent, const wxSize& size)
    : QZMWizardPageConfigurePass(parent, size, {10600, 10606, 10601, 10602, 10603, 10604, 10605}, true) {}

// The last three ids are wxID_ANY because `limits` is false and no slider is created to use them.
QZMWizardPageConfigureDiagnostic::QZMWizardPageConfigureDiagnostic(wxWindow* parent, const wxSize& size)
    : QZMWizardPageConfigurePass(parent, size, {10500, 10503, 10501, 10502, wxID_ANY, wxID_ANY, wxID_ANY}, false) {}
