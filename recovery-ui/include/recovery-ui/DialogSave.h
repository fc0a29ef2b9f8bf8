#pragma once
// The modal progress window of a device image: starts the copy of the
// selected source into a file, shows its progress, lets the user cancel, and
// reports the end (a failed or cancelled image is named as partial). Closing
// is refused while the copy runs. UI thread only.
#include <memory>
#include <string>

#include <wx/dialog.h>
#include <wx/timer.h>

#include "widgets/WXPushButtonController.h"

class wxGauge;

namespace WXUtils {
class TransparentButton;
class TransparentText;
}  // namespace WXUtils

namespace KXUI {

class DeviceImageJob;

class DialogSave : public wxDialog {
public:
    DialogSave();
    DialogSave(wxWindow* parent, const wxString& title, const wxSize& size);
    ~DialogSave() override;

    // Copies the selected source into `path` while the window shows; true
    // only when the image was saved whole (after the user confirmed the
    // report). A missing source is reported and gives false.
    bool run(const std::string& path);

    wxGauge* getGauge() const { return m_gauge; }
    WXUtils::TransparentButton* getCancelButton() const { return m_cancelButton; }

private:
    void createControls();
    void onTimer(wxTimerEvent& event);
    void onCancel(wxCommandEvent& event);
    void onClose(wxCloseEvent& event);

    WXUtils::TransparentText* m_header = nullptr;
    wxGauge* m_gauge = nullptr;
    WXUtils::TransparentButton* m_cancelButton = nullptr;
    WXUtils::TransparentText* m_cancelLabel = nullptr;
    wxTimer m_timer;
    std::unique_ptr<DeviceImageJob> m_job;
    bool m_done = false;
    bool m_saved = false;
    WXUtils::WXPushButtonController m_cancelSkin;

    wxDECLARE_DYNAMIC_CLASS(DialogSave);
    wxDECLARE_EVENT_TABLE();
};

}  // namespace KXUI
