/*
 * Builds the main window, a button bar above a device list and an operation list, and turns user
 * actions into calls on the controller, its operation manager and the launchers. Column 0 of both
 * grids holds an identifier, by which rows are found again. The chosen device lives in m_choice;
 * the grid's selection is corrected to match it in showDeviceChoice, often through CallAfter once
 * the grid has finished its own event. The manager's callbacks add, fit and remove operation rows.
 * A rescan that cannot run yet stays requested and is tried again when idle, and a close during a
 * run waits for onAllOperationsCompleted.
 */
#include "diagnosticsapp/QZMMain.h"

#include <wx/dcclient.h>
#include <wx/grid.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/splitter.h>
#include <wx/utils.h>

#include <string>
#include <vector>

#include "QZMText.h"
#include "diagnosticsapp/QZMController.h"
#include "diagnosticsapp/QZMOptions.h"
#include "diagnosticsops/Operation.h"
#include "framework/Group.h"
#include "framework/LogEntry.h"
#include "framework/ProcessRunner.h"
#include "framework/TranslationVariables.h"
#include "framework/Utf.h"
#include "framework/Value.h"
#include "framework/Variant.h"
#include "platform/Shell.h"
#include "uiwindows/MessageButtons.h"
#include "uiwindows/WindowAbout.h"
#include "widgets/SkinReaders.h"
#include "widgets/TransparentButton.h"
#include "widgets/TransparentText.h"
#include "diagnosticsapp/GridCellRendererDevice.h"
#include "diagnosticsapp/GridCellRendererOperation.h"

namespace {

// The fixed data of one command button: window ids of its panel and button, the label shown until
// onTranslationChanged replaces it, the key of the translated text (also used as the tooltip) and
// the path of its skin group. onButton matches the button ids as plain numbers, so an id changed
// in the table must change there too.
struct CommandInfo {
    int panelId;
    int buttonId;
    const char* initialLabel;
    const char* labelKey;
    const char* skin;
};

// Indexed by QZMMain::Command.
const CommandInfo kCommandInfo[QZMMain::kCommands] = {
    {10002, 10003, "opt", "WindowMain.ButtonOptions", "UI/Graphics/WindowMain/ButtonOptions"},
    {10004, 10005, "diag", "WindowMain.ButtonDiagnostics", "UI/Graphics/WindowMain/ButtonDiagnostics"},
    {10006, 10007, "bench", "WindowMain.ButtonBenchmark", "UI/Graphics/WindowMain/ButtonBenchmark"},
    {10008, 10009, "repair", "WindowMain.ButtonRepair", "UI/Graphics/WindowMain/ButtonRepair"},
    {10010, 10011, "report", "WindowMain.ButtonReport", "UI/Graphics/WindowMain/ButtonReport"},
    {10014, 10015, "help", "WindowMain.ButtonHelp", "UI/Graphics/WindowMain/ButtonHelp"},
    {10031, 10036, "about", "WindowMain.ButtonAbout", "UI/Graphics/WindowMain/ButtonAbout"},
    {10012, 10013, "rescan", "WindowMain.ButtonRescan", "UI/Graphics/WindowMain/ButtonRescan"},
    {10018, 10019, "exit", "WindowMain.ButtonExit", "UI/Graphics/WindowMain/ButtonExit"},
    {10027, 10028, "start", "WindowMain.ButtonStart", "UI/Graphics/WindowMain/ButtonStart"},
    {10029, 10030, "cancel", "WindowMain.ButtonCancel", "UI/Graphics/WindowMain/ButtonCancel"},
};

// Order of the buttons in the bar; Exit sits alone at the right end.
const QZMMain::Command kBarOrder[] = {QZMMain::Options, QZMMain::Diagnostics, QZMMain::Benchmark,
                                     QZMMain::Repair,  QZMMain::Report,      QZMMain::Rescan,
                                     QZMMain::Help,    QZMMain::About};

// These ids must stay distinct from each other and from the panel and button ids in kCommandInfo,
// which share the same range.
constexpr int kFrameId = 10000;
constexpr int kMainButtonBarId = 10001;
constexpr int kSplitterId = 10020;
constexpr int kLeftPaneId = 10021;
constexpr int kDeviceListId = 10022;
constexpr int kInfoPanelId = 10023;
constexpr int kRightPaneId = 10024;
constexpr int kOperationListId = 10025;
constexpr int kBottomBarId = 10026;
// Window placement and sash position are both saved and restored under this name, so the
// constructor and onClose must agree on it.
constexpr const char* kPlacementName = "QZMMain";
constexpr int kRemoveOperationId = 10040;

// Turns a grid into a plain list: no labels, lines, editing or cell frame, and whole rows
// selected. A height of zero or less falls back to 25 pixels, and existing rows are resized as
// well. The grid takes over the caller's reference to the renderer, so each call needs a renderer
// of its own.
void configureGrid(wxGrid& grid, int rowHeight, wxGridCellRenderer* renderer) {
    grid.SetColLabelSize(0);
    grid.SetRowLabelSize(0);
    grid.EnableEditing(false);
    grid.SetDefaultRowSize(rowHeight > 0 ? rowHeight : 25, true);
    grid.EnableGridLines(false);
    grid.SetSelectionMode(wxGrid::wxGridSelectRows);
    grid.SetCellHighlightROPenWidth(0);
    grid.SetCellHighlightPenWidth(0);
    grid.SetDefaultRenderer(renderer);
}

}  // namespace

QZMMain::QZMMain(const wxString& title, const wxSize& size) {
    Create(nullptr, kFrameId, title, wxDefaultPosition, size, wxDEFAULT_FRAME_STYLE, "frame");
    // The messages of this window go through this function object, which makes the window their
    // parent.
    m_messenger = [this](const wxString& message, const wxString& caption, int flags) {
        return controller().showMessageWindow(message, caption, flags, this);
    };
    buildLayout();
    Centre(wxBOTH);
    // Registered only once the layout exists, because the callbacks use the operation list and the
    // buttons without checking for null. The destructor withdraws it.
    controller().getOperationManager().addEventHandler(this);
    // Comes after buildLayout and Centre, which set a default size, sash and position that would
    // otherwise overwrite what is restored here.
    controller().restoreWindowPlacement(this, kPlacementName);
    controller().restoreSashPosition(m_splitter, kPlacementName);

    Bind(wxEVT_CLOSE_WINDOW, &QZMMain::onClose, this);
    Bind(wxEVT_IDLE, &QZMMain::onIdle, this);
    Bind(wxEVT_BUTTON, &QZMMain::onButton, this);
    Bind(wxEVT_GRID_SELECT_CELL, &QZMMain::onGridSelectCell, this);
    m_operationList->Bind(wxEVT_GRID_CELL_RIGHT_CLICK, &QZMMain::onOperationMenu, this);
    m_operationList->Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& event) {
        if (event.GetKeyCode() == WXK_DELETE || event.GetKeyCode() == WXK_NUMPAD_DELETE) {
            removeSelectedOperations();
            return;
        }
        event.Skip();
    });
    Bind(wxEVT_GRID_RANGE_SELECTED, [this](wxGridRangeSelectEvent& event) {
        event.Skip();
        // The device list shows the chosen row alone, whatever a drag, a
        // modifier click or a key selected.
        if (event.GetEventObject() == m_deviceList) {
            // Deferred so that the grid finishes its own selection change first. Correcting the
            // selection sends further range events, but showDeviceChoice changes nothing once the
            // grid matches the choice, so the chain ends.
            CallAfter([this] { showDeviceChoice(); });
            return;
        }
        CallAfter([this] { updateDeviceInfo(); });
    });
    m_deviceList->Bind(wxEVT_KEY_DOWN, &QZMMain::onDeviceListKey, this);
    m_deviceList->Bind(wxEVT_GRID_CELL_LEFT_CLICK, [this](wxGridEvent& event) {
        // A click with Shift or Ctrl chooses its row as a plain one does: the
        // grid would extend or add to the selection from its current cell.
        if (!event.ShiftDown() && !event.ControlDown()) {
            event.Skip();
            return;
        }
        // The event is not skipped here, so the grid never sees the modified click and its
        // selection is set by chooseDeviceRow alone.
        chooseDeviceRow(event.GetRow());
    });

    for (int command = 0; command < kCommands; ++command) m_skins[command].attachTo(m_buttons[command]);
    // This goes before onTranslationChanged because it installs the renderer that fitOperationRows
    // needs; without that renderer the fitting does nothing.
    onOEMLoaded();
    onTranslationChanged();
    updateButtons();
}

QZMMain::~QZMMain() {
    // The controller may already be gone when the window is destroyed, so it is looked up before
    // the handler is withdrawn.
    if (QZMController::get() != nullptr) controller().getOperationManager().removeEventHandler(this);
    // The skins are members and are destroyed before the base class deletes the child buttons, so
    // they are detached while both still exist.
    for (auto& skin : m_skins) skin.attachTo(nullptr);
}

// Takes ownership of the launcher. Null is allowed: runWizard then returns at once, and
// updateButtons reports the wizards as unavailable.
void QZMMain::setWizardLauncher(std::unique_ptr<WizardLauncher> launcher) {
    m_wizards = std::move(launcher);
    updateButtons();
}

void QZMMain::setReportLauncher(std::unique_ptr<ReportLauncher> launcher) {
    m_report = std::move(launcher);
    updateButtons();
}

// Creates the child windows, sizers and list handlers. It must run once and before anything that
// touches the panels, labels or grids. Many sizes given here are placeholders that the measures
// read at the end, or later in onOEMLoaded, replace.
void QZMMain::buildLayout() {
    auto* frameSizer = new wxBoxSizer(wxVERTICAL);
    SetSizer(frameSizer);

    m_buttonBar = new wxPanel(this, kMainButtonBarId, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE | wxTAB_TRAVERSAL,
                              "panel");
    frameSizer->Add(m_buttonBar, 0, wxEXPAND, 5);
    auto* barSizer = new wxBoxSizer(wxHORIZONTAL);
    m_buttonBar->SetSizer(barSizer);

    // Creates the panel, button and label of one command and stores them under its index; the
    // caller still has to add the panel to a sizer. Later loops run over the whole arrays without
    // null checks, so each command must pass through here: the eight in kBarOrder, then Exit,
    // Start and Cancel.
    const auto addCommand = [this](Command command, wxWindow* parent, long labelStyle, int labelFlags,
                                   int labelProportion) {
        const CommandInfo& info = kCommandInfo[command];
        m_panels[command] = new wxPanel(parent, info.panelId, wxDefaultPosition, wxDefaultSize,
                                        wxBORDER_NONE | wxTAB_TRAVERSAL | wxFULL_REPAINT_ON_RESIZE, "panel");
        auto* column = new wxBoxSizer(wxVERTICAL);
        m_panels[command]->SetSizer(column);
        m_buttons[command] = new WXUtils::TransparentButton(m_panels[command], info.buttonId, "button");
        column->Add(m_buttons[command], 0, wxALL | wxALIGN_CENTER_HORIZONTAL, 5);
        m_labels[command] = new WXUtils::TransparentText(m_panels[command], info.initialLabel, wxDefaultSize,
                                                         labelStyle, "staticText");
        column->Add(m_labels[command], labelProportion, labelFlags, 5);
    };
    for (Command command : kBarOrder) {
        addCommand(command, m_buttonBar, wxALIGN_CENTER_HORIZONTAL | wxALIGN_CENTER_VERTICAL | wxST_NO_AUTORESIZE,
                   wxEXPAND | wxLEFT | wxRIGHT, 1);
        barSizer->Add(m_panels[command], 0,
                      command == Options || command == Diagnostics ? int(wxEXPAND) : int(wxALIGN_CENTER_VERTICAL), 5);
    }
    // This spacer is the only stretching item in the bar, so it takes up the spare width and
    // pushes Exit to the right end.
    barSizer->Add(5, 5, 1, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    addCommand(Exit, m_buttonBar, wxALIGN_CENTER_HORIZONTAL | wxALIGN_CENTER_VERTICAL | wxST_NO_AUTORESIZE,
               wxEXPAND | wxLEFT | wxRIGHT, 1);
    barSizer->Add(m_panels[Exit], 0, wxALIGN_CENTER_VERTICAL, 5);

    m_splitter = new wxSplitterWindow(this, kSplitterId, wxDefaultPosition, wxSize(100, 100),
                                      wxSP_3DSASH | wxBORDER_NONE, "splitter");
    m_splitter->SetMinimumPaneSize(160);

    m_leftPane = new wxPanel(m_splitter, kLeftPaneId, wxDefaultPosition, wxDefaultSize,
                             wxBORDER_NONE | wxTAB_TRAVERSAL, "panel");
    auto* leftSizer = new wxBoxSizer(wxVERTICAL);
    m_leftPane->SetSizer(leftSizer);
    m_deviceList = new wxGrid(m_leftPane, kDeviceListId, wxDefaultPosition, wxSize(200, 150),
                              wxVSCROLL | wxHSCROLL | wxBORDER_THEME, "grid");
    m_deviceList->SetDefaultColSize(100);
    m_deviceList->SetDefaultRowSize(25);
    m_deviceList->SetColLabelSize(25);
    m_deviceList->SetRowLabelSize(50);
    // One column is enough, since a row's cell holds just the identifier; onListSize stretches it
    // to the width of the cell area. The single row is an empty placeholder that the first refill
    // deletes. configureGrid replaces the selection mode given here.
    m_deviceList->CreateGrid(1, 1, wxGrid::wxGridSelectCells);
    leftSizer->Add(m_deviceList, 1, wxEXPAND | wxALL, 5);
    m_infoPanel = new wxPanel(m_leftPane, kInfoPanelId, wxDefaultPosition, wxDefaultSize,
                              wxBORDER_NONE | wxTAB_TRAVERSAL | wxFULL_REPAINT_ON_RESIZE, "panel");
    leftSizer->Add(m_infoPanel, 0, wxEXPAND | wxALL, 5);
    auto* infoSizer = new wxBoxSizer(wxVERTICAL);
    m_infoPanel->SetSizer(infoSizer);
    for (size_t i = 0; i < m_info.size(); ++i) {
        // Gives placeholder texts LabelDeviceInfo1, LabelDeviceInfo2 and so on, which
        // updateDeviceInfo overwrites.
        m_info[i] = new WXUtils::TransparentText(m_infoPanel, wxString::Format("LabelDeviceInfo%d", int(i + 1)),
                                                 wxDefaultSize, wxST_NO_AUTORESIZE, "staticText");
        infoSizer->Add(m_info[i], 0, wxFIXED_MINSIZE | wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 5);
    }

    m_rightPane = new wxPanel(m_splitter, kRightPaneId, wxDefaultPosition, wxDefaultSize,
                              wxBORDER_NONE | wxTAB_TRAVERSAL, "panel");
    auto* rightSizer = new wxBoxSizer(wxVERTICAL);
    m_rightPane->SetSizer(rightSizer);
    m_operationList = new wxGrid(m_rightPane, kOperationListId, wxDefaultPosition, wxSize(200, 150),
                                 wxVSCROLL | wxHSCROLL | wxBORDER_THEME, "grid");
    m_operationList->SetDefaultColSize(50);
    m_operationList->SetDefaultRowSize(25);
    m_operationList->SetColLabelSize(25);
    m_operationList->SetRowLabelSize(50);
    m_operationList->CreateGrid(1, 1, wxGrid::wxGridSelectCells);
    rightSizer->Add(m_operationList, 1, wxEXPAND | wxALL, 5);
    m_bottomBar = new wxPanel(m_rightPane, kBottomBarId, wxDefaultPosition, wxDefaultSize,
                              wxBORDER_NONE | wxTAB_TRAVERSAL, "panel");
    rightSizer->Add(m_bottomBar, 0, wxEXPAND | wxALL, 5);
    auto* bottomSizer = new wxBoxSizer(wxHORIZONTAL);
    m_bottomBar->SetSizer(bottomSizer);
    bottomSizer->Add(5, 5, 1, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    for (Command command : {Start, Cancel}) {
        addCommand(command, m_bottomBar, wxALIGN_CENTER_HORIZONTAL, wxALL | wxALIGN_CENTER_HORIZONTAL, 0);
        bottomSizer->Add(m_panels[command], 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    }

    m_splitter->SplitVertically(m_leftPane, m_rightPane, 430);
    frameSizer->Add(m_splitter, 1, wxEXPAND, 5);

    m_deviceList->Bind(wxEVT_SIZE, &QZMMain::onListSize, this);
    // A line that wraps at the pane's width takes the height of its lines.
    m_infoPanel->Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        event.Skip();
        // Deferred because fitting can lay out the left pane and so resize this very panel while
        // its size event is still being handled.
        CallAfter([this] { fitInfoLines(); });
    });
    m_operationList->Bind(wxEVT_SIZE, &QZMMain::onListSize, this);
    // A scroll bar that comes or goes changes the width the rows wrap at.
    m_operationList->GetGridWindow()->Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        event.Skip();
        CallAfter([this] { fitOperationRows(); });
    });
    // A thin frame around each list, drawn on its pane.
    for (auto [pane, list] : {std::pair<wxPanel*, wxGrid*>{m_leftPane, m_deviceList}, {m_rightPane, m_operationList}}) {
        // The handler runs long after the loop has ended, so it keeps its own copies of the two
        // pointers.
        pane->Bind(wxEVT_PAINT, [pane = pane, list = list](wxPaintEvent&) {
            wxPaintDC dc(pane);
            dc.SetPen(wxPen(wxColour(0xC9, 0xD4, 0xDE)));
            dc.SetBrush(*wxTRANSPARENT_BRUSH);
            // The frame lies one pixel outside the list, within the sizer's border of 5. A list at
            // (5, 5) sized 200 by 150 gets a rectangle at (4, 4) sized 202 by 152.
            dc.DrawRectangle(list->GetRect().Inflate(1));
        });
    }

    const wxSize minimum(measure("UI/Config/MainWindow/MinWindowWidth"),
                         measure("UI/Config/MainWindow/MinWindowHeight"));
    SetMinSize(minimum);
    // Replaces the size passed to the constructor; a placement restored afterwards can still
    // change it.
    SetSize(minimum);
    // With a minimum of zero, dragging the sash to the edge would remove a pane, so a measure of 0
    // becomes 1.
    m_splitter->SetMinimumPaneSize(std::max(1, measure("UI/Config/MainWindow/MinSplitterPaneSize")));
    m_splitter->SetSashPosition(measure("UI/Config/MainWindow/DefaultSplitterPosition"), true);

    WXUtils::applyWindowIcon(controller().getOEMRoot(), "UI/Graphics/WindowMain/Icon", *this);
}

// Applies the loaded skin: button graphics, sizes, styles and row measures, with a fresh renderer
// for each grid. It can run again after a skin change, because the operation rows are dropped and
// rebuilt from the manager in the manager's order.
void QZMMain::onOEMLoaded() {
    const Group& oem = controller().getOEMRoot();
    for (int command = 0; command < kCommands; ++command)
        WXUtils::readPushButtonGraphics(oem.getGroup(kCommandInfo[command].skin), m_skins[command]);
    const wxSize area(measure("UI/Config/ButtonBar/ButtonLabelWidth"), measure("UI/Config/ButtonBar/ButtonAreaHeight"));
    for (int command = 0; command < kCommands; ++command) {
        // Start and Cancel sit in the bottom bar and keep the size their own content needs; the
        // fixed area is for the top bar.
        if (command == Start || command == Cancel) continue;
        m_panels[command]->SetMinSize(area);
        m_panels[command]->SetSize(area);
    }
    applyStyles();

    QZMRows::DeviceRowMeasures device;
    device.itemHeight = measure("UI/Config/DeviceList/ItemHeight");
    device.iconWidth = measure("UI/Config/DeviceList/IconWidth");
    device.lineCount = measure("UI/Config/DeviceList/LineCount");
    device.verticalTextBorder = measure("UI/Config/DeviceList/VerticalTextBorder");
    device.horizontalTextBorder = measure("UI/Config/DeviceList/HorizontalTextBorder");
    configureGrid(*m_deviceList, device.itemHeight, new GridCellRendererDevice(device, "WindowMain."));

    QZMRows::OperationRowMeasures operation;
    operation.itemHeight = measure("UI/Config/OperationList/ItemHeight");
    operation.iconWidth = measure("UI/Config/OperationList/IconWidth");
    operation.verticalSpace = measure("UI/Config/OperationList/VerticalSpace");
    operation.horizontalSpace = measure("UI/Config/OperationList/HorizontalSpace");
    configureGrid(*m_operationList, operation.itemHeight, new GridCellRendererOperation(operation, "WindowMain."));

    // Clears the rows first, including the placeholder from CreateGrid, since onOperationAdded
    // only appends and would otherwise list each operation twice.
    if (m_operationList->GetNumberRows() > 0) m_operationList->DeleteRows(0, m_operationList->GetNumberRows());
    OperationManager& manager = controller().getOperationManager();
    for (int32_t i = 0; i < manager.getOperationCount(); ++i) onOperationAdded(manager.getOperation(i)->getId());
    Layout();
    fitOperationRows();
}

// Puts the current language's texts into the title, labels and tooltips. The bars and the frame
// are laid out only after the labels are set, because the new texts may need other widths, and the
// operation rows are fitted again before they are repainted.
void QZMMain::onTranslationChanged() {
    updateTitle();
    applyStyles();
    for (int command = 0; command < kCommands; ++command) {
        m_labels[command]->SetLabel(translate(kCommandInfo[command].labelKey));
        m_buttons[command]->SetToolTip(translate(kCommandInfo[command].labelKey));
    }
    m_buttonBar->Fit();
    m_bottomBar->Layout();
    Layout();
    m_deviceList->Refresh(true);
    fitOperationRows();
    m_operationList->Refresh(true);
    updateDeviceInfo();
}

void QZMMain::applyStyles() {
    QZMController& c = controller();
    for (wxWindow* window : {static_cast<wxWindow*>(m_bottomBar), static_cast<wxWindow*>(m_leftPane),
                             static_cast<wxWindow*>(m_rightPane), static_cast<wxWindow*>(m_panels[Start]),
                             static_cast<wxWindow*>(m_panels[Cancel]), static_cast<wxWindow*>(m_infoPanel)})
        c.applyStyle(window, "Main");
    c.applyStyle(m_buttonBar, "TopButtons");
    for (int command = 0; command < kCommands; ++command) {
        // Start and Cancel already received the Main style of the bottom bar they lie on; the
        // other commands take the style of the top bar.
        if (command != Start && command != Cancel) c.applyStyle(m_panels[command], "TopButtons");
    }
    c.applyStyle(m_splitter, "Splitter");
    for (auto* label : m_labels) c.applyStyle(label, "ButtonLabel");
    for (auto* line : m_info) c.applyStyle(line, "DeviceInfoLabel");
    // The grids' own background where no row is drawn.
    m_deviceList->SetDefaultCellBackgroundColour(c.getBackgroundColor("DeviceList"));
    m_deviceList->GetGridWindow()->SetBackgroundColour(c.getBackgroundColor("DeviceList"));
    m_operationList->SetDefaultCellBackgroundColour(c.getBackgroundColor("OperationList"));
    m_operationList->GetGridWindow()->SetBackgroundColour(c.getBackgroundColor("OperationList"));
}

void QZMMain::updateTitle() {
    SetTitle(translate("WindowMain.Title"));
}

// Fills the lines below the device list for the chosen device, then fits them and updates the
// buttons. With no device, or one that is neither physical nor logical, the base key stays empty
// and the lines are cleared.
void QZMMain::updateDeviceInfo() {
    QZMDeviceWrapper* device = controller().findDevice(getSelectedDeviceId());
    Translation::Variables variables;
    std::string base;
    if (device != nullptr) {
        device->exportProperties(variables);
        if (device->getDeviceClass() == Devices::dcPhysical) base = "WindowMain.PhysicalDeviceInfoLine";
        if (device->getDeviceClass() == Devices::dcLogical) base = "WindowMain.LogicalDeviceInfoLine";
    }
    for (size_t i = 0; i < m_info.size(); ++i) {
        wxString text;
        if (!base.empty()) {
            // Lines are numbered from 1 in the keys: for a disk, i = 1 asks for
            // WindowMain.PhysicalDeviceInfoLine2.
            text = translate(base + std::to_string(i + 1), variables);
        }
        m_info[i]->SetLabel(text);
    }
    fitInfoLines();
    updateButtons();
}

void QZMMain::fitInfoLines() {
    // The lines' left and right borders take 10 pixels.
    const int width = m_infoPanel->GetClientSize().GetWidth() - 10;
    // A client width of 25, for example, leaves 15 and the lines are not touched; the panel's next
    // size event brings another try.
    if (width < 20) return;  // not laid out yet
    bool changed = false;
    for (WXUtils::TransparentText* line : m_info) {
        // Taken before measureText, which can change the minimum size, so that the comparison
        // below is with the size of the previous fitting.
        const wxSize before = line->GetMinSize();
        line->measureText(width);
        // An empty line keeps one line's room, so the list above stays put
        // while the selection changes.
        wxClientDC dc(line);
        dc.SetFont(line->GetFont());
        const wxSize fitted(width, std::max(line->GetMinSize().GetHeight(), dc.GetCharHeight() + 1));
        line->SetMinSize(fitted);
        changed = changed || fitted != before;
    }
    // Laying out only on a change ends the cycle in which a layout resizes the panel and the size
    // event calls this method again.
    if (changed) m_leftPane->Layout();
}

// Collects the current situation, lets QZMMainButtons decide, and applies the resulting states. It
// keeps no state of its own, so it may be called at any time after buildLayout, even when nothing
// has changed.
void QZMMain::updateButtons() {
    OperationManager& manager = controller().getOperationManager();
    QZMMainButtons::Situation situation;
    situation.deviceSelected = !getSelectedDeviceId().empty();
    situation.running = manager.hasWorker();
    situation.pending = manager.hasPendingOperations();
    situation.wizardsAvailable = m_wizards != nullptr;
    situation.reportAvailable = m_report != nullptr;
    const QZMMainButtons::States states = QZMMainButtons::buttonStates(situation);
    // The values must stand in the order of QZMMain::Command, the same order as kCommandInfo,
    // because the loop below uses the command as index.
    const bool enabled[kCommands] = {states.options, states.diagnostics, states.benchmark, states.repair,
                                     states.report,  states.help,        states.about,     states.rescan,
                                     states.exit,    states.start,       states.cancel};
    for (int command = 0; command < kCommands; ++command) {
        // onIdle comes here again and again, so a button is touched only when its state really
        // differs.
        if (m_buttons[command]->IsEnabled() != enabled[command]) m_buttons[command]->Enable(enabled[command]);
    }
}

// Answers from m_choice and not from the grid, whose selection may still be waiting for
// showDeviceChoice to correct it. An empty string means that no device is chosen.
std::string QZMMain::getSelectedDeviceId() const {
    return m_choice.chosen();
}

void QZMMain::refreshDevices() {
    // Refused while a run uses the wrappers: the request waits for its end.
    if (controller().getOperationManager().hasWorker()) return;
    // A stopped file-system maker may still be handing a slow card what the
    // system cached for it; until it has ended, every open of that card's
    // nodes waits for it. The request waits with the window answering.
    if (ProcessRunner::getChildrenEnding() != 0) return;
    // Cleared only past the two refusals above, so a refused request stays set and onIdle tries
    // again.
    m_rescanRequested = false;
    wxBusyCursor busy;
    m_deviceList->Freeze();
    // When this returns false the rows and the choice stay as they are. Thaw stands outside the
    // block because Freeze has to be undone either way.
    if (controller().refreshDeviceList()) {
        // The grid moves its current cell while the rows are replaced: that
        // is no choice of the user's.
        m_relisting = true;
        m_deviceList->ClearSelection();
        if (m_deviceList->GetNumberRows() > 0) m_deviceList->DeleteRows(0, m_deviceList->GetNumberRows());
        const int count = controller().getDeviceCount();
        if (count > 0) m_deviceList->AppendRows(count);
        std::string listed;
        std::vector<std::string> identifiers;
        for (int i = 0; i < count; ++i) {
            QZMDeviceWrapper* device = controller().getDevice(i);
            // Row i, device i and identifiers[i] must belong together, since m_choice answers with
            // a row number taken from this order.
            identifiers.push_back(device->getIdentifier());
            m_deviceList->SetCellValue(i, 0, wxString::FromUTF8(device->getIdentifier()));
            // Builds one log line for the whole list, such as "disk /dev/sdb, volume /dev/sdb1".
            listed += std::string(i == 0 ? "" : ", ") +
                      (device->getDeviceClass() == Devices::dcLogical ? "volume " : "disk ") + device->getDevicePath();
        }
        KX_LOG(Log::llInfo) << "Devices listed: " << listed;
        // The chosen card's row, wherever it went, holds the current cell too:
        // keys move on from there.
        const int row = m_choice.relist(std::move(identifiers));
        if (row >= 0) m_deviceList->SetGridCursor(row, 0);
        // Lowered only after SetGridCursor, whose select event would otherwise reach m_choice
        // through onGridSelectCell.
        m_relisting = false;
        showDeviceChoice();
        if (row >= 0) m_deviceList->MakeCellVisible(row, 0);
    }
    m_deviceList->Thaw();
    m_deviceList->ForceRefresh();
    // A row tells whether its card is still listed.
    fitOperationRows();
    m_operationList->ForceRefresh();
}

void QZMMain::selectDevice(const std::string& id) {
    int row = -1;
    // An empty id must not be searched for, as it would match the empty placeholder row. An empty
    // or unlisted id is passed on as row -1 and not ignored.
    for (int i = 0; !id.empty() && i < m_deviceList->GetNumberRows(); ++i) {
        if (m_deviceList->GetCellValue(i, 0).utf8_string() == id) {
            row = i;
            break;
        }
    }
    selectDeviceRow(row);
}

// Chooses a row from code and scrolls to it. A click goes to chooseDeviceRow instead, since its
// row is in view already.
void QZMMain::selectDeviceRow(int row) {
    chooseDeviceRow(row);
    if (m_choice.chosenRow() >= 0) m_deviceList->MakeCellVisible(m_choice.chosenRow(), 0);
}

void QZMMain::chooseDeviceRow(int row) {
    m_choice.choose(row);
    // Read back from m_choice, which decides what is chosen; the cursor and the selection follow
    // its answer and not the requested row.
    const int chosen = m_choice.chosenRow();
    // SetGridCursor sends a select event that leads to m_choice again, so it is called only when
    // the cursor is on another row.
    if (chosen >= 0 && m_deviceList->GetGridCursorRow() != chosen) m_deviceList->SetGridCursor(chosen, 0);
    showDeviceChoice();
}

// Makes the grid's selection equal to the choice and refreshes the info lines. With row 2 chosen
// and rows 1 to 3 selected by a drag, SelectRow(2) leaves row 2 alone; with nothing chosen the
// selection is cleared. A selection that already matches is left untouched, which keeps the range
// events from going round.
void QZMMain::showDeviceChoice() {
    const int row = m_choice.chosenRow();
    const wxArrayInt rows = m_deviceList->GetSelectedRows();
    if (row < 0 && !rows.empty()) m_deviceList->ClearSelection();
    if (row >= 0 && (rows.size() != 1 || rows[0] != row)) m_deviceList->SelectRow(row);
    updateDeviceInfo();
}

void QZMMain::onDeviceListKey(wxKeyEvent& event) {
    // One card is chosen at a time, the one at the current cell: no key
    // extends the selection (after a rescan the grid's own anchor may lie on
    // another card's row, or the list may have no current cell at all).
    const int key = event.GetKeyCode();
    if (key == WXK_SPACE || key == WXK_NUMPAD_SPACE) {
        if (m_deviceList->GetGridCursorRow() >= 0) chooseDeviceRow(m_deviceList->GetGridCursorRow());
        // Left unskipped, so the grid does not act on the space key itself.
        return;
    }
    if (event.ShiftDown()) {
        // The same move without Shift; the grid takes it from here.
        wxKeyEvent plain(event);
        plain.m_shiftDown = false;
        // The copy comes back into this method, now without Shift, and reaches the Skip at the
        // end, so Shift+Down acts as Down. The original event stops here.
        m_deviceList->GetEventHandler()->ProcessEvent(plain);
        return;
    }
    event.Skip();
}

void QZMMain::onOperationAdded(const std::string& id) {
    // An id the manager does not know gets no row, because there would be no operation behind it.
    if (controller().getOperationManager().findOperation(id) == nullptr) return;
    m_operationList->AppendRows(1);
    const int row = m_operationList->GetNumberRows() - 1;
    // The id must be in the cell before the fitting, which finds the row by this text. Scrolling
    // comes last, when the row has its final height.
    m_operationList->SetCellValue(row, 0, wxString::FromUTF8(id));
    fitOperationRows(id);
    m_operationList->MakeCellVisible(row, 0);
    updateButtons();
}

void QZMMain::onOperationRemoved(const std::string& id) {
    for (int row = 0; row < m_operationList->GetNumberRows(); ++row) {
        if (m_operationList->GetCellValue(row, 0).utf8_string() == id) {
            // Deleting shifts the rows below up by one, so the loop must not go on with its old
            // index; one id has one row, and the method returns.
            m_operationList->DeleteRows(row, 1);
            updateButtons();
            return;
        }
    }
}

// Progress can change the text of a row and with it the height, so that row is fitted before the
// repaint. False leaves the background unerased.
void QZMMain::onOperationProgress(const std::string& id) {
    fitOperationRows(id);
    m_operationList->GetGridWindow()->Refresh(false);
}

bool QZMMain::onOperationStarted(const std::string& id) {
    // Fitted before the scrolling below, so that the row is brought into view at its new height.
    fitOperationRows(id);
    // The list follows the running row.
    for (int row = 0; row < m_operationList->GetNumberRows(); ++row) {
        if (m_operationList->GetCellValue(row, 0).utf8_string() == id) m_operationList->MakeCellVisible(row, 0);
    }
    m_operationList->GetGridWindow()->Refresh(false);
    updateButtons();
    return true;
}

bool QZMMain::onOperationCompleted(const std::string& id) {
    // Fits all rows, unlike start and progress, which fit only the row they name.
    fitOperationRows();
    m_operationList->GetGridWindow()->Refresh(false);
    Operation* operation = controller().getOperationManager().findOperation(id);
    // An operation the manager no longer finds is answered with false; the rows have been fitted
    // and repainted by then.
    if (operation == nullptr) return false;
    updateButtons();
    // The worker leaves what depended on a failed operation Not run.
    return true;
}

void QZMMain::onOperationMenu(wxGridEvent& event) {
    if (controller().getOperationManager().hasWorker()) return;
    // A click outside the selection selects that row alone, while one inside keeps the whole
    // selection. With rows 1 to 3 selected, a right click on row 2 offers to remove all three, and
    // one on row 5 only row 5.
    if (!m_operationList->IsInSelection(event.GetRow(), 0)) m_operationList->SelectRow(event.GetRow());
    wxMenu menu;
    menu.Append(kRemoveOperationId, translate("WindowMain.RemoveOperation"));
    menu.Bind(wxEVT_MENU, [this](wxCommandEvent&) { removeSelectedOperations(); }, kRemoveOperationId);
    // PopupMenu returns only when the menu has closed, so a menu on the stack lives long enough.
    m_operationList->PopupMenu(&menu, event.GetPosition());
}

void QZMMain::removeSelectedOperations() {
    OperationManager& manager = controller().getOperationManager();
    // Asked here as well, because the Delete key arrives without passing through onOperationMenu.
    if (manager.hasWorker()) return;
    std::vector<std::string> ids;
    // The ids are collected before the first removal, since onOperationRemoved deletes rows and
    // shifts the numbers. With rows 1 and 2 selected, deleting row 1 turns the old row 2 into row
    // 1.
    for (int row : m_operationList->GetSelectedRows()) ids.push_back(m_operationList->GetCellValue(row, 0).utf8_string());
    for (const std::string& id : ids) manager.removeOperation(id);
    m_operationList->ForceRefresh();
    updateButtons();
}

void QZMMain::onAllOperationsCompleted() {
    // Finishes the close that onClose put off. It returns before the fitting and the rescan, which
    // would be of no use to a window about to go.
    if (m_closeOnceStopped) {
        if (m_tellOnceStopped) tellOwnFilesNotKept();
        Destroy();
        return;
    }
    fitOperationRows();
    m_operationList->GetGridWindow()->Refresh(false);
    // Writing changed what the cards hold: volumes, labels, mounts.
    onDevicesChanged();
    updateButtons();
}

void QZMMain::onClose(wxCloseEvent& event) {
    // Closing already: the window goes once the run has stopped.
    if (m_closeOnceStopped) return;
    // Saved before the question below, so the placement is kept even when the user decides to
    // stay, and while the window is still shown.
    controller().saveWindowPlacement(this, kPlacementName);
    controller().saveSashPosition(m_splitter, kPlacementName);
    OperationManager& manager = controller().getOperationManager();
    if (manager.hasWorker()) {
        // A close that cannot be vetoed skips the question and goes straight on to cancelling the
        // run.
        if (event.CanVeto() &&
            m_messenger(translate("WindowMain.CloseWhileRunningMessage"), translate("WindowMain.CloseWhileRunningTitle"),
                        UIWindows::kMessageYes | UIWindows::kMessageNo | UIWindows::kMessageFocusNo) !=
                UIWindows::kMessageYes) {
            event.Veto();
            return;
        }
        // The run stops once the read under way returns (a failing card's
        // may wait seconds): the window goes now and is destroyed when the
        // tick has collected the worker (onAllOperationsCompleted), telling
        // then what an Exit tells, unless the session is ending.
        m_closeOnceStopped = true;
        // Remembered here because the event is gone by the time onAllOperationsCompleted decides
        // whether to show the messages.
        m_tellOnceStopped = event.CanVeto();
        manager.requestCancel();
        Hide();
        return;
    }
    // Unless the session is ending (logged then).
    if (event.CanVeto()) tellOwnFilesNotKept();
    // Passes the event to the default handler, which destroys the window; without this the window
    // would stay open.
    event.Skip();
}

// Shows up to two messages, each on its own condition. It runs either directly from onClose or,
// after a run, from onAllOperationsCompleted.
void QZMMain::tellOwnFilesNotKept() {
    // The settings stay in memory when their file lies on a card of this
    // run: told once.
    if (controller().areSettingsOnCardOfRun()) {
        Translation::Variables variables;
        Translation::setVariable("File", variables, controller().getConfigurationLocation());
        m_messenger(translate("WindowMain.SettingsNotSavedMessage", variables),
                    translate("WindowMain.SettingsNotSavedTitle"), UIWindows::kMessageOk);
    }
    // A debug log still held is never written: what it kept goes with the run.
    if (controller().isDebugLogHeld()) {
        Translation::Variables variables;
        Translation::setVariable("File", variables, controller().getDebugLogFile());
        m_messenger(translate("WindowMain.DebugLogNotWrittenMessage", variables),
                    translate("WindowMain.DebugLogNotWrittenTitle"), UIWindows::kMessageOk);
    }
}

void QZMMain::onIdle(wxIdleEvent& event) {
    event.Skip();
    // This is where a rescan refused by refreshDevices is tried again, until it gets past both
    // refusals.
    if (m_rescanRequested) refreshDevices();
    updateButtons();
}

void QZMMain::onButton(wxCommandEvent& event) {
    OperationManager& manager = controller().getOperationManager();
    // The numbers are the button ids from kCommandInfo: 10007, for example, is the button of the
    // Benchmark command.
    switch (event.GetId()) {
    case 10003: onOptions(); break;
    case 10005: runWizard(WizardKind::Diagnostics); break;
    case 10007: runWizard(WizardKind::Benchmark); break;
    case 10009: runWizard(WizardKind::Repair); break;
    case 10011:
        if (m_report) m_report->runReport(this);
        endHighlight(Report);
        updateButtons();
        break;
    case 10013: onDevicesChanged(); break;
    case 10015:
        onHelp();
        endHighlight(Help);
        break;
    case 10036: {
        {
            // The inner block destroys the dialog before endHighlight checks where the pointer is.
            WindowAbout about(this, "WindowAbout", wxSize(450, 420));
            about.ShowModal();
        }
        endHighlight(About);
        break;
    }
    // An unforced close can be vetoed, so onClose may ask about a running operation and keep the
    // window.
    case 10019: Close(false); break;
    case 10028:
        // Checked again at the click, because the button's state is only as fresh as the last
        // updateButtons.
        if (!manager.hasWorker() && manager.hasPendingOperations()) manager.start();
        updateButtons();
        break;
    case 10030:
        // Only asks for the stop: the worker may go on for a while, and the end is reported
        // through onAllOperationsCompleted.
        manager.requestCancel();
        updateButtons();
        break;
    default: event.Skip(); break;
    }
}

// Runs the chosen kind of wizard on the selected device. Without a launcher, during a run, or when
// the chosen id no longer leads to a device, it returns without a message.
void QZMMain::runWizard(WizardKind kind) {
    if (!m_wizards || controller().getOperationManager().hasWorker()) return;
    QZMDeviceWrapper* device = controller().findDevice(getSelectedDeviceId());
    if (device == nullptr) return;
    const char* name = kind == WizardKind::Diagnostics ? "Diagnostics" : kind == WizardKind::Benchmark ? "Benchmark" : "Repair";
    KX_LOG(Log::llInfo) << name << " wizard for " << device->getDevicePath();
    // Noted before the wizard starts, so that the user is told only when the log came to be held
    // during this wizard, and not again after each later one.
    const bool logHeld = controller().isDebugLogHeld();
    m_wizards->runWizard(kind, *device, this);
    if (!logHeld) tellDebugLogHeld();
    endHighlight(kind == WizardKind::Diagnostics ? Diagnostics : kind == WizardKind::Benchmark ? Benchmark : Repair);
    updateButtons();
}

void QZMMain::tellDebugLogHeld() {
    if (!controller().isDebugLogHeld()) return;
    Translation::Variables variables;
    Translation::setVariable("File", variables, controller().getDebugLogFile());
    m_messenger(translate("WindowMain.DebugLogHeldMessage", variables), translate("WindowMain.DebugLogHeldTitle"),
                UIWindows::kMessageOk);
}

void QZMMain::onOptions() {
    if (controller().getOperationManager().hasWorker()) return;
    {
        QZMOptions options(this, "QZMOptions", wxSize(400, 300));
        // The result matters only for this message. What follows the block runs however the dialog
        // was closed.
        if (options.ShowModal() == QZMOptions::kResultOK) tellDebugLogHeld();
    }
    // The dialog may have changed texts, skin and sizes: every row is drawn anew.
    fitOperationRows();
    m_operationList->ForceRefresh();
    m_deviceList->ForceRefresh();
    endHighlight(Options);
    onDevicesChanged();
    updateButtons();
}

void QZMMain::endHighlight(Command command) {
    // The pointer's leaving went to the dialog: tell the button unless the
    // pointer is back over it.
    WXUtils::TransparentButton* button = m_buttons[command];
    // The mouse position comes in screen coordinates, while both tests below and the leave event
    // need the button's own.
    const wxPoint pointer = button->ScreenToClient(wxGetMousePosition());
    if (button->hitTest(pointer) && button->GetClientRect().Contains(pointer)) return;
    wxMouseEvent leave(wxEVT_LEAVE_WINDOW);
    leave.SetEventObject(button);
    leave.SetId(button->GetId());
    leave.SetPosition(pointer);
    // Handled at once, before the repaint requested below.
    button->GetEventHandler()->ProcessEvent(leave);
    button->Refresh();
}

void QZMMain::onHelp() {
    std::string url = translate("WindowMain.HelpURL").utf8_string();
    const std::string folder = controller().getApplicationResourcePath();
    // An address with a scheme opens as it is; anything else names a file
    // below the program's resource folder.
    const bool address = url.find(':') != std::string::npos && url.find(':') > 1;
    // Adds a slash only where one is missing: "help/index.html" with folder "/opt/app" or
    // "/opt/app/" gives "/opt/app/help/index.html". An empty text and a path starting with a slash
    // stay as they are.
    if (!address && !url.empty() && url[0] != '/') url = folder + (folder.empty() || folder.back() == '/' ? "" : "/") + url;
    KX_LOG(Log::llWarning) << "Attempting to open " << url << " from " << folder;
    // The opener's answer may take seconds: the window goes on meanwhile and
    // onTimer tells a failure whenever it comes.
    if (!m_help.open(url, folder)) tellHelpNotOpened(url);
}

void QZMMain::onTimer() {
    // Failures that come after open has returned are collected here; one known at once is told by
    // onHelp. The address is captured by copy, as the deferred call outlives the loop.
    for (const std::string& address : m_help.takeFailures()) {
        // Not inside the tick: the message's own loop runs the ticks on.
        CallAfter([this, address] { tellHelpNotOpened(address); });
    }
}

void QZMMain::tellHelpNotOpened(const std::string& address) {
    KX_LOG(Log::llWarning) << "No browser opened " << address;
    Translation::Variables variables;
    Translation::setVariable("HelpAddress", variables, address);
    m_messenger(translate("WindowMain.HelpNotOpenedMessage", variables), translate("WindowMain.HelpNotOpenedTitle"),
                UIWindows::kMessageOk);
}

void QZMMain::onGridSelectCell(wxGridEvent& event) {
    event.Skip();
    // Events of both grids climb to the frame, so the sender has to be checked: a move in the
    // operation list must not change the chosen device.
    if (event.GetEventObject() != m_deviceList) {
        CallAfter([this] { updateDeviceInfo(); });
        return;
    }
    if (m_relisting) return;
    // The user moved onto a row (a click or a key): its card is chosen; the
    // grid's own selection is set right once it has handled the move.
    m_choice.choose(event.GetRow());
    CallAfter([this] { showDeviceChoice(); });
}

void QZMMain::onListSize(wxSizeEvent& event) {
    event.Skip();
    auto* grid = dynamic_cast<wxGrid*>(event.GetEventObject());
    if (grid == nullptr) return;
    // After the grid has laid out its own windows: the cell area's width.
    CallAfter([this, grid] {
        if (grid->GetNumberCols() < 1) return;
        // The single column fills the cell area exactly, so rows reach the edge without sideways
        // scrolling. The width never goes below 1.
        grid->SetColSize(0, std::max(1, grid->GetGridWindow()->GetClientSize().GetWidth()));
        if (grid == m_operationList) fitOperationRows();
        // The thin frame is painted on the parent pane around the list's rectangle, so the pane
        // must be repainted when the list changes size.
        grid->GetParent()->Refresh();
    });
}

// Sets row heights to what the renderer needs at the current column width; an empty id means all
// rows, otherwise only the row with that id. The renderer is fetched through the string type,
// where SetDefaultRenderer registers it. If it is not a GridCellRendererOperation, nothing is
// fitted.
void QZMMain::fitOperationRows(const std::string& id) {
    if (m_operationList == nullptr || m_operationList->GetNumberCols() < 1) return;
    wxGridCellRenderer* installed = m_operationList->GetDefaultRendererForType(wxGRID_VALUE_STRING);  // a reference of ours
    auto* renderer = dynamic_cast<GridCellRendererOperation*>(installed);
    // Narrower makes rows taller, never shorter: a scroll bar that appears
    // meanwhile is followed by one more fitting at the new width.
    for (int pass = 0; renderer != nullptr && pass < 2; ++pass) {
        const int width = std::max(1, m_operationList->GetGridWindow()->GetClientSize().GetWidth());
        // The width is set before the heights are asked for, because the text wraps at it.
        if (m_operationList->GetColSize(0) != width) m_operationList->SetColSize(0, width);
        bool changed = false;
        for (int row = 0; row < m_operationList->GetNumberRows(); ++row) {
            if (!id.empty() && m_operationList->GetCellValue(row, 0).utf8_string() != id) continue;
            const int height = renderer->rowHeight(*m_operationList, row);
            // Rows that already fit are left alone, so frequent progress calls cause no needless
            // resizing and can end the loop after one pass.
            if (m_operationList->GetRowSize(row) == height) continue;
            m_operationList->SetRowSize(row, height);
            changed = true;
        }
        // At width 400, taller rows may bring in a scroll bar of 15 pixels; the area is then 385
        // wide and the second pass fits at that width. If it is still 400, one pass is enough.
        if (!changed || m_operationList->GetGridWindow()->GetClientSize().GetWidth() == width) break;
    }
    // Gives back the reference taken above. An early return added between the two would leak the
    // renderer.
    if (installed != nullptr) installed->DecRef();
}
