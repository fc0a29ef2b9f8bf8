#pragma once
// The toolkit for tests that need real windows. The first call of
// GuiSession::start() brings the toolkit up on the display named by DISPLAY
// (the test command runs the tests under Xvfb); without a display it reports
// false and the test skips. Toolkit assertions fail the running test instead of
// opening a dialog nobody can close. Only for test executables that link the
// toolkit.
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/bitmap.h>
#include <wx/checkbox.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/image.h>
#include <wx/init.h>
#include <wx/utils.h>

class GuiSession {
public:
    static bool start() {
        static const bool started = bringUp();
        return started;
    }

    // Runs what the toolkit has pending (paint, size, timer and idle events).
    static void pump() {
        for (int round = 0; round < 5; ++round) {
            wxYield();
            if (wxTheApp != nullptr) wxTheApp->ProcessIdle();
        }
    }

    // Sets a check box as a click does: its value, then its event.
    static void setCheckBox(wxCheckBox* box, bool value) {
        box->SetValue(value);
        wxCommandEvent event(wxEVT_CHECKBOX, box->GetId());
        event.SetEventObject(box);
        event.SetInt(value ? 1 : 0);
        box->GetEventHandler()->ProcessEvent(event);
    }

    // The colour of one pixel of a bitmap, as 0xRRGGBB.
    static unsigned pixel(const wxBitmap& bitmap, int x, int y) {
        const wxImage image = bitmap.ConvertToImage();
        return (unsigned(image.GetRed(x, y)) << 16) | (unsigned(image.GetGreen(x, y)) << 8) | image.GetBlue(x, y);
    }

    // What the screen shows in `area` (screen coordinates), as a 24-bit bitmap.
    static wxBitmap grabScreen(const wxRect& area) {
        wxBitmap shot(area.width, area.height, 24);
        wxScreenDC screen;
        wxMemoryDC dc(shot);
        dc.Blit(0, 0, area.width, area.height, &screen, area.x, area.y);
        dc.SelectObject(wxNullBitmap);
        return shot;
    }

    // A 24-bit bitmap of one colour.
    static wxBitmap solidBitmap(int width, int height, const wxColour& colour) {
        wxBitmap bitmap(width, height, 24);
        wxMemoryDC dc(bitmap);
        dc.SetBackground(wxBrush(colour));
        dc.Clear();
        dc.SelectObject(wxNullBitmap);
        return bitmap;
    }

    // After a test installed a handler of its own: a toolkit check that fails
    // fails the test again.
    static void restoreAssertHandler() { wxSetAssertHandler(&onAssert); }

private:
    static bool bringUp() {
        const char* display = std::getenv("DISPLAY");
        if (display == nullptr || *display == '\0') return false;
        wxSetAssertHandler(&onAssert);
        wxApp::SetInstance(new wxApp());
        static int argc = 1;
        static char name[] = "gui-test";
        static char* argv[] = {name, nullptr};
        if (!wxEntryStart(argc, argv)) return false;
        wxInitAllImageHandlers();
        return true;
    }

    static void onAssert(const wxString& file, int line, const wxString& function, const wxString& condition,
                         const wxString& message) {
        ADD_FAILURE() << "toolkit assertion " << condition.utf8_string() << " in " << function.utf8_string()
                      << " (" << file.utf8_string() << ":" << line << "): " << message.utf8_string();
    }
};

// Skips the test when there is no display to open windows on.
#define KX_REQUIRE_GUI()                                                                      \
    do {                                                                                      \
        if (!GuiSession::start()) GTEST_SKIP() << "no display: run the GUI tests under xvfb-run"; \
    } while (0)
