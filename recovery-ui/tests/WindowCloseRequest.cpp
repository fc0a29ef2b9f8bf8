/*
 * Sends one WM_DELETE_WINDOW client message over a short-lived connection of its own, which leaves
 * the closing to the program that owns the window.
 */
#include "WindowCloseRequest.h"

#include <X11/Xlib.h>

#include <cstdlib>

bool requestWindowClose(const std::string& display, const std::string& window) {
    const unsigned long id = std::strtoul(window.c_str(), nullptr, 10);
    // strtoul gives 0 for text without a leading number.
    if (id == 0) return false;
    ::Display* connection = XOpenDisplay(display.c_str());
    if (connection == nullptr) return false;
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = id;
    event.xclient.message_type = XInternAtom(connection, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = long(XInternAtom(connection, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers to the client that created the window.
    const Status sent = XSendEvent(connection, id, False, NoEventMask, &event);
    XSync(connection, False);
    XCloseDisplay(connection);
    return sent != 0;
}
