#include "gui/ProcessEnd.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>

#include <X11/Xlib.h>
#include <wx/utils.h>

namespace Application {

void endLeavingWaitingReads(int code) {
    const wxDisplayInfo info = wxGetDisplayInfo();
    if (info.type == wxDisplayX11 && info.dpy != nullptr) {
        Display* display = static_cast<Display*>(info.dpy);
        XFlush(display);
        // Other threads share the descriptor: a close would not end the
        // connection while the waiting thread keeps the process, a shutdown does.
        ::shutdown(ConnectionNumber(display), SHUT_RDWR);
    }
    std::fflush(nullptr);
    ::_exit(code);
}

}  // namespace Application
