#pragma once
// The last page: an information text and three actions, each a skinned button
// with its caption: open the first folder that still holds saved finds with
// the desktop's handler (one moved away, deleted or replaced by a link is
// told, never opened), restart
// the wizard (every find and its work file discarded, the Welcome page shown)
// and burn the saved files in the burn window. Burning is offered only when
// disc recording is available. Back is not offered here.
#include <string>

#include "recovery-ui/BasePage.h"
#include "widgets/WXPushButtonController.h"

class wxCommandEvent;
class wxStaticText;

namespace WXUtils {
class TransparentButton;
class TransparentText;
}  // namespace WXUtils

namespace KXUI {

class PageCompleted : public BasePage {
public:
    PageCompleted() = default;
    PageCompleted(wxWindow* parent, const wxSize& size);

    void applyGraphics() override;
    void applyTranslation() override;
    // The burn button and its caption follow whether discs can be recorded.
    void updateState() override;
    void refreshData() override {}
    bool isBackEnabled() override { return false; }

    WXUtils::TransparentButton* getOpenButton() const { return m_openButton; }
    WXUtils::TransparentButton* getRestartButton() const { return m_restartButton; }
    WXUtils::TransparentButton* getBurnButton() const { return m_burnButton; }
    WXUtils::TransparentText* getBurnLabel() const { return m_burnLabel; }
    wxStaticText* getInfoLabel() const { return m_infoLabel; }

private:
    void createControls();
    // How many files this scan's save runs saved, and each folder with the
    // finds it holds now; never says files were recovered when none was saved.
    wxString infoText() const;
    void onOpenResult(wxCommandEvent& event);
    void onRestart(wxCommandEvent& event);
    void onBurn(wxCommandEvent& event);

    wxPanel* m_leftPanel = nullptr;
    wxPanel* m_contentPanel = nullptr;
    wxStaticText* m_infoLabel = nullptr;
    WXUtils::TransparentButton* m_openButton = nullptr;
    WXUtils::TransparentText* m_openLabel = nullptr;
    WXUtils::TransparentButton* m_restartButton = nullptr;
    WXUtils::TransparentText* m_restartLabel = nullptr;
    WXUtils::TransparentButton* m_burnButton = nullptr;
    WXUtils::TransparentText* m_burnLabel = nullptr;
    wxPanel* m_rightPanel = nullptr;
    WXUtils::WXPushButtonController m_openButtonController;
    WXUtils::WXPushButtonController m_restartButtonController;
    WXUtils::WXPushButtonController m_burnButtonController;

    wxDECLARE_DYNAMIC_CLASS(PageCompleted);
    wxDECLARE_EVENT_TABLE();
};

}  // namespace KXUI
