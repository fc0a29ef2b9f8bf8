#pragma once
// The card program's main window: a bar of skinned command buttons (Options,
// Diagnostics, Benchmark, Repair, Report, Rescan, Help, About ... Exit) above a
// splitter; the left pane lists the devices with six information lines on the
// selected one, the right pane lists the queued operations with Start and
// Cancel under them. It follows the controller (texts, skin, device filters)
// and the operation manager (rows, progress, the hand-shakes of a run).
//
// Closing while a run is active asks whether to cancel it and close (a close
// that cannot be refused does not ask); then the window goes at once, and the
// frame is destroyed once the controller's tick has collected the stopped
// worker (the read under way of a failing card may take seconds). Cancel asks
// the worker to stop and returns at once; the tick collects the worker. UI
// thread only.
#include <array>
#include <functional>
#include <memory>
#include <string>

#include <wx/frame.h>

#include "diagnosticsapp/DeviceListChoice.h"
#include "diagnosticsapp/Launchers.h"
#include "diagnosticsapp/MainButtons.h"
#include "diagnosticsapp/QZMControllerEventHandler.h"
#include "diagnosticsops/OperationManager.h"
#include "platform/ShellWatch.h"
#include "widgets/WXPushButtonController.h"

class wxGrid;
class wxGridEvent;
class wxPanel;
class wxSplitterWindow;
namespace WXUtils {
class TransparentButton;
class TransparentText;
}  // namespace WXUtils

class QZMMain : public wxFrame, public QZMControllerEventHandler, public OperationManagerEventHandler {
public:
    // The command buttons, in the order of their skins.
    enum Command { Options, Diagnostics, Benchmark, Repair, Report, Help, About, Rescan, Exit, Start, Cancel, kCommands };

    QZMMain(const wxString& title, const wxSize& size);
    ~QZMMain() override;

    // Asks a question or tells a notice: the pressed button's flag. By default a
    // message window over the main window; tests answer in its place.
    using Messenger = std::function<int(const wxString& message, const wxString& caption, int flags)>;
    void setMessenger(Messenger messenger) { m_messenger = std::move(messenger); }

    void setWizardLauncher(std::unique_ptr<WizardLauncher> launcher);
    void setReportLauncher(std::unique_ptr<ReportLauncher> launcher);

    // QZMControllerEventHandler.
    void onOEMLoaded() override;
    void onTranslationChanged() override;
    void onConfigurationLoaded() override {}
    void onText(const std::string&) override {}
    // Tells a Help whose opener failed after it was started.
    void onTimer() override;
    void onDevicesChanged() override { m_rescanRequested = true; }

    // OperationManagerEventHandler.
    void onOperationAdded(const std::string& id) override;
    void onOperationRemoved(const std::string& id) override;
    void onOperationProgress(const std::string& id) override;
    bool onOperationCompleted(const std::string& id) override;
    bool onOperationStarted(const std::string& id) override;
    void onAllOperationsCompleted() override;

    void updateButtons();
    void updateDeviceInfo();
    // Each information line as high as its text wrapped at the pane's width.
    void fitInfoLines();
    void updateTitle();
    // The card chosen in the device list (the wizards' card); empty when none.
    // It is held by identifier: a rescan moves its row, not the choice.
    std::string getSelectedDeviceId() const;
    // Rescans and refills the device list; during a run the request stays pending.
    void refreshDevices();
    // Chooses the card `id` (none when it is not listed) and shows its row.
    void selectDevice(const std::string& id);
    // Chooses the card of `row` (none for -1) and shows its row.
    void selectDeviceRow(int row);
    bool isRescanRequested() const { return m_rescanRequested; }
    // After the button's dialog closed: its highlight goes unless the pointer
    // is over it again.
    void endHighlight(Command command);
    // Each operation row as high as its texts wrapped at the list's visible
    // width (only the row of `id` when given).
    void fitOperationRows(const std::string& id = std::string());
    // Takes the selected operation rows off the list; nothing while a run is active.
    void removeSelectedOperations();

    wxGrid* getDeviceList() const { return m_deviceList; }
    wxGrid* getOperationList() const { return m_operationList; }
    WXUtils::TransparentButton* getButton(Command command) const { return m_buttons[command]; }
    WXUtils::TransparentText* getInfoLine(int index) const { return m_info[static_cast<size_t>(index)]; }

private:
    void buildLayout();
    void applyStyles();
    void runWizard(WizardKind kind);

    void onClose(wxCloseEvent& event);
    void onIdle(wxIdleEvent& event);
    void onButton(wxCommandEvent& event);
    void onGridSelectCell(wxGridEvent& event);
    // The device list's current cell and selection on the chosen card's row.
    void chooseDeviceRow(int row);
    void showDeviceChoice();
    void onDeviceListKey(wxKeyEvent& event);
    // Queued rows can be taken off the list (right-click menu or Delete) while
    // nothing runs.
    void onOperationMenu(wxGridEvent& event);
    void onListSize(wxSizeEvent& event);
    void onHelp();
    void tellHelpNotOpened(const std::string& address);
    void onOptions();
    // Tells, when the debug log is on but held (its file on a card of this
    // run), that it is not written for now.
    void tellDebugLogHeld();
    // Tells, as the program ends, which of its own files are not written:
    // the settings and the debug log lying on a card of this run.
    void tellOwnFilesNotKept();

    wxPanel* m_buttonBar = nullptr;
    std::array<wxPanel*, kCommands> m_panels{};
    std::array<WXUtils::TransparentButton*, kCommands> m_buttons{};
    std::array<WXUtils::TransparentText*, kCommands> m_labels{};
    wxSplitterWindow* m_splitter = nullptr;
    wxPanel* m_leftPane = nullptr;
    wxGrid* m_deviceList = nullptr;
    wxPanel* m_infoPanel = nullptr;
    std::array<WXUtils::TransparentText*, 6> m_info{};
    wxPanel* m_rightPane = nullptr;
    wxGrid* m_operationList = nullptr;
    wxPanel* m_bottomBar = nullptr;
    DeviceListChoice m_choice;
    bool m_relisting = false;  // the device list's rows are being replaced
    bool m_rescanRequested = true;
    bool m_closeOnceStopped = false;  // closed during a run: destroyed once it has stopped
    bool m_tellOnceStopped = false;   // ... telling then what an Exit tells
    std::array<WXUtils::WXPushButtonController, kCommands> m_skins;
    std::unique_ptr<WizardLauncher> m_wizards;
    std::unique_ptr<ReportLauncher> m_report;
    Messenger m_messenger;
    Platform::ShellWatch m_help;  // Help's openers, until each has answered
};
