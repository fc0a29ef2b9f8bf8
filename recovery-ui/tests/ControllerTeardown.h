#pragma once
// Ends an in-process recovery program as the tests start it: no page, the
// main window closed and destroyed, the single-instance objects released, the
// controller deleted; the toolkit's pending events run in between.
#include <memory>

#include "recovery-ui/KXController.h"
#include "recovery-ui/PageKind.h"
#include "recovery-ui/WindowMain.h"
#include "testsupport/GuiSession.h"

inline void closeController(std::unique_ptr<KXUI::KXController>& controller) {
    if (!controller) return;
    if (KXUI::WindowMain* window = controller->getMainWindow()) {
        controller->showPage(KXUI::pkNone);
        controller->onMainWindowClosed();
        window->Destroy();
        GuiSession::pump();
    }
    controller->releaseSingleInstance();
    controller.reset();
    GuiSession::pump();
}
