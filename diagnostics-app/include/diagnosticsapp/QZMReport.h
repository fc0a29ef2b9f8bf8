#pragma once
// The modal report dialog: the operations of the operation manager with a check
// box each, the live HTML view of the checked ones (rebuilt at most once a
// second while something changed or a run goes on), Save, Print and Close.
// The report itself is ReportBuilder's; this file holds layout and wiring.
// The modal run ends with 4. UI thread only.
#include <memory>
#include <string>
#include <vector>

#include <wx/dialog.h>
#include <wx/html/htmlwin.h>

#include "diagnosticsapp/Launchers.h"
#include "diagnosticsapp/ReportBuilder.h"

class wxButton;
class wxCheckListBox;
class wxStaticText;

// The HTML view: bare image names are read from the program's data folder.
class ReportHTMLWindow : public wxHtmlWindow {
public:
    ReportHTMLWindow(wxWindow* parent, int id, std::string imageFolder);
    wxHtmlOpeningStatus OnHTMLOpeningURL(wxHtmlURLType type, const wxString& url, wxString* redirect) const override;

private:
    std::string m_imageFolder;
};

class QZMReport : public wxDialog {
public:
    static constexpr int kResultClose = 4;

    QZMReport(wxWindow* parent, const wxSize& size);

    std::vector<bool> getSelection() const;
    void selectAll(bool on);
    void toggleSelection();
    // Rebuilds the view now.
    void rebuildView();
    // The report as the view and the printout show it.
    std::string buildHTML();
    // Saves to `path` (no file selector); a failure is shown in a message window.
    bool saveTo(const std::string& path);

    ReportHTMLWindow* getView() const { return m_view; }
    wxCheckListBox* getList() const { return m_list; }

private:
    void onIdle(wxIdleEvent& event);
    void onSave();
    void onPrint();
    wxString translate(const std::string& key) const;

    ReportBuilder m_builder;
    wxStaticText* m_listHeader = nullptr;
    wxStaticText* m_viewHeader = nullptr;
    wxCheckListBox* m_list = nullptr;
    ReportHTMLWindow* m_view = nullptr;
    bool m_refreshPending = true;
    int64_t m_lastRebuildSecond = -1;
};

// What the main window's Report button opens.
class QZMReportLauncher : public ReportLauncher {
public:
    void runReport(wxWindow* parent) override;
};
