/*
 * Shows a list of operations as check boxes between a header and a footer. addOperation appends
 * one box and one entry to m_items, and the position in that list ties together the window id, the
 * warning and the unwrapped label. Ticking a box puts its warning to m_asker, whose answer decides
 * whether the tick stays. Each change of size wraps the labels again from their unwrapped text.
 */
#include "diagnosticsapp/QZMWizardPageOperationList.h"

#include <algorithm>

#include <wx/checkbox.h>
#include <wx/dcclient.h>
#include <wx/sizer.h>

#include "gui/GUIController.h"
#include "widgets/TextWrap.h"
#include "widgets/TransparentText.h"

namespace {
// The id of a box is this number plus its position in m_items, and onCheckbox subtracts it again:
// 13002 is item 2.
constexpr wxWindowID kFirstCheckBox = 13000;

Application::GUIController* listPageStyles() {
    return Application::Controller::hasController()
               ? dynamic_cast<Application::GUIController*>(Application::Controller::getController())
               : nullptr;
}
}  // namespace

QZMWizardPageOperationList::QZMWizardPageOperationList(wxWindow* parent, const wxSize& size) {
    create(parent, 10400, wxDefaultPosition, size, wxTAB_TRAVERSAL);
    auto* page = new wxBoxSizer(wxVERTICAL);
    m_outer = new wxPanel(this, 10402, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxNO_BORDER);
    page->Add(m_outer, 1, wxEXPAND);
    auto* column = new wxBoxSizer(wxVERTICAL);
    m_header = new WXUtils::TransparentText(m_outer, wxEmptyString);
    column->Add(m_header, 0, wxALL | wxEXPAND, 5);
    m_itemPanel = new wxPanel(m_outer, 10401, wxDefaultPosition, wxSize(300, 200), wxTAB_TRAVERSAL | wxNO_BORDER);
    column->Add(m_itemPanel, 1, wxEXPAND);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(5, 5, 0, wxALL | wxEXPAND, 5);
    // Starts out empty and is kept as a member, because addOperation puts the boxes into it later.
    m_itemColumn = new wxBoxSizer(wxVERTICAL);
    row->Add(m_itemColumn, 1, wxALL | wxEXPAND, 5);
    m_itemPanel->SetSizer(row);
    m_footer = new WXUtils::TransparentText(m_outer, wxEmptyString);
    column->Add(m_footer, 0, wxALL | wxEXPAND, 5);
    m_outer->SetSizer(column);
    SetSizer(page);
    m_outer->Bind(wxEVT_SIZE, &QZMWizardPageOperationList::onSize, this);
    if (auto* controller = listPageStyles()) {
        controller->applyStyle(m_outer, "Wizard");
        controller->applyStyle(m_itemPanel, "Wizard");
        controller->applyStyle(m_header, "WizardHeader");
        controller->applyStyle(m_footer, "Wizard");
    }
}

void QZMWizardPageOperationList::setHeaderText(const wxString& text) { m_header->SetLabel(text); }

void QZMWizardPageOperationList::setFooterText(const wxString& text) { m_footer->SetLabel(text); }

void QZMWizardPageOperationList::addOperation(const wxString& label, bool ticked, bool enabled,
                                              const wxString& warning) {
    // Read before the item is appended, so the current size is the position the new item will get:
    // 13000 for the first box, 13001 for the second.
    const wxWindowID id = kFirstCheckBox + static_cast<wxWindowID>(m_items.size());
    auto* box = new wxCheckBox(m_itemPanel, id, label);
    box->SetValue(ticked);
    box->Enable(enabled);
    // The text colour the box inherits holds in every state: one that cannot
    // be ticked gets the greyed colour.
    if (auto* controller = listPageStyles(); controller != nullptr && !enabled)
        controller->applyStyle(box, "WizardDisabled");
    box->Bind(wxEVT_CHECKBOX, &QZMWizardPageOperationList::onCheckbox, this);
    m_itemColumn->Add(box, 0, wxALL | wxEXPAND, 5);
    // The label is stored beside the box because the text of the box itself gets line breaks. The
    // item has to be in the list before wrapLabels runs, or the new box would be left out.
    m_items.push_back({box, warning, label});
    wrapLabels(m_outer->GetClientSize().GetWidth());
    // wrapLabels lays the panel out only when a label changed, but a new box needs its place in
    // any case.
    m_itemPanel->Layout();
}

// The range is tested first, so an index outside the list counts as not ticked and is not used to
// reach an item.
bool QZMWizardPageOperationList::isChecked(int32_t item) const {
    return item >= 0 && item < getItemCount() && m_items[item].checkBox->GetValue();
}

wxCheckBox* QZMWizardPageOperationList::getCheckBox(int32_t item) const {
    return item >= 0 && item < getItemCount() ? m_items[item].checkBox : nullptr;
}

// When the event arrives the box already has its new state, so a false value means it was just
// unticked, which needs no question. Without an asker a tick simply stands. SetValue raises no
// event, so the two calls below do not lead back here.
void QZMWizardPageOperationList::onCheckbox(wxCommandEvent& event) {
    const int32_t item = event.GetId() - kFirstCheckBox;
    if (item < 0 || item >= getItemCount() || !m_items[item].checkBox->GetValue() || !m_asker) return;
    wxCheckBox* box = m_items[item].checkBox;
    box->SetValue(false);  // unticked while the question is open
    box->SetValue(m_asker(item, m_items[item].warning));
}

void QZMWizardPageOperationList::onSize(wxSizeEvent& event) {
    event.Skip();
    m_footer->measureText(m_outer->GetClientSize().GetWidth() - 20);
    wrapLabels(m_outer->GetClientSize().GetWidth());
}

// Works from item.label and not from the text shown, so that a wider page can join lines which a
// narrower one had broken.
void QZMWizardPageOperationList::wrapLabels(int width) {
    // The item column's margins (spacer and borders) take 25 pixels.
    const int textRoom = width - 25;
    // A width of 125 leaves 100 and is wrapped; 124 leaves 99 and the labels stay as they are.
    if (textRoom < 100) return;  // not laid out yet
    bool changed = false;
    for (Item& item : m_items) {
        wxClientDC dc(item.checkBox);
        dc.SetFont(item.checkBox->GetFont());
        // Gives the running widths of a text: element i is the width of its first i + 1
        // characters, in the font of the box.
        const auto extents = [&dc](const wxString& text) {
            wxArrayInt widths;
            dc.GetPartialTextExtents(text, widths);
            return std::vector<int>(widths.begin(), widths.end());
        };
        // The tick mark and its gap: the box's width beyond its text's.
        const int mark = std::max(0, item.checkBox->GetBestSize().GetWidth() -
                                         dc.GetMultiLineTextExtent(item.checkBox->GetLabel()).GetWidth());
        wxString text;
        // The lines are taken as copies because Trim changes them in place. It drops the spaces
        // left at the end of a line where the text was broken.
        for (wxString line : WXUtils::wrapText(item.label, textRoom - mark, true, extents)) {
            if (!text.empty()) text += '\n';
            text += line.Trim();
        }
        // Relabelling only on a difference avoids a new layout for each step of a resize that
        // moves no line break.
        if (text != item.checkBox->GetLabel()) {
            item.checkBox->SetLabel(text);
            changed = true;
        }
    }
    if (changed) m_itemPanel->Layout();
}
