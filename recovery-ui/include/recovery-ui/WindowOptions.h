#pragma once
// The modal options window: the interface language, the debug-log switch and
// its file. Its workflow is OptionsLogic; this holds layout and wiring.
#include <memory>

#include <wx/dialog.h>

#include "recovery-ui/OptionsLogic.h"

class wxBoxSizer;
class wxButton;
class wxCheckBox;
class wxChoice;
class wxCommandEvent;
class wxPanel;
class wxStaticText;

namespace KXUI {

class WindowOptions : public wxDialog {
public:
    WindowOptions(wxWindow* parent, OptionsSettings& settings, const wxString& title, const wxSize& size);
    ~WindowOptions() override;

    // Shows the window modally; true when the user pressed OK and the changes were stored.
    bool run();
    // Before run's modal loop; run calls it.
    void prepare();
    void updateState();
    void applyTranslation();

private:
    void createControls();
    void onLanguageSelected(wxCommandEvent& event);
    void onDebugLogToggled(wxCommandEvent& event);
    void onBrowseDebugLog(wxCommandEvent& event);
    void onOK(wxCommandEvent& event);
    void onCancel(wxCommandEvent& event);

    std::unique_ptr<OptionsLogic> m_logic;
    wxBoxSizer* m_languageRow = nullptr;
    wxStaticText* m_languageCaption = nullptr;
    wxChoice* m_languageList = nullptr;
    wxStaticText* m_debugLogCaption = nullptr;
    wxCheckBox* m_debugLogCheck = nullptr;
    wxStaticText* m_debugLogFileCaption = nullptr;
    wxPanel* m_debugLogFilePanel = nullptr;
    wxStaticText* m_debugLogFileValue = nullptr;
    wxButton* m_browseButton = nullptr;
    wxButton* m_okButton = nullptr;
    wxButton* m_cancelButton = nullptr;

    wxDECLARE_EVENT_TABLE();
};

}  // namespace KXUI
