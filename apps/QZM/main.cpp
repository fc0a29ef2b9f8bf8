// The card program: its application object does everything.
#include "devices/WaitingReads.h"
#include "diagnosticsapp/QZMApp.h"
#include "gui/ProcessEnd.h"

wxIMPLEMENT_APP_NO_MAIN(QZMApp);

int main(int argc, char** argv) {
    const int code = wxEntry(argc, argv);
    // A probe of a card that stopped answering may still wait in the system:
    // it must not keep the windows on screen.
    if (Devices::readsStillWaiting()) Application::endLeavingWaitingReads(code);
    return code;
}
