#pragma once
// The one place where wizard pages are made: page `index` of `controller`'s
// wizard, created as a child of `parent` (the wizard's page area) at the pages'
// size. Page 0 is the operation list: it is filled from the controller, its
// ticks become the controller's list page, and ticking the first writing item
// asks the user (No is the default). Later pages are the settings pages of
// their items. The caller owns the page.
//
// A page index that has no page, or whose page this build does not have, gives
// null; the reason is logged. UI thread only; needs the started QZMController.
#include <cstdint>

class QZMWizardPage;
class WizardController;
class wxWindow;

QZMWizardPage* createWizardPage(WizardController& controller, int32_t index, wxWindow* parent);
