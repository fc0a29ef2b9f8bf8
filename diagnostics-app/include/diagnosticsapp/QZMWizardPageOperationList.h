#pragma once
// Page 0 of every wizard: a header, one check box per item of the wizard and a
// footer re-wrapped to the page width (long item labels too). It reports the ticks (WizardTicks).
// Ticking an item may first ask the user: the asker decides whether to ask and
// returns whether the tick stands (a No unticks it).
#include <functional>
#include <vector>

#include "diagnosticsapp/QZMWizardPage.h"
#include "diagnosticsapp/WizardController.h"

class wxCheckBox;
class wxBoxSizer;
namespace WXUtils {
class TransparentText;
}

class QZMWizardPageOperationList : public QZMWizardPage, public WizardTicks {
public:
    // (item, its warning) -> whether the tick stands.
    using Asker = std::function<bool(int32_t item, const wxString& warning)>;

    QZMWizardPageOperationList(wxWindow* parent, const wxSize& size);

    void setHeaderText(const wxString& text);
    void setFooterText(const wxString& text);
    void addOperation(const wxString& label, bool ticked, bool enabled, const wxString& warning);
    void setAsker(Asker asker) { m_asker = std::move(asker); }

    bool isChecked(int32_t item) const override;
    int32_t getItemCount() const { return static_cast<int32_t>(m_items.size()); }
    wxCheckBox* getCheckBox(int32_t item) const;

private:
    struct Item {
        wxCheckBox* checkBox;
        wxString warning;
        wxString label;  // as given, on one line
    };
    void onCheckbox(wxCommandEvent& event);
    void onSize(wxSizeEvent& event);
    // Breaks each check box's label into lines that fit `width` pixels of
    // the page, so that a long reason is read whole.
    void wrapLabels(int width);

    wxPanel* m_outer = nullptr;
    WXUtils::TransparentText* m_header = nullptr;
    wxPanel* m_itemPanel = nullptr;
    wxBoxSizer* m_itemColumn = nullptr;
    WXUtils::TransparentText* m_footer = nullptr;
    std::vector<Item> m_items;
    Asker m_asker;
};
