/*
 * Gives wizard pages their common panel and background, made by the constructor here or by a
 * derived class that calls create() itself.
 */
#include "diagnosticsapp/QZMWizardPage.h"

QZMWizardPage::QZMWizardPage(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size,
                             long style) {
    create(parent, id, position, size, style);
}

bool QZMWizardPage::create(wxWindow* parent, wxWindowID id, const wxPoint& position, const wxSize& size, long style) {
    Create(parent, id, position, size, style, "panel");
    SetBackgroundColour(wxColour(190, 186, 109));
    return true;
}
