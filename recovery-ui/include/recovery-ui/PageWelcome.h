#pragma once
// The first page: logo, title, subtitle, description, closing text and, when
// "Settings/CustomerNameEnabled" is on, the customer name the finds are saved
// under (Next waits for a name that can be a folder name).
#include "recovery-ui/BasePage.h"

class wxStaticBitmap;
class wxTextCtrl;
class wxCommandEvent;

namespace WXUtils {
class TransparentText;
}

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
    WXUtils::TransparentText* m_title = nullptr;
    WXUtils::TransparentText* m_subtitle = nullptr;
    WXUtils::TransparentText* m_description = nullptr;
    WXUtils::TransparentText* m_customerCaption = nullptr;
    wxTextCtrl* m_customerName = nullptr;
    WXUtils::TransparentText* m_closing = nullptr;

    wxDECLARE_DYNAMIC_CLASS(PageWelcome);
    wxDECLARE_EVENT_TABLE();
};

}  // namespace KXUI
