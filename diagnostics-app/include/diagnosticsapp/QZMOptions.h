#pragma once
// The modal options dialog: the language and the two device filters (applied
// the moment they change; Cancel puts back what was in force when the dialog
// opened) and the debug log with its file (stored by OK only). The modal run
// ends with 4 for OK and 16 for Cancel. The workflow is OptionsSession's;
// this file holds the layout and the event wiring. UI thread only.
#include <memory>
#include <string>
#include <vector>

#include <wx/dialog.h>

#include "diagnosticsapp/QZMControllerEventHandler.h"
#include "widgets/WXPushButtonController.h"

class OptionsSession;
class wxButton;
class wxCheckBox;
class wxChoice;
class wxPanel;
class wxTextCtrl;
namespace WXUtils {
class TransparentButton;
class TransparentText;
}  // namespace WXUtils

class QZMOptions : public wxDialog, public QZMControllerEventHandler {
public:
    static constexpr int kResultOK = 4;
    static constexpr int kResultCancel = 16;

    QZMOptions(wxWindow* parent, const wxString& title, const wxSize& size);
    ~QZMOptions() override;

    void onOEMLoaded() override;
    void onTranslationChanged() override;
    void onConfigurationLoaded() override {}
    void onText(const std::string&) override {}
    void onTimer() override {}
    void onDevicesChanged() override {}

    // What the dialog-initialisation event does: the session, the controls'
    // values, the language list. Tests may call it without showing the dialog.
    void initialise();

    wxChoice* getLanguageChoice() const { return m_language; }
    wxCheckBox* getPhysicalCheck() const { return m_physical; }
    wxCheckBox* getLogicalCheck() const { return m_logical; }
    wxCheckBox* getDebugLogCheck() const { return m_debugLog; }
    wxTextCtrl* getDebugLogFile() const { return m_debugLogFile; }
    WXUtils::TransparentButton* getOKButton() const { return m_ok; }
    WXUtils::TransparentButton* getCancelButton() const { return m_cancel; }

    // The handlers, callable by tests.
    void onLanguageSelected();
    void onShowPhysicalClicked();
    void onShowLogicalClicked();
    void onOK();
    void onCancel();

private:
    void createControls();
    void onInitDialog(wxInitDialogEvent& event);
    void onBrowseDebugLog(wxCommandEvent& event);

    wxPanel* m_main = nullptr;
    WXUtils::TransparentText* m_languageLabel = nullptr;
    wxChoice* m_language = nullptr;
    WXUtils::TransparentText* m_physicalLabel = nullptr;
    wxCheckBox* m_physical = nullptr;
    WXUtils::TransparentText* m_logicalLabel = nullptr;
    wxCheckBox* m_logical = nullptr;
    WXUtils::TransparentText* m_debugLogLabel = nullptr;
    wxCheckBox* m_debugLog = nullptr;
    WXUtils::TransparentText* m_debugLogFileLabel = nullptr;
    wxTextCtrl* m_debugLogFile = nullptr;
    wxButton* m_browse = nullptr;
    wxPanel* m_buttonPanel = nullptr;
    wxPanel* m_okPanel = nullptr;
    WXUtils::TransparentButton* m_ok = nullptr;
    WXUtils::TransparentText* m_okLabel = nullptr;
    wxPanel* m_cancelPanel = nullptr;
    WXUtils::TransparentButton* m_cancel = nullptr;
    WXUtils::TransparentText* m_cancelLabel = nullptr;
    std::unique_ptr<OptionsSession> m_session;
    std::vector<std::string> m_languageIds;
    WXUtils::WXPushButtonController m_okSkin;
    WXUtils::WXPushButtonController m_cancelSkin;
};
