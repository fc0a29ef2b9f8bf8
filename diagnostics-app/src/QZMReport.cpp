#include "diagnosticsapp/QZMReport.h"

#include <filesystem>

#include <wx/button.h>
#include <wx/checklst.h>
#include <wx/filedlg.h>
#include <wx/html/htmprint.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "diagnosticsapp/QZMController.h"
#include "diagnosticsops/Operation.h"
#include "framework/ConfigNode.h"
#include "framework/TimeUtils.h"
#include "framework/TranslationVariables.h"
#include "framework/Utf.h"

namespace {

QZMController& controller() { return *QZMController::get(); }

const int kButtonIds[] = {11008, 11009, 11010, 11011, 11012, 11013};

}  // namespace

ReportHTMLWindow::ReportHTMLWindow(wxWindow* parent, int id, std::string imageFolder)
    : wxHtmlWindow(parent, id, wxDefaultPosition, wxSize(200, 150)), m_imageFolder(std::move(imageFolder)) {}

wxHtmlOpeningStatus ReportHTMLWindow::OnHTMLOpeningURL(wxHtmlURLType type, const wxString& url,
                                                       wxString* redirect) const {
    if (type != wxHTML_URL_IMAGE) return wxHTML_OPEN;
    const std::string u = url.utf8_string();
    std::string name;
    if (u.rfind("file:", 0) == 0 && u.find('/') == std::string::npos) name = u.substr(5);
    else if (u.find_first_of(":/\\") == std::string::npos) name = u;
    else return wxHTML_OPEN;
    *redirect = wxString::FromUTF8("file:" + m_imageFolder + "/" + name);
    return wxHTML_REDIRECT;
}

QZMReport::QZMReport(wxWindow* parent, const wxSize& size)
    : wxDialog(parent, 11000, "Report", wxDefaultPosition, size, wxCAPTION | wxCLOSE_BOX | wxTAB_TRAVERSAL,
               "dialog"),
      m_builder(controller()) {
    auto* dialogSizer = new wxBoxSizer(wxHORIZONTAL);
    SetSizer(dialogSizer);
    auto* left = new wxBoxSizer(wxVERTICAL);
    auto* right = new wxBoxSizer(wxVERTICAL);
    dialogSizer->Add(left, 0, wxEXPAND | wxALL, 5);
    dialogSizer->Add(right, 1, wxEXPAND | wxALL, 5);

    m_listHeader = new wxStaticText(this, wxID_ANY, translate("WindowReport.SelectReportsHeader"));
    left->Add(m_listHeader, 0, wxEXPAND | wxALL, 5);
    m_list = new wxCheckListBox(this, 11007, wxDefaultPosition, wxSize(220, 150));
    left->Add(m_list, 1, wxEXPAND | wxALL, 5);
    m_viewHeader = new wxStaticText(this, wxID_ANY, translate("WindowReport.ReportHeader"));
    right->Add(m_viewHeader, 0, wxEXPAND | wxALL, 5);
    m_view = new ReportHTMLWindow(this, 11006, controller().getAppDataPath());
    right->Add(m_view, 1, wxEXPAND | wxALL, 5);

    auto* leftRow = new wxBoxSizer(wxHORIZONTAL);
    auto* rightRow = new wxBoxSizer(wxHORIZONTAL);
    left->Add(leftRow, 0, wxEXPAND | wxALL, 5);
    right->Add(rightRow, 0, wxEXPAND | wxALL, 5);
    rightRow->Add(5, 5, 1);
    const char* keys[] = {"WindowReport.ButtonSelectAll", "WindowReport.ButtonSelectNone",
                          "WindowReport.ButtonToggle",    "WindowReport.ButtonSave",
                          "WindowReport.ButtonPrint",     "WindowReport.ButtonClose"};
    for (int i = 0; i < 6; ++i) {
        auto* button = new wxButton(this, kButtonIds[i], translate(keys[i]));
        (i < 3 ? leftRow : rightRow)->Add(button, 0, wxALL, 3);
    }
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { selectAll(true); }, kButtonIds[0]);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { selectAll(false); }, kButtonIds[1]);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { toggleSelection(); }, kButtonIds[2]);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { onSave(); }, kButtonIds[3]);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { onPrint(); }, kButtonIds[4]);
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EndModal(kResultClose); }, kButtonIds[5]);
    Bind(wxEVT_CHECKLISTBOX, [this](wxCommandEvent&) { m_refreshPending = true; });
    Bind(wxEVT_IDLE, &QZMReport::onIdle, this);

    OperationManager& manager = controller().getOperationManager();
    for (int32_t i = 0; i < manager.getOperationCount(); ++i) {
        Operation* operation = manager.getOperation(i);
        Translation::Variables variables;
        if (operation != nullptr) m_builder.exportVariables(*operation, variables);
        const std::string line = Utils::toUTF8(controller().translate("WindowReport.ReportSelectionList.Line1", variables));
        m_list->Append(wxString::FromUTF8(line));
        m_list->Check(static_cast<unsigned>(i), true);
    }
    SetTitle(translate("WindowReport.Title"));
    controller().applyStyle(this, "Main");
    Layout();
    Centre(wxBOTH);
}

wxString QZMReport::translate(const std::string& key) const {
    return wxString::FromUTF8(Utils::toUTF8(controller().translate(key, Translation::Variables())));
}

std::vector<bool> QZMReport::getSelection() const {
    std::vector<bool> on;
    for (unsigned i = 0; i < m_list->GetCount(); ++i) on.push_back(m_list->IsChecked(i));
    return on;
}

void QZMReport::selectAll(bool on) {
    for (unsigned i = 0; i < m_list->GetCount(); ++i) m_list->Check(i, on);
    m_refreshPending = true;
}

void QZMReport::toggleSelection() {
    for (unsigned i = 0; i < m_list->GetCount(); ++i) m_list->Check(i, !m_list->IsChecked(i));
    m_refreshPending = true;
}

std::string QZMReport::buildHTML() {
    std::vector<std::string> errors;  // the view shows what it can
    return m_builder.buildHTML(getSelection(), controller().getAppDataPath(), errors);
}

void QZMReport::onIdle(wxIdleEvent& event) {
    event.Skip();
    if (controller().getOperationManager().hasWorker()) m_refreshPending = true;
    const int64_t second = static_cast<int64_t>(Utils::nowMicroseconds() / 1000000);
    if (m_refreshPending && second != m_lastRebuildSecond) rebuildView();
}

void QZMReport::rebuildView() {
    m_lastRebuildSecond = static_cast<int64_t>(Utils::nowMicroseconds() / 1000000);
    m_refreshPending = false;
    const std::string html = buildHTML();
    int x = 0;
    int y = 0;
    m_view->GetViewStart(&x, &y);
    m_view->Freeze();
    m_view->SetPage(wxString::FromUTF8(html));
    m_view->Scroll(x, y);
    m_view->Thaw();
}

bool QZMReport::saveTo(const std::string& path) {
    std::string error;
    if (m_builder.save(path, getSelection(), error)) return true;
    Translation::Variables variables;
    Translation::setVariable("Reason", variables, error);
    controller().showMessageWindow(
        wxString::FromUTF8(Utils::toUTF8(controller().translate("WindowReport.SaveFailedMessage", variables))),
        translate("WindowReport.SaveFailedTitle"), 0x4, this);
    return false;
}

void QZMReport::onSave() {
    ConfigNode* config = controller().getConfiguration();
    wxString folder;
    wxString name = "index.html";
    if (config != nullptr && config->hasValue("ReportFileName")) {
        const std::filesystem::path last(config->getValue("ReportFileName").getString());
        folder = wxString::FromUTF8(last.parent_path().string());
        name = wxString::FromUTF8(last.filename().string());
    }
    const wxString chosen = wxFileSelector(translate("WindowReport.SaveDialogMessage"), folder, name, "index.html",
                                           translate("WindowReport.FileFilterHTML") + "(*.html)|*.html|" +
                                               translate("WindowReport.FileFilterAll") + "(*.*)|*.*",
                                           wxFD_SAVE, this);
    if (chosen.empty()) return;
    const std::string path = chosen.utf8_string();
    if (config != nullptr) config->getValue("ReportFileName").setString(path);
    if (std::filesystem::is_regular_file(path)) {
        Translation::Variables variables;
        Translation::setVariable("Filename", variables, path);
        const auto text = [&](const char* key) {
            return wxString::FromUTF8(Utils::toUTF8(controller().translate(key, variables)));
        };
        if (controller().showMessageWindow(text("ReportWindow.OverwriteWarningMessage"),
                                           text("ReportWindow.OverwriteWarningTitle"), 0x8A, this) != 0x2)
            return;
    }
    saveTo(path);
}

void QZMReport::onPrint() {
    wxHtmlEasyPrinting printing(translate("WindowReport.PrintJobName"), this);
    printing.PrintText(wxString::FromUTF8(buildHTML()), wxString::FromUTF8(controller().getAppDataPath() + "/"));
}

void QZMReportLauncher::runReport(wxWindow* parent) {
    QZMReport dialog(parent, wxSize(800, 560));
    dialog.ShowModal();
}
