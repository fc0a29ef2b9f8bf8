#pragma once
// The third page: the sources to search (disks, volumes, image files) in a
// list, a button to open an image file and one to save the selected device as
// an image file. The selection lives in the controller (DeviceChoice); Next
// waits for a source the controller can find.
#include "recovery-ui/BasePage.h"
#include "widgets/WXPushButtonController.h"

class wxCommandEvent;
class wxGrid;
class wxGridEvent;
class wxIdleEvent;
class wxStaticBitmap;

namespace WXUtils {
class TransparentButton;
class TransparentText;
}  // namespace WXUtils

namespace KXUI {

class PageDevice : public BasePage {
public:
    PageDevice() = default;
    PageDevice(wxWindow* parent, const wxSize& size);
    ~PageDevice() override;

    void applyGraphics() override;
    void applyTranslation() override;
    void updateState() override;
    void refreshData() override;
    bool isNextEnabled() override;
    // Looks at the chosen image file again: one gone since is told and no
    // longer offered.
    bool canGoNext() override;
    void refreshDeviceList() override;

    wxGrid* getDeviceGrid() const { return m_deviceGrid; }
    WXUtils::TransparentButton* getOpenFileButton() const { return m_openFileButton; }
    WXUtils::TransparentButton* getSaveFileButton() const { return m_saveFileButton; }

private:
    void createControls();
    void refreshAfterChange();
    void onOpenFileClicked(wxCommandEvent& event);
    void onOpenImageFile(wxIdleEvent& event);
    void onSaveImage(wxCommandEvent& event);
    void onDeviceSelected(wxGridEvent& event);
    // The user's message with the Ok button over the top window.
    void tell(const std::string& titleKey, const std::string& messageKey, const std::string& path);

    WXUtils::TransparentText* m_headerLabel = nullptr;
    wxStaticBitmap* m_imageBitmap = nullptr;
    wxGrid* m_deviceGrid = nullptr;
    WXUtils::TransparentButton* m_openFileButton = nullptr;
    WXUtils::TransparentText* m_openFileLabel = nullptr;
    WXUtils::TransparentButton* m_saveFileButton = nullptr;
    WXUtils::TransparentText* m_saveFileLabel = nullptr;
    wxStaticBitmap* m_footerBitmap = nullptr;
    WXUtils::TransparentText* m_footerLabel = nullptr;
    WXUtils::WXPushButtonController m_openFileButtonController;
    WXUtils::WXPushButtonController m_saveFileButtonController;
    bool m_openFileRequested = false;

    // Set while the rows are rebuilt or reselected: the grid's own cursor
    // moves then are no choice of the user.
    bool m_refreshingRows = false;

    wxDECLARE_DYNAMIC_CLASS(PageDevice);
    wxDECLARE_EVENT_TABLE();
};

}  // namespace KXUI
