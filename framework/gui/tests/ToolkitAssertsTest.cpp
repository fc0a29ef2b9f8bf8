// A failed toolkit check in a program users run is logged, and the program
// goes on: no modal box holds it (nor a logout's signal) until answered.
#include "gui/ToolkitAsserts.h"

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/grid.h>

#include "testsupport/GuiSession.h"
#include "testsupport/LogCapture.h"

TEST(ToolkitAssertsTest, AFailedCheckIsLoggedAndTheProgramGoesOn) {
    KX_REQUIRE_GUI();
    LogCapture log;
    Application::logToolkitAsserts();
    // An empty grid that selects rows has no current cell: Shift+Space asks it
    // to extend a selection from none, which fails the grid's own check.
    auto* frame = new wxFrame(nullptr, wxID_ANY, "grid");
    auto* grid = new wxGrid(frame, wxID_ANY);
    grid->CreateGrid(0, 1, wxGrid::wxGridSelectRows);
    wxKeyEvent key(wxEVT_KEY_DOWN);
    key.m_keyCode = WXK_SPACE;
    key.m_shiftDown = true;
    key.SetEventObject(grid);
    grid->ProcessWindowEvent(key);
    const bool logged = log.contains(Log::llError, "Toolkit check failed: ") && log.contains("ExtendCurrentBlock");
    frame->Destroy();
    // The test session's handler again: any other toolkit check fails a test.
    GuiSession::restoreAssertHandler();
    EXPECT_TRUE(logged);
}
