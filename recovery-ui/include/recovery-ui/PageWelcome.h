#pragma once
// The first page: logo, title, subtitle, description, closing text and, when
// "Settings/CustomerNameEnabled" is on, the customer name the finds are saved
// under (Next waits for a name that can be a folder name).
#include "recovery-ui/BasePage.h"

class wxStaticBitmap;
class wxStaticText;
class wxTextCtrl;
class wxCommandEvent;

namespace KXUI {

class PageWelcome : public BasePage {
public:
    PageWelcome() = default;
    PageWelcome(wxWindow* parent, const wxSize& size);

    void applyGraphics() override;
    void applyTranslation() override;
    void updateState() override {}
    void refreshData() override {}
    bool isNextEnabled() override;

    wxTextCtrl* getCustomerNameField() const { return m_customerName; }

private:
    void createControls();
    bool isCustomerNameEnabled() const;
    void onCustomerNameChanged(wxCommandEvent& event);

    wxStaticBitmap* m_logo = nullptr;
    wxStaticText* m_title = nullptr;
    wxStaticText* m_subtitle = nullptr;
    wxStaticText* m_description = nullptr;
    wxStaticText* m_customerCaption = nullptr;
    wxTextCtrl* m_customerName = nullptr;
    wxStaticText* m_closing = nullptr;

    wxDECLARE_DYNAMIC_CLASS(PageWelcome);
    wxDECLARE_EVENT_TABLE();
};

}  // namespace KXUI
