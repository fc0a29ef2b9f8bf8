#pragma once
// The repair wizard's backup page and restore page: the image file of the
// page's operation in a read-only field and a browse button that opens the
// file selector (save mode for the backup, open mode for an existing file for
// the restore), or asks the path as text while the selector's folders lie on
// the wizard's card or a queued one (see PathChooser.h). What is taken is
// ImageFileChoice's decision: an existing backup image is replaced only after
// the page's own question (No the default) was answered Yes, so the backup
// knows for certain that the user agreed; a refusal is shown in a message
// window and leaves the operation as it was. The folder of an accepted file
// is stored as the user setting "ImagePath".
//
// Use: construct with the page area as parent, then setOperation with the
// wizard's backup or restore operation. The operation, the wizard and the
// device wrapper are not owned. UI thread only.
#include <functional>
#include <memory>
#include <string>

#include "diagnosticsapp/ImageFileChoice.h"
#include "diagnosticsapp/QZMWizardPage.h"
#include "diagnosticsapp/RepairPageSupport.h"
#include "widgets/WXPushButtonController.h"

class Operation;
class QZMDevice;
class WizardControllerRepair;
class wxTextCtrl;
namespace WXUtils {
class TransparentButton;
}

class QZMWizardPageBackupRestore : public QZMWizardPage {
public:
    // What the file selector is asked for.
    struct FileRequest {
        bool save = false;  // save mode, else open an existing file
        wxString title;
        wxString filter;
        wxString folder;
        wxString name;
        wxString extension;
    };
    // The chosen path; empty when cancelled.
    using FileChooser = std::function<wxString(const FileRequest&)>;
    // (message, caption) of a refused choice.
    using Messenger = std::function<void(const wxString& message, const wxString& caption)>;
    // (message, caption) of a question (before replacing a file, before
    // taking a place that cannot be checked) -> Yes.
    using Asker = std::function<bool(const wxString& message, const wxString& caption)>;

    QZMWizardPageBackupRestore(wxWindow* parent, const wxSize& size, WizardControllerRepair& wizard);
    ~QZMWizardPageBackupRestore() override;

    // Binds the page to the wizard's backup or restore operation (`device` as
    // for the wipe page's setOperation); the browse button takes the skin
    // "UI/Graphics/WizardRepair/Page" + "Backup" or "Restore" + "/ButtonBrowse".
    void setOperation(Operation* operation, QZMDevice* device = nullptr);
    void updateTexts();

    // Tests replace the toolkit's file selector and the message windows.
    void setFileChooser(FileChooser chooser) { m_chooser = std::move(chooser); }
    void setMessenger(Messenger messenger) { m_messenger = std::move(messenger); }
    void setAsker(Asker asker) { m_asker = std::move(asker); }
    // What the browse button does; the outcome of the choice.
    ImageFileChoice::Outcome browse();

    wxTextCtrl* getFileNameField() const { return m_fileName; }
    WXUtils::TransparentButton* getBrowseButton() const { return m_browse; }

private:
    void createControls();
    void onBrowse(wxCommandEvent& event);
    void showRefusal(ImageFileChoice::Outcome outcome, const std::string& path);
    bool askOverwrite(const std::string& path);
    // Whether to take `path` although where its bytes go cannot be told (it
    // may be the card): No by default.
    bool askUntoldPlace(const std::string& path);
    // The question of texts `key` + "Message" / "Title" about `path`
    // (`untold`: why its place cannot be told, or empty); Yes gives true.
    bool ask(const std::string& key, const std::string& path, const std::string& untold);
    static wxString runFileSelector(const FileRequest& request);

    RepairPage::Frame m_frame;
    WXUtils::TransparentText* m_prefix = nullptr;
    wxTextCtrl* m_fileName = nullptr;
    WXUtils::TransparentButton* m_browse = nullptr;
    WXUtils::WXPushButtonController m_browseSkin;
    WizardControllerRepair& m_wizard;
    std::unique_ptr<ImageFileChoice> m_choice;
    Operation* m_operation = nullptr;
    QZMDevice* m_device = nullptr;
    FileChooser m_chooser;
    Messenger m_messenger;
    Asker m_asker;
};
