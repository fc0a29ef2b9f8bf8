/*
 * Checks the licence text reader on its own, then drives the About window with made-up mouse and
 * key events, once per program name. The fixture starts a controller on that program's files
 * before each window is built and takes it down after the test. Link clicks land in the recording
 * shell's `targets`, except in the last test, which lets a script on PATH answer instead. Tests
 * that use ShowModal queue their actions with whenShown first, since ShowModal returns only once
 * the modal run has ended.
 */
#include "uiwindows/WindowAbout.h"

#include <gtest/gtest.h>
#include <unistd.h>
#include <wx/html/htmlwin.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <wx/stattext.h>
#include <wx/timer.h>

#include "WindowsFixture.h"
#include "framework/OEMBlockStore.h"
#include "uiwindows/AboutContent.h"
#include "uiwindows/MessageButtons.h"
#include "uiwindows/MessageWindow.h"
#include "widgets/TransparentButton.h"
#include "widgets/TransparentText.h"

namespace {

using namespace UIWindows;

TEST(AboutContentTest, LicenceIsUtf8TextOfABinaryValue) {
    const std::string utf8 = "<p>Licence \xc3\xa9</p>";
    // A lone 0xE9 followed by "<" is not valid UTF-8, so this text can give the same é as the two
    // bytes C3 A9 above only if it is read as Latin-1.
    const std::string latin1 = "<p>Licence \xe9</p>";
    const struct {
        const char* what;
        // When false, no "Settings" group is made at all and `value` is ignored.
        bool present;
        Variant value;
        std::wstring expected;
    } cases[] = {
        {"UTF-8", true, Variant(utf8.data(), uint32_t(utf8.size())), L"<p>Licence \u00e9</p>"},
        {"not UTF-8: Latin-1", true, Variant(latin1.data(), uint32_t(latin1.size())), L"<p>Licence \u00e9</p>"},
        {"empty", true, Variant("", 0u), L""},
        {"a string value", true, Variant("text"), L""},
        {"absent", false, Variant(false), L""},
    };
    for (const auto& c : cases) {
        OEMBlockStore oem;
        if (c.present) oem.getRoot().addGroup("Settings")->addValue("License", c.value);
        EXPECT_EQ(c.expected, licenceText(oem.getRoot()).ToStdWstring()) << c.what;
    }
    EXPECT_STREQ("WindowAbout.ClickWebURL", aboutLinkUrlKey(AboutLink::Web));
    EXPECT_STREQ("WindowAbout.ClickEMailURL", aboutLinkUrlKey(AboutLink::EMail));
}

class WindowAboutTest : public ::testing::TestWithParam<const char*>, public WindowsFixture {
protected:
    void SetUp() override {
        // The name picks both folder and file: "KX5" loads "KX5.OEM" from the "KX5/" folder of the
        // built programs.
        if (!start(GetParam())) GTEST_SKIP() << "no display: run the GUI tests under xvfb-run";
    }
    void TearDown() override { stop(); }

    // Hands the event straight to the window's handlers and returns when they have run, so a
    // caller can check the effect on the next line. `at` counts from the window's own top left
    // corner.
    static void mouseOn(wxWindow* window, wxEventType type, const wxPoint& at = wxPoint(2, 2)) {
        wxMouseEvent event(type);
        event.SetEventObject(window);
        event.SetPosition(at);
        window->GetEventHandler()->ProcessEvent(event);
    }
};

TEST_P(WindowAboutTest, CloseButtonAnswersFourAndTheLicenceComesOnce) {
    WindowAbout about(nullptr, "WindowAbout", wxSize(450, 420));
    EXPECT_EQ(wxSize(450, 420), about.GetSize());
    // Set inside the modal run and read after it; still null there if the window had no licence
    // page.
    wxHtmlWindow* page = nullptr;
    whenShown(&about, [&] {
        page = about.getLicencePage();
        // An idle pass gives the window an occasion to build its page again; the same pointer
        // afterwards shows that it did not.
        wxTheApp->ProcessIdle();
        EXPECT_EQ(page, about.getLicencePage()) << "made once";
        screenshot(&about, std::string("uiwindows-about-") + GetParam() + "-screenshot.png");
        WXUtils::TransparentButton* close = about.getCloseButton();
        // Enter, press and release all come at the middle of the button, in the order a real click
        // has, so the release counts as inside it.
        const wxPoint centre(close->GetSize().x / 2, close->GetSize().y / 2);
        mouseOn(close, wxEVT_ENTER_WINDOW, centre);
        mouseOn(close, wxEVT_LEFT_DOWN, centre);
        mouseOn(close, wxEVT_LEFT_UP, centre);
    });
    EXPECT_EQ(WindowAbout::kClosed, about.ShowModal());
    ASSERT_NE(nullptr, page);
    EXPECT_NE(wxString::npos, page->ToText().find("Licence agreement"));
    EXPECT_EQ(GetParam(), about.getHeader()->GetLabel());
    EXPECT_EQ(std::string("About ") + GetParam(), about.GetTitle().utf8_string());
}

// A window too small for the licence card (before its first layout, or
// shrunk by hand) gives the page no negative size: the toolkit complains on
// standard error about any size below -1.
TEST_P(WindowAboutTest, ATinyWindowGivesTheLicencePageNoNegativeSize) {
    std::FILE* captured = std::tmpfile();
    ASSERT_NE(captured, nullptr);
    // Empties what was buffered earlier into the real standard error, so it is not taken for the
    // window's output.
    std::fflush(stderr);
    // Keeps a second descriptor on the real standard error to put back later. Redirecting
    // descriptor 2 itself also catches what the toolkit's C code writes.
    const int saved = ::dup(2);
    ::dup2(::fileno(captured), 2);
    {
        // The inner block destroys the window while the capture is still on, so complaints from
        // its destruction count too.
        WindowAbout about(nullptr, "WindowAbout", wxSize(20, 20));
        about.Show();
        for (int i = 0; i < 5; ++i) {
            wxTheApp->ProcessIdle();
            wxYield();
        }
        about.SetSize(wxSize(8, 8));
        wxYield();
        about.Hide();
    }
    // Must come before descriptor 2 is put back, or text still buffered would miss the capture.
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    // The duplicated descriptor shares its file position with `captured`, which therefore stands
    // after the last byte written.
    std::rewind(captured);
    std::string errors;
    char buffer[4096];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, captured)) errors.append(buffer, n);
    std::fclose(captured);
    EXPECT_EQ(errors.find("CRITICAL"), std::string::npos) << errors;
}

TEST_P(WindowAboutTest, EscapeAndReturnClose) {
    for (const int code : {WXK_ESCAPE, WXK_RETURN, WXK_NUMPAD_ENTER}) {
        // A new window for each key, as each key ends its window's modal run.
        WindowAbout about(nullptr, "WindowAbout", wxSize(450, 420));
        whenShown(&about, [&] {
            wxKeyEvent key(wxEVT_CHAR_HOOK);
            key.m_keyCode = code;
            key.SetEventObject(&about);
            about.GetEventHandler()->ProcessEvent(key);
        });
        EXPECT_EQ(WindowAbout::kClosed, about.ShowModal()) << code;
    }
}

TEST_P(WindowAboutTest, LinksUnderlineOnHoverAndOpenTheirAddress) {
    WindowAbout about(nullptr, "WindowAbout", wxSize(450, 420));
    WXUtils::TransparentText* links[] = {about.getWebLink(), about.getEMailLink()};
    for (WXUtils::TransparentText* link : links) {
        EXPECT_FALSE(link->GetFont().GetUnderlined());
        mouseOn(link, wxEVT_ENTER_WINDOW);
        EXPECT_TRUE(link->GetFont().GetUnderlined());
        // The hover must change the link's font alone, not one shared with the header.
        EXPECT_FALSE(about.getHeader()->GetFont().GetUnderlined());
        mouseOn(link, wxEVT_LEAVE_WINDOW);
        EXPECT_FALSE(link->GetFont().GetUnderlined());
        mouseOn(link, wxEVT_LEFT_DOWN);
    }
    // A press on the header must add nothing: the list below has exactly the two links' targets,
    // in the order they were pressed.
    mouseOn(about.getHeader(), wxEVT_LEFT_DOWN);
    const std::vector<std::string> expected = {"https://www.example.com/", "mailto:support@example.com"};
    EXPECT_EQ(expected, shell.targets);
}

// Tab reaches both links, which show a focus frame; Return or Space on a
// link opens it and keeps the window, Return elsewhere closes it.
TEST_P(WindowAboutTest, LinksAreReachedByTabAndOpenedByTheKeyboard) {
    WindowAbout about(nullptr, "WindowAbout", wxSize(450, 420));
    WXUtils::TransparentText* links[] = {about.getWebLink(), about.getEMailLink()};
    for (WXUtils::TransparentText* link : links) EXPECT_TRUE(link->AcceptsFocusFromKeyboard());
    EXPECT_FALSE(about.getHeader()->AcceptsFocusFromKeyboard());
    bool focused = true;
    bool tabbed = false;
    whenShown(&about, [&] {
        const auto key = [&](int code) {
            wxKeyEvent event(wxEVT_CHAR_HOOK);
            event.m_keyCode = code;
            // Each key goes to the window, not to the link, so what Return or Space does depends
            // on where the keyboard focus is.
            event.SetEventObject(&about);
            about.GetEventHandler()->ProcessEvent(event);
        };
        about.getWebLink()->SetFocus();
        wxYield();
        focused = wxWindow::FindFocus() == about.getWebLink();
        if (focused) {
            screenshot(&about, std::string("uiwindows-about-link-focus-") + GetParam() + "-screenshot.png");
            // Return opens the web link, Tab moves on and Space opens the mail link, which gives
            // the two targets expected below in that order.
            key(WXK_RETURN);
            key(WXK_TAB);
            wxYield();
            tabbed = wxWindow::FindFocus() == about.getEMailLink();
            key(WXK_SPACE);
            // Takes the focus off the links, so that the last Return closes the window instead of
            // opening the mail link again.
            about.getCloseButton()->SetFocus();
            wxYield();
        }
        // Sent even without focus, because ShowModal would otherwise not return; the skip has to
        // wait until after it for the same reason.
        key(WXK_RETURN);
    });
    EXPECT_EQ(WindowAbout::kClosed, about.ShowModal());
    if (!focused) GTEST_SKIP() << "the screen gives the window no keyboard focus";
    EXPECT_TRUE(tabbed) << "Tab from the web link did not reach the mail link";
    const std::vector<std::string> expected = {"https://www.example.com/", "mailto:support@example.com"};
    EXPECT_EQ(expected, shell.targets);
}

// The system's opener takes its time to find that nothing opens the link (a
// stand-in that answers only when the test lets it): the click returns at
// once, nothing is told meanwhile, and the failure is told, once, when it
// comes, also when the window was closed before.
TEST_P(WindowAboutTest, ALinkDoesNotWaitForTheOpenerAndItsLateFailureIsTold) {
    const std::string bin = environment->folder() / "bin";
    std::filesystem::create_directories(bin);
    const char* path = std::getenv("PATH");
    // The test's folder comes first, so its xdg-open is found before the system's; the rest stays
    // because the script needs `sleep`.
    environment->set("PATH", bin + ":" + (path != nullptr ? path : "/usr/bin:/bin"));
    // Takes out the recorder that start() put in, so the click reaches the xdg-open script.
    Platform::setShell(nullptr);
    // Ends each message window as it shows; keeps its text.
    struct Closer : wxTimer {
        // The timer also fires inside a message window's own modal loop, which would otherwise
        // hold up pumpFor for good. Windows that are not in a modal run are passed over, as
        // EndModal is valid only during one.
        void Notify() override {
            for (wxWindow* window : wxTopLevelWindows) {
                auto* message = dynamic_cast<MessageWindow*>(window);
                if (message == nullptr || !message->IsModal()) continue;
                texts.push_back(message->getMessageText()->GetLabel().utf8_string());
                message->EndModal(kMessageOk);
            }
        }
        std::vector<std::string> texts;
    } closer;
    closer.Start(50);
    const auto pumpFor = [](int ms) {
        for (int waited = 0; waited < ms; waited += 20) {
            GuiSession::pump();
            wxMilliSleep(20);
        }
    };
    for (const bool closedFirst : {false, true}) {
        SCOPED_TRACE(closedFirst ? "closed before the answer" : "open");
        // Each case has its own file; with a shared one, the file left by the first case would
        // release the second opener at once.
        const std::string go = environment->folder() / (closedFirst ? "go-closed" : "go-open");
        // At most 20 s, so a failed test leaves no opener behind for long.
        std::ofstream(bin + "/xdg-open") << "#!/bin/sh\ni=0\nwhile [ ! -e '" << go
                                         << "' ] && [ $i -lt 400 ]; do sleep 0.05; i=$((i+1)); done\nexit 3\n";
        std::filesystem::permissions(bin + "/xdg-open", std::filesystem::perms::owner_all);
        closer.texts.clear();
        // Held by pointer so that the second case can destroy it while the opener is still
        // waiting.
        auto about = std::make_unique<WindowAbout>(nullptr, "WindowAbout", wxSize(450, 420));
        about->Show();
        const auto clicked = std::chrono::steady_clock::now();
        mouseOn(about->getWebLink(), wxEVT_LEFT_DOWN);
        // The script cannot end before the `go` file exists, so a click that waited for it would
        // take far longer than a second.
        EXPECT_LT(std::chrono::steady_clock::now() - clicked, std::chrono::seconds(1)) << "waited for the opener";
        // About 16 timer ticks (800 / 50), enough to catch a message told too early.
        pumpFor(800);
        EXPECT_TRUE(closer.texts.empty()) << "told before the opener answered";
        if (closedFirst) {
            about->Hide();
            about.reset();
        }
        std::ofstream(go) << "x";
        // Stops at the first message, or after about 10 seconds; the further 600 ms would bring
        // out a second one.
        for (int waited = 0; waited < 10000 && closer.texts.empty(); waited += 50) pumpFor(50);
        pumpFor(600);
        ASSERT_EQ(closer.texts.size(), 1u) << "the late failure was not told once";
        EXPECT_NE(closer.texts[0].find("No program could be started to open this link"), std::string::npos)
            << closer.texts[0];
        EXPECT_NE(closer.texts[0].find("https://www.example.com/"), std::string::npos) << closer.texts[0];
        if (about) about->Hide();
    }
}

INSTANTIATE_TEST_SUITE_P(Programs, WindowAboutTest, ::testing::Values("KX5", "QZM"));

}  // namespace
