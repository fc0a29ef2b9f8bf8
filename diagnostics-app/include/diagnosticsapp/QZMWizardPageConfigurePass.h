#pragma once
// The settings pages of the benchmark and diagnostic passes. Each edits the
// one pass its item created: the diagnostic page the blocks per operation, the
// benchmark page also the time limit, the data limit and the start position.
// Every change goes into the pass at once; the texts are translated with the
// device's and then the pass's variables, so they show the values in force.
// The controls show the pass's real values (PatternPassSettings).
//
// The pass and the device are not owned and must outlive the page. Without a
// device the texts keep their first labels; the controls still work.
#include <cstdint>

#include "diagnosticsapp/QZMWizardPage.h"

class OperationPatternIO;
class QZMDevice;
class wxBoxSizer;
class wxChoice;
class wxSlider;
namespace WXUtils {
class TransparentText;
}

class QZMWizardPageConfigurePass : public QZMWizardPage {
public:
    void setOperation(OperationPatternIO& operation, QZMDevice* device);
    void updateTexts();

    wxChoice* getBlocksChoice() const { return m_blocks; }
    // Null on the diagnostic page.
    wxSlider* getMaxTimeSlider() const { return m_maxTime; }
    wxSlider* getMaxDataSlider() const { return m_maxData; }
    wxSlider* getStartPositionSlider() const { return m_startPosition; }
    WXUtils::TransparentText* getHeader() const { return m_header; }
    WXUtils::TransparentText* getBlocksPrefix() const { return m_blocksPrefix; }
    WXUtils::TransparentText* getMaxTimePrefix() const { return m_maxTimePrefix; }
    WXUtils::TransparentText* getMaxDataPrefix() const { return m_maxDataPrefix; }
    WXUtils::TransparentText* getStartPositionPrefix() const { return m_startPositionPrefix; }
    WXUtils::TransparentText* getFooter() const { return m_footer; }

    // The control handlers: the control's value into the pass, then the texts.
    void onBlocksPerOperation();
    void onMaxTime();
    void onMaxData();
    void onStartPosition();

protected:
    struct Ids {
        wxWindowID page, outer, settings, blocks, maxTime, maxData, startPosition;
    };
    // `limits`: the three benchmark sliders.
    QZMWizardPageConfigurePass(wxWindow* parent, const wxSize& size, const Ids& ids, bool limits);

private:
    wxSlider* addSliderRow(wxWindow* parent, wxBoxSizer* column, wxWindowID id, const wxString& label, int value,
                           int minimum, int maximum, WXUtils::TransparentText*& prefix);
    void onSize(wxSizeEvent& event);

    wxPanel* m_outer = nullptr;
    WXUtils::TransparentText* m_header = nullptr;
    wxPanel* m_settings = nullptr;
    WXUtils::TransparentText* m_blocksPrefix = nullptr;
    wxChoice* m_blocks = nullptr;
    WXUtils::TransparentText* m_maxTimePrefix = nullptr;
    wxSlider* m_maxTime = nullptr;
    WXUtils::TransparentText* m_maxDataPrefix = nullptr;
    wxSlider* m_maxData = nullptr;
    WXUtils::TransparentText* m_startPositionPrefix = nullptr;
    wxSlider* m_startPosition = nullptr;
    WXUtils::TransparentText* m_footer = nullptr;
    OperationPatternIO* m_operation = nullptr;
    QZMDevice* m_device = nullptr;
};

// The benchmark wizard's page: blocks, time limit, data limit, start position.
class QZMWizardPageConfigureBenchmark : public QZMWizardPageConfigurePass {
public:
    QZMWizardPageConfigureBenchmark(wxWindow* parent, const wxSize& size);
};

// The diagnostics wizard's page: blocks per operation only.
class QZMWizardPageConfigureDiagnostic : public QZMWizardPageConfigurePass {
public:
    QZMWizardPageConfigureDiagnostic(wxWindow* parent, const wxSize& size);
};
