#pragma once
// The modal wizard dialog: the wizard's logo beside the page area, and the
// skinned Previous, Next (Finish on the last page) and Cancel buttons. It
// drives a WizardController: the controller decides the page sequence and
// holds the operations; the pages come from a page factory. A button press
// only moves the controller's page index; the page itself is exchanged on the
// next idle event, which also keeps Next enabled exactly while the controller
// can advance (so it follows the ticks of the list page). Tab runs through the
// page's controls, then Back, Next and Cancel; Shift+Tab the other way.
//
// Finish hands the operations to the operation manager; Cancel, a close by the
// window manager and any other end delete them. The modal run ends with 4 for
// Finish and 16 for Cancel. This file holds layout and wiring; the workflow is
// the controller's. UI thread only; needs the started QZMController.
#include <cstdint>
#include <functional>
#include <memory>

#include <wx/dialog.h>

#include "diagnosticsapp/Launchers.h"
#include "diagnosticsapp/QZMControllerEventHandler.h"
#include "widgets/WXPushButtonController.h"

class OperationManager;
class QZMWizardPage;
class WizardController;
class wxBoxSizer;
class wxPanel;
class wxStaticBitmap;
namespace WXUtils {
class TransparentButton;
class TransparentText;
}  // namespace WXUtils

class QZMWizard : public wxDialog, public QZMControllerEventHandler {
public:
    static constexpr int kResultFinish = 4;
    static constexpr int kResultCancel = 16;
    // (controller, page index, page area) -> new page or null.
    using PageFactory = std::function<QZMWizardPage*(WizardController&, int32_t, wxWindow*)>;

    // An empty factory: createWizardPage.
    QZMWizard(wxWindow* parent, const wxString& title, const wxSize& size, PageFactory factory = nullptr);
    ~QZMWizard() override;

    // Runs the wizard modally over `controller` (not owned; it must outlive the
    // run) and returns the modal result: 4 when the operations went to
    // `manager`, 16 otherwise.
    int run(WizardController& controller, OperationManager& manager);

    // The two halves of run, for driving the dialog without a modal loop:
    // begin binds the controller, resets it to page 0 and applies looks and
    // texts (the page follows on the next idle event); end leaves and deletes
    // the page shown, then finishes (4) or cancels (anything else). end returns
    // the result that stands: a Finish the controller refuses is told to the
    // user and ends as Cancel.
    void begin(WizardController& controller);
    int end(int result, OperationManager& manager);
    // The result Finish or Cancel asked for while no modal loop ran; 0 before.
    int getRequestedResult() const { return m_requestedResult; }

    // What the idle event does: a pending page change, then the Next button's
    // look and enabled state. After a page change the keyboard focus stays on
    // the wizard button that has it while that button is enabled; else it
    // goes to the page's first control (else Next, Back or Cancel).
    void update();
    void onPrevious();
    void onNext();
    void onCancel();

    // The keyboard: Escape cancels, Enter goes to the next page or finishes
    // (not while a button or a multi-line field has the focus, which takes it
    // itself); with a modifier held, neither.
    enum class KeyAction { None, Cancel, Next };
    static KeyAction keyAction(int keyCode, int modifiers, wxWindow* focus);

    // QZMControllerEventHandler.
    void onOEMLoaded() override;
    void onTranslationChanged() override;
    void onConfigurationLoaded() override {}
    void onText(const std::string&) override {}
    void onTimer() override {}
    void onDevicesChanged() override {}

    wxWindow* getCurrentPage() const { return m_page; }
    int32_t getShownPageIndex() const { return m_shownIndex; }
    bool isPageChangePending() const { return m_pending; }
    wxPanel* getPageArea() const { return m_pageArea; }
    WXUtils::TransparentButton* getPreviousButton() const { return m_previous; }
    WXUtils::TransparentButton* getNextButton() const { return m_next; }
    WXUtils::TransparentButton* getCancelButton() const { return m_cancel; }
    const wxString& getNextLabel() const;

private:
    void onCharHook(wxKeyEvent& event);
    void createControls();
    void applyPage();
    void focusPage();
    void removePage();
    void updateNextButton();
    void endWizard(int result);
    wxString pageTitle() const;
    void onIdle(wxIdleEvent& event);
    void onSize(wxSizeEvent& event);
    void onClose(wxCloseEvent& event);

    PageFactory m_factory;
    wxPanel* m_main = nullptr;
    wxPanel* m_upper = nullptr;
    wxStaticBitmap* m_logo = nullptr;
    wxPanel* m_pageArea = nullptr;
    wxBoxSizer* m_pageSizer = nullptr;
    WXUtils::TransparentText* m_missingPage = nullptr;
    wxPanel* m_buttonBar = nullptr;
    wxPanel* m_previousPanel = nullptr;
    WXUtils::TransparentButton* m_previous = nullptr;
    WXUtils::TransparentText* m_previousLabel = nullptr;
    wxPanel* m_nextPanel = nullptr;
    WXUtils::TransparentButton* m_next = nullptr;
    WXUtils::TransparentText* m_nextLabel = nullptr;
    wxPanel* m_cancelPanel = nullptr;
    WXUtils::TransparentButton* m_cancel = nullptr;
    WXUtils::TransparentText* m_cancelLabel = nullptr;
    WXUtils::WXPushButtonController m_nextLook;
    WXUtils::WXPushButtonController m_previousLook;
    WXUtils::WXPushButtonController m_cancelLook;
    WizardController* m_controller = nullptr;
    wxWindow* m_page = nullptr;
    int32_t m_shownIndex = -1;
    bool m_lastPage = false;
    bool m_pending = false;
    int m_requestedResult = 0;
};

// What the main window's wizard buttons open: the wizard of the kind for the
// device, its operations handed to the controller's operation manager.
class QZMWizardLauncher : public WizardLauncher {
public:
    void runWizard(WizardKind kind, QZMDevice& device, wxWindow* parent) override;
};
