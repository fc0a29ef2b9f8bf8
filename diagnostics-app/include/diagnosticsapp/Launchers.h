#pragma once
// What the main window opens for its Diagnostics, Benchmark, Repair and Report
// buttons. The program installs them when it has them; without one the button
// stays disabled.
class QZMDevice;
class wxWindow;

enum class WizardKind { Diagnostics, Benchmark, Repair };

class WizardLauncher {
public:
    virtual ~WizardLauncher() = default;
    // Runs the wizard of `kind` for `device` modally over `parent`; when it
    // finishes it hands its operations to the controller's operation manager.
    virtual void runWizard(WizardKind kind, QZMDevice& device, wxWindow* parent) = 0;
};

class ReportLauncher {
public:
    virtual ~ReportLauncher() = default;
    // Shows the report dialog modally over `parent`.
    virtual void runReport(wxWindow* parent) = 0;
};
