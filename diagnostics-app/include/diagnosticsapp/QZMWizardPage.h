#pragma once
// The panel every wizard page derives from: created as a child of the wizard's
// page area, in the pages' base colour. The dialog sizes, shows and deletes it.
#include <wx/panel.h>

class QZMWizardPage : public wxPanel {
public:
    QZMWizardPage() = default;
    QZMWizardPage(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size, long style);
    bool create(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size, long style);
};
