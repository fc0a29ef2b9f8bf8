// The frame a window manager reports for a dialog (_NET_FRAME_EXTENTS) is
// what the toolkit expects of the next dialog's frame. A manager withdrawing
// a hidden dialog reports it frameless; that report must not make the next
// dialog frameless in the toolkit's eyes (it then lost its frame's height from
// its own area). The reports are written here as a manager writes them.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <string>

#include <wx/dialog.h>

#include "gui/OwnerPlacement.h"
#include "testsupport/GuiSession.h"

namespace {

constexpr long kDialogStyle = wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX;

// The top-level X window titled `title`; 0 when there is none.
Window windowTitled(Display* display, const std::string& title) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    Window found = 0;
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) == 0) return 0;
    for (unsigned i = 0; i < count && found == 0; ++i) {
        char* name = nullptr;
        if (XFetchName(display, children[i], &name) != 0 && name != nullptr) {
            if (title == name) found = children[i];
            XFree(name);
        }
    }
    if (children != nullptr) XFree(children);
    return found;
}

class OwnerPlacementTest : public ::testing::Test {
protected:
    void SetUp() override {
        KX_REQUIRE_GUI();
        display = XOpenDisplay(nullptr);
        if (display == nullptr) GTEST_SKIP() << "the display cannot be opened";
    }
    void TearDown() override {
        if (display != nullptr) XCloseDisplay(display);
    }

    // Reports the frame of `dialog` as a window manager does, and lets the
    // toolkit read the report.
    void reportFrame(wxDialog& dialog, long left, long right, long top, long bottom) {
        const Window window = windowTitled(display, dialog.GetTitle().utf8_string());
        ASSERT_NE(window, 0u) << dialog.GetTitle();
        const long extents[] = {left, right, top, bottom};
        XChangeProperty(display, window, XInternAtom(display, "_NET_FRAME_EXTENTS", False), XA_CARDINAL, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char*>(extents), 4);
        XSync(display, False);
        GuiSession::pump();
    }

    // The area of a new dialog given an outer size of 400x300: that size less
    // the frame the toolkit expects ("WxH").
    static std::string areaOfNextDialog() {
        wxDialog next(nullptr, wxID_ANY, "next dialog", wxDefaultPosition, wxSize(400, 300), kDialogStyle);
        const wxSize area = next.GetClientSize();
        return std::to_string(area.x) + "x" + std::to_string(area.y);
    }

    Display* display = nullptr;
};

}  // namespace

TEST_F(OwnerPlacementTest, AHiddenDialogReportedFramelessLeavesTheNextDialogsFrame) {
    auto* first = new wxDialog(nullptr, wxID_ANY, "first dialog", wxDefaultPosition, wxSize(300, 200), kDialogStyle);
    struct Closer {
        wxDialog* dialog;
        ~Closer() {
            dialog->Destroy();
            GuiSession::pump();
        }
    } closer{first};
    Application::keepCentredOnParent(*first);
    first->Show();
    GuiSession::pump();
    reportFrame(*first, 1, 1, 20, 1);
    if (HasFatalFailure()) return;
    ASSERT_EQ(areaOfNextDialog(), "398x279") << "the reported frame is not taken as the next one's";

    first->Hide();
    GuiSession::pump();
    reportFrame(*first, 0, 0, 0, 0);  // withdrawn
    EXPECT_EQ(areaOfNextDialog(), "398x279") << "the withdrawn dialog's empty frame became the next one's";

    // Shown again, its reports count again.
    first->Show();
    GuiSession::pump();
    reportFrame(*first, 2, 2, 24, 2);
    EXPECT_EQ(areaOfNextDialog(), "396x274");
}
