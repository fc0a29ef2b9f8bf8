#pragma once
// The modal report dialog: the operations of the operation manager in a list
// with a check box each, the live HTML view of those that are on (rebuilt at
// most once a second, after a selection change or a notification of the
// operation manager), Save, Print and Close as skinned buttons. The rows are
// made once, at creation (the dialog is modal: the main window adds no
// operation meanwhile); their statuses are read afresh at every drawing and
// rebuild. The report is ReportBuilder's; the row state ReportSelection's;
// this file holds the layout and the event wiring. The modal run ends with 4.
// A definition value it reads without a test that is missing throws
// OEM::OEMError from the constructor. UI thread only.
#include <array>
#include <functional>
#include <string>
#include <vector>

#include <wx/dialog.h>
#include <wx/html/htmlwin.h>

#include "diagnosticsapp/GridCellRendererReportSelection.h"
#include "diagnosticsapp/Launchers.h"
#include "diagnosticsapp/ReportBuilder.h"
#include "diagnosticsapp/ReportRefresh.h"
#include "diagnosticsops/OperationManager.h"
#include "widgets/WXPushButtonController.h"

class wxGrid;
class wxGridEvent;
class wxPanel;
class PrintTarget;
class wxPrintDialogData;
class wxPrintout;
namespace WXUtils {
class TransparentButton;
class TransparentText;
}  // namespace WXUtils

// The HTML view: an image given by a bare file name, or by "file:" and a bare
// file name, is read from the image folder (the program's data folder, or
// ReportBuilder::kMemoryFolder); any other URL opens as it is.
class ReportHTMLWindow : public wxHtmlWindow {
public:
    ReportHTMLWindow(wxWindow* parent, int id, std::string imageFolder);
    wxHtmlOpeningStatus OnHTMLOpeningURL(wxHtmlURLType type, const wxString& url, wxString* redirect) const override;
    // The hook's answer without the toolkit: true with `redirect` set, or false (open unchanged).
    bool redirectImageURL(wxHtmlURLType type, const std::string& url, std::string& redirect) const;

private:
    std::string m_imageFolder;
};

class QZMReport : public wxDialog, public OperationManagerEventHandler {
public:
    static constexpr int kResultClose = 4;
    enum Button { SelectAll, SelectNone, Toggle, Save, Print, Close, kButtons };

    // Asks the user; answers with the message window's flag of the button.
    using Messenger = std::function<int(const wxString& message, const wxString& caption, int flags)>;
    // The path chosen in the save dialog, empty when cancelled.
    using FileChooser = std::function<wxString(const wxString& title, const wxString& folder,
                                               const wxString& name, const wxString& filter)>;
    // Prints through the print dialog; false when nothing was printed.
    using Printer = std::function<bool(wxPrintout& printout, wxPrintDialogData& data)>;

    QZMReport(wxWindow* parent, const wxString& title, const wxSize& size);
    ~QZMReport() override;

    // OperationManagerEventHandler: the view follows the running operations.
    void onOperationAdded(const std::string&) override {}
    void onOperationRemoved(const std::string&) override {}
    void onOperationProgress(const std::string&) override { m_refresh.request(); }
    bool onOperationCompleted(const std::string&) override;
    bool onOperationStarted(const std::string&) override;
    void onAllOperationsCompleted() override { m_refresh.request(); }

    // The rows' states, in order.
    std::vector<bool> getSelection() const;
    void onSelectAll();
    void onSelectNone();
    void onToggleSelection();
    // A click at `x` in `row`: on the check box it turns the row over.
    void onCheckClick(int row, int x);
    bool isRefreshPending() const { return m_refresh.isPending(); }
    // Rebuilds the view now.
    void rebuildView();
    // The report as the view and the printout show it; images go to the data
    // folder, or stay in memory while it lies on a card of this run.
    std::string buildHTML();
    // The save dialog, the overwrite question, then saveTo. A file on a card
    // of this run is not written, and the user is told; one where it cannot be
    // told whether it lies on one is asked about first (No by default).
    void save();
    // Writes the report and its images to `path`, replacing a file there only
    // with `replace`; a failure is told in a message window and gives false.
    bool saveTo(const std::string& path, bool replace);
    // The print dialog, every page offered; printing to a file proposes the
    // file of PrintFile::proposed and remembers the one printed to. With
    // nothing ticked nothing is printed, and the user is told why. The file
    // chosen is judged as a saved report's before anything is written there:
    // on a card of this run it is not printed (told); where that cannot be
    // told (or it is no file of this computer) the user is asked, No by
    // default, once the dialog has closed. The dialog does not open while a
    // folder the toolkit writes in when printing lies on a card of this run
    // (told; asked where that cannot be told). A job that fails is told in
    // the program's words and leaves the file chosen as it was (PrintTarget).
    void print();

    void setMessenger(Messenger messenger) { m_messenger = std::move(messenger); }
    void setFileChooser(FileChooser chooser) { m_chooser = std::move(chooser); }
    void setPrinter(Printer printer) { m_printer = std::move(printer); }

    wxGrid* getGrid() const { return m_grid; }
    ReportHTMLWindow* getView() const { return m_view; }
    WXUtils::TransparentButton* getButton(Button button) const { return m_buttons[button]; }
    const WXUtils::WXPushButtonController& getSkin(Button button) const { return m_skins[button]; }
    // The rows' measures and the width of the check box, as the definition gives them.
    const ReportSelectionMeasures& getMeasures() const { return m_measures; }
    const std::string& getImageFolder() const { return m_imageFolder; }
    int getCheckBoxWidth() const { return m_checkBoxWidth; }

private:
    void createControls();
    void applySkin();
    void onIdle(wxIdleEvent& event);
    void onCellLeftClick(wxGridEvent& event);
    void onGridSize(wxSizeEvent& event);
    void setAll(const std::function<bool(bool on)>& state);
    // Whether the report may be printed to the file of `uri`: one on a card
    // of the run is not (its path left in `refused`), one whose place cannot
    // be told only when the user agrees.
    bool mayPrintTo(const std::string& uri, std::string& refused);
    // Whether the toolkit's own folders for printing (its temporary folder,
    // where a job is spooled, and those its file chooser keeps its settings
    // in) may be written: not on a card of the run, asked where not told.
    bool mayUsePrintFolders();
    // Tells a print job that failed, and what became of the file it was to
    // write (none for a printer).
    void tellPrintFailed(const PrintTarget& target);

    ReportBuilder m_builder;
    std::string m_imageFolder;
    ReportRefresh m_refresh;
    ReportSelectionMeasures m_measures;
    int m_checkBoxWidth = 0;
    wxPanel* m_main = nullptr;
    WXUtils::TransparentText* m_listHeader = nullptr;
    WXUtils::TransparentText* m_viewHeader = nullptr;
    wxGrid* m_grid = nullptr;
    ReportHTMLWindow* m_view = nullptr;
    std::array<wxPanel*, kButtons> m_panels{};
    std::array<WXUtils::TransparentButton*, kButtons> m_buttons{};
    std::array<WXUtils::TransparentText*, kButtons> m_labels{};
    std::array<WXUtils::WXPushButtonController, kButtons> m_skins;
    Messenger m_messenger;
    FileChooser m_chooser;
    Printer m_printer;
};

// What the main window's Report button opens.
class QZMReportLauncher : public ReportLauncher {
public:
    void runReport(wxWindow* parent) override;
};
