/*
 * Shows the image file of a backup or restore and lets the user choose another. The constructor
 * builds the controls, and setOperation() then ties them to an operation and makes m_choice, which
 * judges the paths. browse() gets a path, puts the needed questions and passes the answers to
 * m_choice; only an accepted path reaches the text field and the remembered folder. The callbacks
 * m_chooser, m_asker and m_messenger, where set, take the place of the file selector, the question
 * and the message.
 */
#include "diagnosticsapp/QZMWizardPageBackupRestore.h"

#include <wx/filedlg.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>

#include "diagnosticsapp/PathChooser.h"
#include "diagnosticsapp/QZMController.h"
#include "diagnosticsapp/WizardControllers.h"
#include "diagnosticsops/DeviceFileCheck.h"
#include "diagnosticsops/OperationBackupRestore.h"
#include "framework/ConfigNode.h"
#include "framework/Group.h"
#include "framework/TranslationVariables.h"
#include "framework/Utf.h"
#include "uiwindows/MessageButtons.h"
#include "widgets/TransparentButton.h"
#include "widgets/TransparentText.h"

namespace {
constexpr wxWindowID kBackupRestorePageId = 10700;
constexpr wxWindowID kBackupRestoreSettingsId = 10701;
constexpr wxWindowID kFileNameId = 10702;
constexpr wxWindowID kBrowseId = 10703;
constexpr wxWindowID kBackupRestoreOuterId = 10704;
}  // namespace

// The page is not usable yet after this: without setOperation() there is no m_choice and browse()
// returns Cancelled.
QZMWizardPageBackupRestore::QZMWizardPageBackupRestore(wxWindow* parent, const wxSize& size,
                                                       WizardControllerRepair& wizard)
    : m_wizard(wizard) {
    create(parent, kBackupRestorePageId, wxDefaultPosition, size, wxTAB_TRAVERSAL);
    createControls();
    m_frame.applyStyle({m_prefix});
    Bind(wxEVT_BUTTON, &QZMWizardPageBackupRestore::onBrowse, this, kBrowseId);
}

// The skin is a member and goes before the base class deletes the button, so it lets go of the
// button first.
QZMWizardPageBackupRestore::~QZMWizardPageBackupRestore() { m_browseSkin.attachTo(nullptr); }

void QZMWizardPageBackupRestore::createControls() {
    m_frame.build(*this, kBackupRestoreOuterId, kBackupRestoreSettingsId);
    wxBoxSizer* row = m_frame.addRow();
    // The text is a placeholder until updateTexts() sets the translated one.
    m_prefix = new WXUtils::TransparentText(m_frame.settings, "LabelFilenamePrefix");
    row->Add(m_prefix, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    // Read-only, so that a path can enter only through setOperation() or the checks in browse().
    m_fileName = new wxTextCtrl(m_frame.settings, kFileNameId, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                wxTE_READONLY);
    row->Add(m_fileName, 1, wxALL | wxALIGN_CENTER_VERTICAL, 5);
    m_browse = new WXUtils::TransparentButton(m_frame.settings, kBrowseId);
    row->Add(m_browse, 0, wxALL | wxALIGN_CENTER_VERTICAL, 5);
}

// May be called with null. An operation that is not an OperationBackupRestore leaves m_choice
// null, which turns browsing off, and the method stops before touching the controls.
void QZMWizardPageBackupRestore::setOperation(Operation* operation, QZMDevice* device) {
    m_operation = operation;
    // A given device wins. It is looked up from the operation only when there is an operation but
    // no device; with neither, it stays null.
    m_device = device != nullptr || operation == nullptr ? device : RepairPage::findDevice(*operation);
    auto* image = dynamic_cast<OperationBackupRestore*>(operation);
    m_choice = image != nullptr ? std::make_unique<ImageFileChoice>(m_wizard, *image) : nullptr;
    if (m_choice == nullptr) return;
    // Becomes part of the skin path: a backup reads
    // UI/Graphics/WizardRepair/PageBackup/ButtonBrowse.
    const std::string mode = m_choice->isBackup() ? "Backup" : "Restore";
    m_browseSkin.attachTo(m_browse);
    if (QZMController* controller = QZMController::get()) {
        WXUtils::readPushButtonGraphics(
            controller->getOEMRoot().getGroup("UI/Graphics/WizardRepair/Page" + mode + "/ButtonBrowse"), m_browseSkin);
        if (controller->getOEMRoot().hasGroup("UI/Styles/TextButton")) controller->applyStyle(m_browse, "TextButton");
    }
    m_browseSkin.setLabel(RepairPage::translate("OperationPage.ButtonBrowse"));
    m_browseSkin.updateLook();
    // The label and graphics have changed, so the cached best size no longer holds.
    m_browse->InvalidateBestSize();
    // ChangeValue() sends no text event. Moving the insertion point to the end brings the file
    // name into view when the path is longer than the field.
    m_fileName->ChangeValue(wxString::FromUTF8(image->getFileName()));
    m_fileName->SetInsertionPointEnd();
    updateTexts();
}

// The texts are translated with values of the device and the operation, so this runs again after
// each accepted file. The layout follows because a new prefix changes the width left for the
// field.
void QZMWizardPageBackupRestore::updateTexts() {
    if (m_device == nullptr || m_operation == nullptr) return;
    m_prefix->SetLabel(RepairPage::translate("OperationPage.LabelFileNamePrefix", *m_device, *m_operation));
    m_frame.setTexts(RepairPage::translate("OperationPage.WizardHeader", *m_device, *m_operation),
                     RepairPage::translate("OperationPage.WizardFooter", *m_device, *m_operation));
    m_frame.settings->Layout();
}

void QZMWizardPageBackupRestore::onBrowse(wxCommandEvent& event) {
    event.Skip();
    browse();
}

// Nothing is changed until choose() has accepted the path, so every earlier return leaves the
// field and the configuration as they were.
ImageFileChoice::Outcome QZMWizardPageBackupRestore::browse() {
    if (m_choice == nullptr) return ImageFileChoice::Outcome::Cancelled;
    QZMController* controller = QZMController::get();
    const std::string lastFolder = controller != nullptr ? controller->getConfigString("ImagePath", "") : "";
    const ImageFileChoice::Start start = m_choice->startingPoint(lastFolder);
    const bool backup = m_choice->isBackup();
    FileRequest request;
    request.save = backup;
    request.title = RepairPage::translate(backup ? "OperationPage.SaveDialogTitle" : "OperationPage.OpenDialogTitle");
    request.filter =
        RepairPage::translate(backup ? "OperationPage.SaveDialogFilter" : "OperationPage.OpenDialogFilter");
    request.folder = wxString::FromUTF8(start.folder);
    request.name = wxString::FromUTF8(start.name);
    // Typed instead where the chooser would write onto a card worked on.
    const wxString typedStart = start.folder.empty() ? request.name : request.folder + "/" + request.name;
    // The selector is passed as a function, so it opens only if choosePath() calls it. The typed
    // start joins folder and name: "/home/u" and "card.img" give "/home/u/card.img", and without a
    // folder the name stands alone.
    const wxString picked = choosePath(wxGetTopLevelParent(this), request.title, typedStart, &m_wizard.getDevice(),
                                       [&] { return m_chooser ? m_chooser(request) : runFileSelector(request); });
    // The page adds the extension itself, and only to a name without one.
    const std::string path = m_choice->imagePath(picked.utf8_string());
    // Taken from the completed path and not from the picked one, so the field shows the name with
    // its extension.
    const wxString chosen = wxString::FromUTF8(path);
    // A place that cannot be checked is asked about first, No by default.
    const bool untoldAgreed = !path.empty() && m_choice->isPlaceUntold(path) && askUntoldPlace(path);
    // The overwrite question comes second and takes the first answer into account. The flag is
    // false both when no question was needed and when the user said No, so the code below goes by
    // the outcome of choose() instead.
    const bool agreed = m_choice->asksBeforeTaking(path, untoldAgreed) && askOverwrite(path);
    const ImageFileChoice::Outcome outcome = m_choice->choose(path, agreed, untoldAgreed);
    // A No to a question leaves everything as it was, like a cancel.
    if (outcome == ImageFileChoice::Outcome::Cancelled || outcome == ImageFileChoice::Outcome::NotAgreed ||
        outcome == ImageFileChoice::Outcome::Untold)
        return outcome;
    // What remains is a refusal, which the user is told about, unlike a cancel or a No.
    if (outcome != ImageFileChoice::Outcome::Accepted) {
        showRefusal(outcome, path);
        return outcome;
    }
    m_fileName->ChangeValue(chosen);
    m_fileName->SetInsertionPointEnd();
    // The folder is kept as "ImagePath", where the next browse() reads its starting point.
    if (controller != nullptr) {
        if (ConfigNode* config = controller->getConfiguration())
            config->getValue("ImagePath").setString(ImageFileChoice::folderOf(path));
    }
    updateTexts();
    return outcome;
}

// Returns an empty string when the user cancels.
wxString QZMWizardPageBackupRestore::runFileSelector(const FileRequest& request) {
    // The page asks before replacing a file itself: the toolkit's prompt cannot
    // tell whether it was shown (an extension added after it is not covered).
    const long flags = request.save ? wxFD_SAVE : (wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    return wxFileSelector(request.title, request.folder, request.name, request.extension, request.filter, flags,
                          nullptr);
}

// The empty reason leaves the ImagePlaceUntold variable unset.
bool QZMWizardPageBackupRestore::askOverwrite(const std::string& path) {
    return ask("OperationPage.Overwrite", path, std::string());
}

bool QZMWizardPageBackupRestore::askUntoldPlace(const std::string& path) {
    return ask("OperationPage.ImagePlaceUntold", path, whyPlaceUntold(path));
}

// Builds both texts from one key: "OperationPage.Overwrite" gives "OperationPage.OverwriteMessage"
// and "OperationPage.OverwriteTitle".
bool QZMWizardPageBackupRestore::ask(const std::string& key, const std::string& path, const std::string& untold) {
    QZMController* controller = QZMController::get();
    wxString message, caption;
    if (controller != nullptr) {
        Translation::Variables variables;
        Translation::setVariable("Filename", variables, path);
        if (!untold.empty()) Translation::setVariable("ImagePlaceUntold", variables, untold);
        if (m_device != nullptr) m_device->exportProperties(variables);
        message = wxString::FromUTF8(Utils::toUTF8(controller->translate(key + "Message", variables)));
        caption = wxString::FromUTF8(Utils::toUTF8(controller->translate(key + "Title", variables)));
    }
    // The callback is asked even without a controller, and then gets empty texts. With neither of
    // them the answer is No.
    if (m_asker) return m_asker(message, caption);
    if (controller == nullptr) return false;
    const int flags = UIWindows::kMessageYes | UIWindows::kMessageNo | UIWindows::kMessageFocusNo;
    // Only an explicit Yes counts; any other result is a No.
    return controller->showMessageWindow(message, caption, flags, wxGetTopLevelParent(this)) == UIWindows::kMessageYes;
}

// Outcomes other than OnDevice and WrongSize get the ImageMissing texts, so a new kind of refusal
// needs its own key here.
void QZMWizardPageBackupRestore::showRefusal(ImageFileChoice::Outcome outcome, const std::string& path) {
    const char* key = outcome == ImageFileChoice::Outcome::OnDevice    ? "OperationPage.ImageOnDevice"
                      : outcome == ImageFileChoice::Outcome::WrongSize ? "OperationPage.ImageWrongSize"
                                                                       : "OperationPage.ImageMissing";
    QZMController* controller = QZMController::get();
    wxString message, caption;
    if (controller != nullptr) {
        Translation::Variables variables;
        Translation::setVariable("Filename", variables, path);
        if (outcome == ImageFileChoice::Outcome::OnDevice)
            Translation::setVariable("ImagePlaceUntold", variables, whyPlaceUntold(path));
        if (m_device != nullptr) m_device->exportProperties(variables);
        message = wxString::FromUTF8(Utils::toUTF8(controller->translate(std::string(key) + "Message", variables)));
        caption = wxString::FromUTF8(Utils::toUTF8(controller->translate(std::string(key) + "Title", variables)));
    }
    // The callback replaces the message window. Without it and without a controller nothing is
    // shown, but browse() still returns the outcome.
    if (m_messenger) {
        m_messenger(message, caption);
    } else if (controller != nullptr) {
        controller->showMessageWindow(message, caption, UIWindows::kMessageOk, wxGetTopLevelParent(this));
    }
}
