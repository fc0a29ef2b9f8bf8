#pragma once
// The repair wizard's format page: the file system (FAT, NTFS) and the
// quick-format flag of the page's operation; each change is written into the
// operation at once.
//
// Use: construct with the page area as parent, then setOperation with the
// wizard's format operation (not owned). UI thread only.
#include "diagnosticsapp/QZMWizardPage.h"
#include "diagnosticsapp/RepairPageSupport.h"

class Operation;
class OperationFormat;
class QZMDevice;
class wxCheckBox;
class wxChoice;

class QZMWizardPageFormat : public QZMWizardPage {
public:
    QZMWizardPageFormat(wxWindow* parent, const wxSize& size);

    // `device`: the wrapper of the operation's device (the texts use its
    // variables); null: the program's controller finds it by the operation's
    // device identifier. Without one the texts keep their creation labels.
    void setOperation(Operation* operation, QZMDevice* device = nullptr);
    void updateTexts();
    // What selecting entry `index` of the file-system choice does.
    void selectFileSystem(int index);
    // What clicking the quick-format box to `quick` does.
    void setQuickFormat(bool quick);

    wxChoice* getFileSystemChoice() const { return m_fileSystem; }
    wxCheckBox* getQuickFormatBox() const { return m_quick; }

private:
    void createControls();

    RepairPage::Frame m_frame;
    WXUtils::TransparentText* m_fileSystemPrefix = nullptr;
    wxChoice* m_fileSystem = nullptr;
    WXUtils::TransparentText* m_quickPrefix = nullptr;
    wxCheckBox* m_quick = nullptr;
    QZMDevice* m_device = nullptr;
    OperationFormat* m_operation = nullptr;
};
