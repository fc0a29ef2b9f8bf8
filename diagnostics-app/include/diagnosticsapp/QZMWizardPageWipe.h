#pragma once
// The repair wizard's wipe page: the wipe method of the page's operation in a
// choice of zeros, random data and two random passes; a selection is written
// into the operation at once.
//
// Use: construct with the page area as parent, then setOperation with the
// wizard's wipe operation (not owned). UI thread only.
#include "diagnosticsapp/QZMWizardPage.h"
#include "diagnosticsapp/RepairPageSupport.h"

class Operation;
class OperationWipe;
class QZMDevice;
class wxChoice;

class QZMWizardPageWipe : public QZMWizardPage {
public:
    QZMWizardPageWipe(wxWindow* parent, const wxSize& size);

    // `device`: the wrapper of the operation's device (the texts use its
    // variables); null: the program's controller finds it by the operation's
    // device identifier. Without one the texts keep their creation labels.
    void setOperation(Operation* operation, QZMDevice* device = nullptr);
    void updateTexts();
    // What selecting entry `index` of the method choice does.
    void selectMethod(int index);

    wxChoice* getMethodChoice() const { return m_method; }

private:
    void createControls();

    RepairPage::Frame m_frame;
    WXUtils::TransparentText* m_prefix = nullptr;
    wxChoice* m_method = nullptr;
    QZMDevice* m_device = nullptr;
    OperationWipe* m_operation = nullptr;
};
