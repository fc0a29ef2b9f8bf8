// The Completed page and the burn window inside a running controller: the
// burn button follows disc recording, the page names each save folder with
// the finds it holds now, Open goes to the desktop's handler only with a
// folder still there, Restart returns to the Welcome page, and the burn
// window tells the finds it cannot offer and burns the files on a libburn
// pseudo-drive (checked with 7-Zip and md5sum).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>

#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/grid.h>
#include <wx/stattext.h>
#include <wx/timer.h>

#include "DiscTestSupport.h"
#include "FakeBackend.h"
#include "ControllerTeardown.h"
#include "ShippedProgram.h"
#include "discrec/Backend.h"
#include "discrec/BurnController.h"
#include "fileinf/FileTypes.h"
#include "framework/Utf.h"
#include "platform/Shell.h"
#include "recovery-app/SavedFinds.h"
#include "recovery-app/ScanResult.h"
#include "recovery-app/ScanResultItem.h"
#include "recovery-app/ScanThreadEvents.h"
#include "recovery-ui/KXController.h"
#include "recovery-ui/PageCompleted.h"
#include "recovery-ui/WindowBurn.h"
#include "recovery-ui/WindowMain.h"
#include "testsupport/GuiSession.h"
#include "testsupport/ProgramEnvironment.h"
#include "testsupport/ScratchFolder.h"
#include "testsupport/ShellCommand.h"
#include "widgets/TransparentButton.h"
#include "widgets/TransparentText.h"

using namespace KXUI;

namespace {

class Unavailable : public DiscTest::FakeBackend {
public:
    bool isAvailable() override { return false; }
};

class RecordingShell : public Platform::Shell {
public:
    bool start(const std::string& target, const std::string&) override {
        targets.push_back(target);
        return answer;
    }
    Outcome outcome(const std::string&) override { return later; }
    std::vector<std::string> targets;
    bool answer = true;
    Outcome later = Outcome::Opened;  // of the opener, once started
};

// A label's text with the line breaks of its wrapping (and its own) as spaces.
std::string flatLabel(const wxString& label) {
    std::string text = label.utf8_string();
    for (char& c : text)
        if (c == '\n') c = ' ';
    return text;
}

// Ends every modal message window with Ok as soon as it shows; counts them.
class MessageCloser : public wxTimer {
public:
    MessageCloser() { Start(50); }
    void Notify() override {
        for (wxWindow* window : wxTopLevelWindows) {
            auto* dialog = dynamic_cast<wxDialog*>(window);
            if (dialog == nullptr || !dialog->IsModal() || dynamic_cast<WindowBurn*>(dialog) != nullptr) continue;
            ++closed;
            texts.push_back(textOf(dialog));
            dialog->EndModal(4);
        }
    }
    static std::string textOf(wxWindow* window) {
        std::string text;
        if (auto* label = dynamic_cast<wxStaticText*>(window)) text = flatLabel(label->GetLabel()) + "\n";
        for (wxWindow* child : window->GetChildren()) text += textOf(child);
        return text;
    }
    int closed = 0;
    std::vector<std::string> texts;  // of each window closed
};

// The window as the X screen shows it, into build/kx5-<name>-screenshot.png.
bool screenshot(wxWindow* window, const std::string& name) {
    window->Update();
    GuiSession::pump();
    const wxBitmap bitmap = GuiSession::grabScreen(window->GetScreenRect());
    return bitmap.SaveFile(std::string(KX_BUILD_DIR) + "/kx5-" + name + "-screenshot.png", wxBITMAP_TYPE_PNG);
}

// Runs the toolkit's events for about `ms` milliseconds (timers included).
void pumpFor(int ms) {
    for (int waited = 0; waited < ms; waited += 10) {
        GuiSession::pump();
        wxMilliSleep(10);
    }
}

void click(wxWindow* button) {
    wxCommandEvent event(wxEVT_BUTTON, button->GetId());
    event.SetEventObject(button);
    button->ProcessWindowEvent(event);
}

class CompletedBurnTest : public ::testing::Test {
protected:
    void SetUp() override {
        KX_REQUIRE_GUI();
        if (!std::filesystem::exists(ShippedProgram::folder() / "KX5.OEM")) GTEST_SKIP() << "KX5.OEM not built";
        ShippedProgram::copyTo(base(), false);
        previousBackend = DiscRec::replaceBackend(&recorders);
        controller = std::make_unique<KXController>("KX5.OEM", base().string() + "/");
        controller->closeSplashWindow();
        GuiSession::pump();
    }
    void TearDown() override {
        closeController(controller);
        DiscRec::replaceBackend(previousBackend);
        Platform::setShell(nullptr);
    }
    std::filesystem::path base() const { return environment.folder().path() + "/base"; }
    // A find of the scan saved as `path`.
    void saved(const std::string& path) {
        KXApp::ScanResult* results = controller->getScanResult();
        const std::string key = environment.folder().path() + "/KX" + std::to_string(++finds);
        KXApp::ScanThreadEventFileRecoverableContent found("", 1000, key, ftJFIFJPEG);
        results->dispatchEvent(found);
        ScanResultItem* item = results->findItem(key);
        ASSERT_NE(item, nullptr);
        item->setWorkFilePath(path);
        item->setSaveResult(resOK);
    }
    PageCompleted* showCompleted() {
        controller->showPage(pkCompleted);
        GuiSession::pump();
        return dynamic_cast<PageCompleted*>(controller->getPage());
    }

    ProgramEnvironment environment;
    DiscTest::FakeBackend recorders;
    DiscRec::Backend* previousBackend = nullptr;
    std::unique_ptr<KXController> controller;
    int finds = 0;
};

TEST_F(CompletedBurnTest, BurnIsOfferedOnlyForSavedFilesWithDiscRecording) {
    PageCompleted* page = showCompleted();
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(page->isBackEnabled());
    // Previous does nothing here, and looks it: the button and its caption are disabled.
    EXPECT_FALSE(controller->getMainWindow()->getPreviousButton()->IsEnabled());
    EXPECT_FALSE(controller->getMainWindow()->getPreviousCaption()->IsEnabled());
    // Nothing was saved: there is nothing to burn.
    EXPECT_FALSE(page->getBurnButton()->IsEnabled());
    EXPECT_FALSE(page->getBurnLabel()->IsEnabled());
    EXPECT_TRUE(screenshot(controller->getMainWindow(), "completed-inprocess"));

    KXApp::ScanResult* results = controller->getScanResult();
    ASSERT_NE(results, nullptr);
    const std::string key = environment.folder().path() + "/KX0000000000000001";
    KXApp::ScanThreadEventFileRecoverableContent found("", 1000, key, ftJFIFJPEG);
    results->dispatchEvent(found);
    ASSERT_NE(results->findItem(key), nullptr);
    results->findItem(key)->setSaveResult(resOK);
    page->updateState();
    EXPECT_TRUE(page->getBurnButton()->IsEnabled());
    EXPECT_TRUE(page->getBurnLabel()->IsEnabled());
    EXPECT_TRUE(page->getOpenButton()->IsShown());
    EXPECT_EQ(page->getBurnLabel()->GetLabel(), "Burn to CD or DVD");

    Unavailable none;
    DiscRec::replaceBackend(&none);
    page->updateState();
    EXPECT_FALSE(page->getBurnButton()->IsEnabled());
    EXPECT_FALSE(page->getBurnLabel()->IsEnabled());
    DiscRec::replaceBackend(&recorders);
}

// Every state and type of a medium has its words in the shipped texts: the
// recorder list never shows an internal name.
TEST_F(CompletedBurnTest, EveryMediumStateAndTypeHasItsText) {
    for (int32_t state = 0; state <= DiscRec::Unknown; ++state) {
        const std::string key = std::string("WindowBurn.Disc") + DiscRec::getMediaLoadStateName(state);
        EXPECT_TRUE(controller->hasTranslation(key)) << key;
    }
    for (int32_t type = 0; type <= DiscRec::mtBDRE; ++type) {
        const std::string key = std::string("WindowBurn.DiscType") + DiscRec::getMediaTypeName(type);
        EXPECT_TRUE(controller->hasTranslation(key)) << key;
    }
    EXPECT_TRUE(controller->hasTranslation("WindowBurn.DiscTypeUnknown"));
}

TEST_F(CompletedBurnTest, OpenGoesToTheFolderOfTheSavedFilesAndAFailureIsTold) {
    ScratchFolder root;
    saved(root.write("scan/a.jpg", "1"));
    if (HasFatalFailure()) return;
    RecordingShell shell;
    Platform::setShell(&shell);
    PageCompleted* page = showCompleted();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(flatLabel(page->getInfoLabel()->GetLabel()).find("1 files were saved in " + root / "scan" + "  Open"), 0u)
        << page->getInfoLabel()->GetLabel();
    click(page->getOpenButton());
    ASSERT_EQ(shell.targets.size(), 1u);
    EXPECT_EQ(shell.targets[0], root / "scan");

    shell.answer = false;
    MessageCloser closer;
    click(page->getOpenButton());
    EXPECT_EQ(closer.closed, 1);
    EXPECT_EQ(controller->getPage(), page);

    // An opener that was still running after the wait and then failed (no
    // file manager found on a slow machine) is told once, as soon as it ends.
    shell.answer = true;
    shell.later = Platform::Shell::Outcome::Pending;
    click(page->getOpenButton());
    pumpFor(600);
    EXPECT_EQ(closer.closed, 1);
    shell.later = Platform::Shell::Outcome::Failed;
    for (int waited = 0; waited < 3000 && closer.closed < 2; waited += 50) pumpFor(50);
    EXPECT_EQ(closer.closed, 2);
    pumpFor(600);
    EXPECT_EQ(closer.closed, 2);
}

// The system's opener takes its time to find that nothing opens the folder
// (a stand-in that answers only when the test lets it): Open returns at once,
// nothing is told meanwhile, and the failure is told when it comes, also
// once another page shows.
TEST_F(CompletedBurnTest, OpenDoesNotWaitForTheOpenerAndItsLateFailureIsTold) {
    ScratchFolder root;
    saved(root.write("scan/a.jpg", "1"));
    if (HasFatalFailure()) return;
    const std::string bin = root / "bin";
    std::filesystem::create_directories(bin);
    const char* path = std::getenv("PATH");
    environment.set("PATH", bin + ":" + (path != nullptr ? path : "/usr/bin:/bin"));
    Platform::setShell(nullptr);
    MessageCloser closer;
    for (const bool leave : {false, true}) {
        SCOPED_TRACE(leave ? "the Welcome page shown meanwhile" : "on the page");
        const std::string go = root / (leave ? "go-left" : "go-stayed");
        // At most 20 s, so a failed test leaves no opener behind for long.
        std::ofstream(bin + "/xdg-open") << "#!/bin/sh\ni=0\nwhile [ ! -e '" << go
                                         << "' ] && [ $i -lt 400 ]; do sleep 0.05; i=$((i+1)); done\nexit 3\n";
        std::filesystem::permissions(bin + "/xdg-open", std::filesystem::perms::owner_all);
        PageCompleted* page = showCompleted();
        ASSERT_NE(page, nullptr);
        const int told = closer.closed;
        const auto clicked = std::chrono::steady_clock::now();
        click(page->getOpenButton());
        EXPECT_LT(std::chrono::steady_clock::now() - clicked, std::chrono::seconds(1)) << "waited for the opener";
        pumpFor(800);
        EXPECT_EQ(closer.closed, told) << "told before the opener answered";
        if (leave) {
            controller->showPage(pkWelcome);
            GuiSession::pump();
        }
        std::ofstream(go) << "x";
        for (int waited = 0; waited < 10000 && closer.closed == told; waited += 50) pumpFor(50);
        pumpFor(600);
        ASSERT_EQ(closer.closed, told + 1) << "the late failure was not told once";
        EXPECT_NE(closer.texts.back().find("The folder " + root / "scan" + " could not be opened"), std::string::npos)
            << closer.texts.back();
    }
}

// A save split between two folders, whose folders are then moved away,
// emptied or replaced by a link: the page names each folder with what it
// holds now, and Open opens only a folder that is there and holds finds,
// else says why in words.
TEST_F(CompletedBurnTest, EachFolderIsNamedWithWhatItHoldsAndOnlyAFolderThereIsOpened) {
    namespace fs = std::filesystem;
    ScratchFolder root;
    const std::string first = root / "first", second = root / "second";
    for (const char* name : {"first/a.jpg", "first/b.jpg", "second/c.jpg"}) saved(root.write(name, name));
    if (HasFatalFailure()) return;
    root.write("elsewhere/a.jpg", "first/a.jpg");
    RecordingShell shell;
    Platform::setShell(&shell);
    MessageCloser closer;
    struct Step {
        const char* what;
        std::function<void()> change;
        std::vector<std::string> lines;  // of the folders, in order
        std::string opened;              // or empty, and the box says `told`
        std::string told;
    };
    const Step steps[] = {
        {"as saved", [] {}, {first + ": 2 files", second + ": 1 files"}, first, ""},
        {"one find deleted", [&] { fs::remove(first + "/b.jpg"); },
         {first + ": 1 files; the other 1 saved there were moved or deleted", second + ": 1 files"}, first, ""},
        {"first moved away", [&] { fs::rename(first, root / "first moved"); },
         {first + ": gone, moved or deleted; the 2 files saved there went with it", second + ": 1 files"}, second,
         ""},
        {"second emptied", [&] { fs::remove(second + "/c.jpg"); },
         {first + ": gone", second + ": 0 files"}, "", "The folder " + first + " is gone: it was moved or deleted"},
        {"first replaced by a link", [&] { fs::create_directory_symlink(root / "elsewhere", first); },
         {first + ": a link or another user's folder stands there now", second + ": 0 files"}, "",
         "The folder " + first + " is not opened: a link"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        PageCompleted* page = showCompleted();
        ASSERT_NE(page, nullptr);
        const std::string info = flatLabel(page->getInfoLabel()->GetLabel());
        EXPECT_EQ(info.find("3 files were saved in "), 0u) << info;
        size_t at = 0;
        for (const std::string& line : step.lines) {
            at = info.find(" " + line, at);
            EXPECT_NE(at, std::string::npos) << line << "\n" << info;
        }
        if (std::string(step.what) == "first moved away") {
            pumpFor(500);  // drawn
            EXPECT_TRUE(screenshot(controller->getMainWindow(), "completed-folder-gone"));
        }
        shell.targets.clear();
        const int told = closer.closed;
        click(page->getOpenButton());
        for (int waited = 0; waited < 2000 && closer.closed == told && step.opened.empty(); waited += 50) pumpFor(50);
        if (!step.opened.empty()) {
            EXPECT_EQ(shell.targets, std::vector<std::string>{step.opened});
            EXPECT_EQ(closer.closed, told);
        } else {
            EXPECT_TRUE(shell.targets.empty()) << shell.targets.front();
            ASSERT_EQ(closer.closed, told + 1);
            EXPECT_NE(closer.texts.back().find(step.told), std::string::npos) << closer.texts.back();
        }
        controller->showPage(pkWelcome);
        GuiSession::pump();
    }
}

TEST_F(CompletedBurnTest, RestartShowsTheWelcomePage) {
    PageCompleted* page = showCompleted();
    ASSERT_NE(page, nullptr);
    click(page->getRestartButton());
    GuiSession::pump();
    EXPECT_EQ(controller->getPageKind(), pkWelcome);
    ASSERT_NE(controller->getScanResult(), nullptr);
    EXPECT_EQ(controller->getScanResult()->getItemCount(), 0u);
}

TEST_F(CompletedBurnTest, WithoutRecorderStartStaysDisabledAndCancelCloses) {
    controller->refreshRecorderList();
    ASSERT_TRUE(controller->getRecorders().empty());
    WindowBurn window(controller->getMainWindow(), "WindowBurn", wxSize(500, 300));
    bool startEnabled = true;
    int rows = -1;
    wxString status;
    controller->getMainWindow()->CallAfter([&] {
        startEnabled = window.getStartButton()->IsEnabled();
        rows = window.getGrid()->GetNumberRows();
        status = window.getStatus()->GetLabel();
        click(window.getCancelButton());
    });
    EXPECT_EQ(window.run({PendingFile{base().string() + "/KX5.OEM", 1, false}}), 16);
    EXPECT_FALSE(startEnabled);
    EXPECT_EQ(rows, 0);
    // Said, not a request to choose from an empty list.
    EXPECT_TRUE(status.StartsWith("No CD or DVD recorder was found")) << status;
}

// Saved finds no longer where they were saved are counted, with where they
// went, before Start; none left to burn leaves Start off.
TEST_F(CompletedBurnTest, FindsNotWhereTheyWereSavedAreToldBeforeStart) {
    controller->refreshRecorderList();
    ScratchFolder root;
    const std::string kept = root.write("kept/a.jpg", "1");
    const std::string moved = root.write("moved/b.jpg", "2");
    const std::string movedToo = root.write("moved/c.jpg", "3");
    std::filesystem::rename(root / "moved", root / "moved away");
    struct Case {
        std::vector<std::string> saved;
        std::string told;
    };
    const Case cases[] = {
        {{kept, moved, movedToo},
         "2 of the 3 saved files are not offered: they are no longer where they were saved. " + root / "moved" +
             ": gone, moved or deleted; the 2 files saved there went with it"},
        {{moved}, "1 of the 1 saved files are not offered"},
    };
    for (const Case& c : cases) {
        WindowBurn window(controller->getMainWindow(), "WindowBurn", wxSize(500, 300));
        wxString status;
        uint32_t offered = 99;
        controller->getMainWindow()->CallAfter([&] {
            status = window.getStatus()->GetLabel();
            offered = window.getController()->getTotalCount();
            click(window.getCancelButton());
        });
        EXPECT_EQ(window.run(KXApp::locateSavedFinds(c.saved)), 16);
        EXPECT_EQ(offered, c.saved.size() == 3 ? 1u : 0u);
        EXPECT_NE(flatLabel(status).find(c.told), std::string::npos) << status;
    }
}

// A file deleted after the window opened: Start says why nothing starts.
TEST_F(CompletedBurnTest, AFileGoneBeforeStartIsToldAndNothingIsWritten) {
    DiscRec::replaceBackend(nullptr);
    const std::string iso = environment.folder().path() + "/disc.iso";
    DiscTest::PseudoDrives drives({"stdio:" + iso});
    controller->refreshRecorderList();
    ASSERT_EQ(controller->getRecorders().size(), 1u);
    ScratchFolder files;
    const std::string gone = files.write("a.jpg", "1");
    WindowBurn window(controller->getMainWindow(), "WindowBurn", wxSize(500, 300));
    wxString status;
    controller->getMainWindow()->CallAfter([&] {
        std::filesystem::remove(gone);
        window.getGrid()->SelectRow(0);
        window.CallAfter([&] {
            click(window.getStartButton());
            status = window.getStatus()->GetLabel();
            click(window.getCancelButton());
        });
    });
    EXPECT_EQ(window.run({PendingFile{gone, 1, false}}), 16);
    EXPECT_EQ(flatLabel(status).find("Not started: The file or device was not found."), 0u) << status;
    EXPECT_FALSE(std::filesystem::exists(iso) && std::filesystem::file_size(iso) > 0);
}

TEST_F(CompletedBurnTest, BurnsTheFilesOnAPseudoDriveAndRefusesToCloseMeanwhile) {
    DiscRec::replaceBackend(nullptr);
    const std::string iso = environment.folder().path() + "/disc.iso";
    DiscTest::PseudoDrives drives({"stdio:" + iso});
    controller->refreshRecorderList();
    ASSERT_EQ(controller->getRecorders().size(), 1u);

    ScratchFolder files;
    const std::string first = DiscTest::makeFile(files, "first.jpg", 64 << 20);
    const std::string second = DiscTest::makeFile(files, "second.txt", 1234);

    WindowBurn window(controller->getMainWindow(), "WindowBurn", wxSize(500, 300));
    MessageCloser closer;
    bool closeRefused = false;
    wxTimer driver;
    bool started = false;
    bool shot = false;
    bool shotWriting = false;
    driver.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        BurnController* burn = window.getController();
        if (burn == nullptr) return;
        if (!started) {
            window.getGrid()->SelectRow(0);
            window.CallAfter([&] {
                EXPECT_TRUE(window.getStartButton()->IsEnabled());
                click(window.getStartButton());
            });
            started = true;
        } else if (burn->getState() != bsIdle && burn->getState() != bsCompletedOK && burn->getState() != bsFailed &&
                   !closeRefused) {
            closeRefused = !window.Close() && window.IsShown();
        }
        // A shot at every tick while busy: the last one shows the latest state, drawn.
        const bool busy = burn->getState() != bsIdle && burn->getState() != bsCompletedOK && burn->getState() != bsFailed;
        if (busy && !shotWriting) {
            shot = screenshot(&window, "burn-inprocess");
            shotWriting = burn->getState() == bsWriting && burn->getCompletedSize() == 0 && shot;
        }
    });
    driver.Start(100);
    EXPECT_EQ(window.run({PendingFile{first, 64 << 20, false}, PendingFile{second, 1234, false}}), 4);
    driver.Stop();
    EXPECT_TRUE(closeRefused);
    EXPECT_TRUE(shot);
    EXPECT_EQ(closer.closed, 1);
    const auto image = DiscTest::filesBy7zip(iso);
    ASSERT_EQ(image.size(), 2u);
    EXPECT_EQ(image.at("first.jpg"), DiscTest::md5Of(first));
    EXPECT_EQ(image.at("second.txt"), DiscTest::md5Of(second));
}

// Cancel while the disc is written, and the window ended from outside then
// (a logout ends every modal window so): the write stops, the window and its
// message say the disc is incomplete, and xorriso finds the image cut short.
TEST_F(CompletedBurnTest, CancelAndALogoutDuringTheWriteStopItAndTellTheDiscIncomplete) {
    if (!ShellCommand::haveTool("xorriso")) GTEST_SKIP() << "xorriso missing";
    DiscRec::replaceBackend(nullptr);
    const std::string incomplete = Utils::toUTF8(controller->translate("WindowBurn.DiscIncomplete"));
    ASSERT_NE(incomplete, "WindowBurn.DiscIncomplete");
    for (const bool logout : {false, true}) {
        SCOPED_TRACE(logout ? "logout" : "Cancel");
        const std::string iso = environment.folder().path() + (logout ? "/logout.iso" : "/cancel.iso");
        // 100 kB/s: the whole disc would take half a minute.
        DiscTest::PseudoDrives drives({"stdio:" + iso}, 100);
        controller->refreshRecorderList();
        ASSERT_EQ(controller->getRecorders().size(), 1u);
        ScratchFolder files;
        const size_t bytes = 3 << 20;
        const std::string file = DiscTest::makeFile(files, "first.jpg", bytes);

        WindowBurn window(controller->getMainWindow(), "WindowBurn", wxSize(500, 300));
        MessageCloser closer;
        wxTimer driver;
        bool started = false;
        bool stopped = false;
        driver.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            BurnController* burn = window.getController();
            if (burn == nullptr || stopped) return;
            if (!started) {
                window.getGrid()->SelectRow(0);
                window.CallAfter([&] { click(window.getStartButton()); });
                started = true;
            } else if (burn->getState() == bsWriting && std::filesystem::exists(iso) &&
                       std::filesystem::file_size(iso) > (64 << 10)) {
                stopped = true;
                if (logout)
                    window.EndModal(wxID_CANCEL);
                else
                    click(window.getCancelButton());
            }
        });
        driver.Start(100);
        const int result = window.run({PendingFile{file, bytes, false}});
        driver.Stop();
        EXPECT_TRUE(stopped);
        EXPECT_EQ(result, logout ? wxID_CANCEL : 4);
        ASSERT_EQ(closer.closed, 1);
        EXPECT_NE(closer.texts[0].find(incomplete), std::string::npos) << closer.texts[0];
        const std::string status = flatLabel(window.getStatus()->GetLabel());
        EXPECT_NE(status.find(incomplete), std::string::npos) << status;
        EXPECT_LT(std::filesystem::file_size(iso), bytes);
        EXPECT_TRUE(DiscTest::isCutShort(iso));
    }
}

}  // namespace
