// The program's own files (settings, debug log, report, the report's
// pictures, a report printed to a file, the toolkit's list of recent files)
// are not written on a card an operation of this run is for: a fake card whose
// volume is mounted over the user's folders, against the same card mounted
// elsewhere.
#include <gtest/gtest.h>

#include <algorithm>

#include <dlfcn.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include <glib-object.h>
#include <wx/filesys.h>
#include <wx/print.h>

#include "QZMFixture.h"
#include "diagnosticsapp/PrintFile.h"
#include "diagnosticsapp/PrintOutputSetting.h"
#include "diagnosticsapp/QZMReport.h"
#include "diagnosticsapp/ReportBuilder.h"
#include "diagnosticsops/OperationBackupRestore.h"
#include "enginetesting/FakeDeviceManager.h"
#include "framework/LogEntry.h"
#include "testsupport/ScopedEnvironment.h"
#include "testsupport/ScratchFolder.h"
#include "testsupport/ShellCommand.h"
#include "testsupport/TmpfsMount.h"
#include "testsupport/UserMounts.h"
#include "uiwindows/MessageButtons.h"

namespace {

namespace fs = std::filesystem;

// The files below `folder`, as paths relative to it.
std::vector<std::string> filesBelow(const std::string& folder) {
    std::vector<std::string> files;
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (it->is_regular_file()) files.push_back(fs::relative(it->path(), folder).string());
    return files;
}

// The toolkit's error messages, kept instead of shown while it lives.
struct ToolkitErrors : wxLog {
    ToolkitErrors() : previous(wxLog::SetActiveTarget(this)) {}
    ~ToolkitErrors() override { wxLog::SetActiveTarget(previous); }
    void DoLogTextAtLevel(wxLogLevel, const wxString& text) override { texts.push_back(text); }
    wxLog* previous;
    std::vector<wxString> texts;
};

template <typename Function>
Function gtk(const char* name) {
    return reinterpret_cast<Function>(::dlsym(RTLD_DEFAULT, name));
}

// The first tree view below `widget` (the print dialog's list of printers).
gpointer treeViewIn(gpointer widget) {
    const auto isA = [](gpointer object, const char* typeGetter) {
        return g_type_check_instance_is_a(static_cast<GTypeInstance*>(object), gtk<GType (*)()>(typeGetter)()) != 0;
    };
    if (isA(widget, "gtk_tree_view_get_type")) return widget;
    if (!isA(widget, "gtk_container_get_type")) return nullptr;
    std::vector<gpointer> children;
    gtk<void (*)(gpointer, void (*)(gpointer, gpointer), gpointer)>("gtk_container_forall")(
        widget, [](gpointer child, gpointer list) { static_cast<std::vector<gpointer>*>(list)->push_back(child); },
        &children);
    for (gpointer child : children)
        if (gpointer found = treeViewIn(child)) return found;
    return nullptr;
}

// Answers Replace when the print dialog asks whether to replace the file
// chosen, within about two seconds of Print.
void replaceIfAsked() {
    static int ticks = 0;
    ticks = 0;
    g_timeout_add(20, [](gpointer) -> gboolean {
        GList* windows = gtk<GList* (*)()>("gtk_window_list_toplevels")();
        bool answered = false;
        for (GList* it = windows; it != nullptr && !answered; it = it->next) {
            if (static_cast<GTypeInstance*>(it->data)->g_class == nullptr ||
                std::string(G_OBJECT_TYPE_NAME(it->data)) != "GtkMessageDialog" ||
                !gtk<gboolean (*)(gpointer)>("gtk_widget_get_visible")(it->data))
                continue;
            gtk<void (*)(gpointer, int)>("gtk_dialog_response")(it->data, -3);  // GTK_RESPONSE_ACCEPT
            answered = true;
        }
        g_list_free(windows);
        return answered || ++ticks > 100 ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
    }, nullptr);
}

// Chooses the file printer in the toolkit's print dialog once it lists it
// and presses Print, as a user would; the dialog runs in a loop of the
// toolkit's own.
void printToFileOnceListed() {
    g_timeout_add(50, [](gpointer) -> gboolean {
        GList* windows = gtk<GList* (*)()>("gtk_window_list_toplevels")();
        bool pressed = false;
        for (GList* it = windows; it != nullptr && !pressed; it = it->next) {
            // A window being destroyed has no class any more.
            if (static_cast<GTypeInstance*>(it->data)->g_class == nullptr ||
                std::string(G_OBJECT_TYPE_NAME(it->data)) != "GtkPrintUnixDialog")
                continue;
            GObject* printer = gtk<GObject* (*)(gpointer)>("gtk_print_unix_dialog_get_selected_printer")(it->data);
            if (printer == nullptr) {
                gpointer list = treeViewIn(it->data);
                gpointer model = list != nullptr ? gtk<gpointer (*)(gpointer)>("gtk_tree_view_get_model")(list) : nullptr;
                if (model == nullptr || gtk<int (*)(gpointer, gpointer)>("gtk_tree_model_iter_n_children")(model, nullptr) == 0)
                    continue;
                gpointer first = gtk<gpointer (*)()>("gtk_tree_path_new_first")();
                gtk<void (*)(gpointer, gpointer, gpointer, gboolean)>("gtk_tree_view_set_cursor")(list, first, nullptr, FALSE);
                gtk<void (*)(gpointer)>("gtk_tree_path_free")(first);
                continue;
            }
            if (std::string(gtk<const char* (*)(GObject*)>("gtk_printer_get_name")(printer)) != "Print to File") continue;
            gtk<void (*)(gpointer, int)>("gtk_dialog_response")(it->data, -5);  // GTK_RESPONSE_OK
            pressed = true;
        }
        g_list_free(windows);
        if (pressed) replaceIfAsked();
        return pressed ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
    }, nullptr);
}

// The toolkit spools print jobs in the temporary folder it saw first, which
// an earlier test of the same process may have removed: made again while
// this lives.
class SpoolFolder {
public:
    SpoolFolder() : m_made(fs::create_directories(g_get_tmp_dir())) {}
    ~SpoolFolder() {
        std::error_code ignored;
        if (m_made) fs::remove_all(g_get_tmp_dir(), ignored);
    }
    SpoolFolder(const SpoolFolder&) = delete;
    SpoolFolder& operator=(const SpoolFolder&) = delete;

private:
    bool m_made;
};

}  // namespace

class OwnFilesOnCardTest : public QZMFixture {
protected:
    // A card "PD:card" with the volume "LD:card1", mounted over the user's
    // folders (home, data, settings; the session's runtime folder is the
    // system's) or over a folder of its own.
    bool startWithCard(bool overUserFolders) {
        return startWithCardOver([this, overUserFolders] {
            return overUserFolders ? std::vector<std::string>{environment->home(), environment->data(),
                                                              environment->registry().path()}
                                   : std::vector<std::string>{elsewhere.path()};
        });
    }
    // The card mounted over the folders `mountPoints` gives in the program's
    // fresh environment.
    bool startWithCardOver(std::function<std::vector<std::string>()> mountPoints) {
        return startProgram([this, mountPoints] {
            auto manager = std::make_unique<EngineTesting::FakeDeviceManager>();
            EngineTesting::FakeDeviceSetup card;
            card.identifier = "PD:card";
            card.uniquePath = elsewhere / "card.img";
            card.blockCount = 2048;
            card.logicalIds = {"LD:card1"};
            manager->plugPhysical(card);
            EngineTesting::FakeDeviceSetup volume;
            volume.identifier = "LD:card1";
            volume.uniquePath = elsewhere / "card1.img";
            volume.blockCount = 2000;
            volume.physicalIds = {"PD:card"};
            volume.mountPoints = mountPoints();
            manager->plugLogical(volume);
            return manager;
        });
    }
    // A backup of the card, queued and not run.
    void queueBackup() {
        auto backup = std::make_unique<OperationBackup>("PD:card");
        backup->setFileName(elsewhere / "backup.img");
        controller->getOperationManager().addOperation(std::move(backup));
    }
    std::vector<std::string> userFiles() const {
        std::vector<std::string> files;
        for (const std::string& folder : {environment->home(), environment->data(), environment->registry().path()})
            for (const std::string& file : filesBelow(folder)) files.push_back(folder + "/" + file);
        return files;
    }

    ScratchFolder elsewhere;
};

// With an operation of the run on the card that holds the user's folders,
// the settings at the end, the debug log, the report saved and the report's
// pictures are not written there, and each is told; the same card mounted
// elsewhere leaves them written as before.
TEST_F(OwnFilesOnCardTest, NothingOfItsOwnGoesOntoACardOfTheRun) {
    for (const bool onCard : {true, false}) {
        SCOPED_TRACE(onCard ? "the card holds the user's folders" : "the card is elsewhere");
        if (!startWithCard(onCard)) GTEST_SKIP() << "no display: run the GUI tests under xvfb-run";
        std::vector<wxString> told;
        const auto messenger = [&told](const wxString& message, const wxString&, int) {
            told.push_back(message);
            return 0x4;
        };
        main->setMessenger(messenger);
        queueBackup();
        const std::string log = environment->home() + "/qzm.log";
        controller->setDebugLogFile(log);
        controller->setDebugLogEnabled(true);
        EXPECT_EQ(fs::exists(log), !onCard);
        EXPECT_EQ(controller->isDebugLogHeld(), onCard);

        auto* report = new QZMReport(main, "Report", wxSize(800, 560));
        report->setMessenger(messenger);
        const std::string saved = environment->home() + "/report.html";
        report->setFileChooser([&](const wxString&, const wxString&, const wxString&, const wxString&) {
            return wxString::FromUTF8(saved);
        });
        EXPECT_EQ(report->getImageFolder() == ReportBuilder::kMemoryFolder, onCard);
        report->rebuildView();
        // The pictures open from where the view and the printout look.
        const std::string html = report->buildHTML();
        const std::regex picture("<img src=\"([^\"]+)\"");
        int pictures = 0;
        for (auto it = std::sregex_iterator(html.begin(), html.end(), picture); it != std::sregex_iterator(); ++it) {
            ++pictures;
            std::string url;
            ASSERT_TRUE(report->getView()->redirectImageURL(wxHTML_URL_IMAGE, (*it)[1].str(), url));
            wxFileSystem files;
            std::unique_ptr<wxFSFile> opened(files.OpenFile(wxString::FromUTF8(url)));
            EXPECT_NE(opened, nullptr) << url;
            files.ChangePathTo(wxString::FromUTF8(report->getImageFolder() + "/"), true);
            opened.reset(files.OpenFile(wxString::FromUTF8((*it)[1].str())));
            EXPECT_NE(opened, nullptr) << "printout: " << (*it)[1].str();
        }
        EXPECT_GT(pictures, 0);
        report->save();
        EXPECT_EQ(fs::exists(saved), !onCard);
        EXPECT_EQ(fs::exists(controller->getAppDataPath()), !onCard) << "the view's pictures";
        report->Destroy();
        GuiSession::pump();

        main->Close(false);
        GuiSession::pump();
        main = nullptr;
        const std::string settings = controller->getConfigurationLocation();
        controller.reset();
        EXPECT_EQ(fs::exists(settings), !onCard);
        if (onCard) {
            EXPECT_EQ(userFiles(), std::vector<std::string>{}) << "nothing made on the card";
            ASSERT_EQ(told.size(), 3u);
            EXPECT_NE(told[0].find("report is not saved"), wxString::npos) << told[0];
            EXPECT_NE(told[0].find(saved), wxString::npos) << told[0];
            EXPECT_NE(told[1].find("settings made in this run are not saved"), wxString::npos) << told[1];
            EXPECT_NE(told[1].find(settings), wxString::npos) << told[1];
            // The held log's lines go with the run: told, not dropped silently.
            EXPECT_NE(told[2].find("debug log of this run is not written"), wxString::npos) << told[2];
            EXPECT_NE(told[2].find(log), wxString::npos) << told[2];
        } else {
            EXPECT_EQ(told, std::vector<wxString>{});
        }
        environment.reset();
    }
}

// Closed while its run goes (Yes to the question), the program tells of its
// own files what an Exit tells, once the run has stopped: the settings not
// saved and the held debug log not written; at a session's end nothing.
TEST_F(OwnFilesOnCardTest, ClosedWhileItsRunGoesItTellsWhatAnExitTells) {
    for (const bool sessionEnds : {false, true}) {
        SCOPED_TRACE(sessionEnds ? "the session ends" : "closed by the user");
        if (!startWithCard(true)) GTEST_SKIP() << "no display: run the GUI tests under xvfb-run";
        std::vector<wxString> told;
        main->setMessenger([&told](const wxString&, const wxString& caption, int flags) {
            told.push_back(caption);
            return (flags & UIWindows::kMessageYes) != 0 ? UIWindows::kMessageYes : UIWindows::kMessageOk;
        });
        queueBackup();
        controller->setDebugLogFile(environment->home() + "/qzm.log");
        controller->setDebugLogEnabled(true);
        ASSERT_TRUE(controller->isDebugLogHeld());
        OperationManager& manager = controller->getOperationManager();
        manager.start();
        // The run waits for the window to take its start: it goes on while
        // the close is asked about.
        ASSERT_TRUE(manager.hasWorker());
        main->Close(sessionEnds);
        EXPECT_TRUE(pumpUntil([this] { return wxTopLevelWindows.Find(main) == nullptr; }, 30))
            << "the window did not go";
        main = nullptr;
        if (sessionEnds) {
            EXPECT_EQ(told, std::vector<wxString>{});
        } else {
            EXPECT_EQ(told, (std::vector<wxString>{"An operation is running", "Settings not saved",
                                                   "Debug log not written"}));
        }
        controller.reset();
        environment.reset();
    }
}

// A report file whose place cannot be told (a view whose server names
// nothing that stores its files: its source moved away) may lie on a card of
// the run: its Save asks first, and a No writes nothing.
TEST_F(OwnFilesOnCardTest, AReportWherePlaceCannotBeToldIsAskedAbout) {
    if (UserMounts::passThroughServer().empty()) GTEST_SKIP() << "built without the pass-through FUSE helper";
    if (!startWithCard(false)) GTEST_SKIP() << "no display: run the GUI tests under xvfb-run";
    ScratchFolder work;  // off the card's folder
    { std::ofstream(work / "source.img") << "served"; }
    UserMounts mounts(work / "mounts");
    const std::string view = mounts.view("a one-file view", work.path(), "source.img", "mounts/view");
    ASSERT_FALSE(view.empty());
    fs::rename(work / "source.img", work / "moved.img");
    queueBackup();
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "Yes" : "No");
        std::vector<std::pair<wxString, int>> told;
        auto* report = new QZMReport(main, "Report", wxSize(800, 560));
        report->setMessenger([&told, yes](const wxString& message, const wxString&, int flags) {
            told.emplace_back(message, flags);
            return yes ? 0x2 : 0x8;
        });
        report->setFileChooser([&](const wxString&, const wxString&, const wxString&, const wxString&) {
            return wxString::FromUTF8(view + "/report.html");
        });
        report->save();
        report->Destroy();
        GuiSession::pump();
        ASSERT_EQ(told.size(), yes ? 2u : 1u);
        EXPECT_NE(told[0].first.find("cannot tell which drive"), wxString::npos) << told[0].first;
        EXPECT_NE(told[0].first.find("holds and names no file or folder"), wxString::npos) << told[0].first;
        EXPECT_EQ(told[0].second & 0x80, 0x80) << "No is the default";
        // Yes: written there, which the view, its source gone, refuses.
        if (yes) { EXPECT_NE(told[1].first.find("could not be saved"), wxString::npos) << told[1].first; }
    }
    EXPECT_TRUE(ScratchFolder::read(work / "moved.img") == "served");
}

// The debug log held for a card of the run is written, with everything
// logged before, once no operation on that card is listed; one queued again
// holds it again.
TEST_F(OwnFilesOnCardTest, AHeldDebugLogIsWrittenWholeOnceTheCardLeavesTheRun) {
    if (!startWithCard(true)) GTEST_SKIP() << "no display: run the GUI tests under xvfb-run";
    OperationManager& manager = controller->getOperationManager();
    queueBackup();
    const std::string log = environment->home() + "/qzm.log";
    controller->setDebugLogFile(log);
    controller->setDebugLogEnabled(true);
    KX_LOG(Log::llInfo) << "logged while held";
    ASSERT_FALSE(fs::exists(log));

    manager.removeOperation(manager.getOperation(0)->getId());
    EXPECT_FALSE(controller->isDebugLogHeld());
    ASSERT_TRUE(fs::exists(log));
    KX_LOG(Log::llInfo) << "logged once written";
    const std::string written = ScratchFolder::read(log);
    queueBackup();
    EXPECT_TRUE(controller->isDebugLogHeld());
    KX_LOG(Log::llInfo) << "logged while held again";
    const std::string text = ScratchFolder::read(log);
    EXPECT_NE(text.find("logged while held"), std::string::npos);
    EXPECT_NE(text.find("logged once written"), std::string::npos);
    EXPECT_EQ(text, written) << "lines written into the log once its card was queued again";
    // Written again once the card leaves the run, the log misses nothing.
    manager.removeOperation(manager.getOperation(0)->getId());
    EXPECT_NE(ScratchFolder::read(log).find("logged while held again"), std::string::npos);
}

// The toolkit's list of recent files (the print dialog adds the file printed
// to) is not written on a card of the run; what it holds is written once that
// card has left the run.
TEST_F(OwnFilesOnCardTest, TheToolkitsRecentFilesStayOffACardOfTheRun) {
    if (!startWithCard(true)) GTEST_SKIP() << "no display: run the GUI tests under xvfb-run";
    using TypeGetter = GType (*)();
    using AddItem = gboolean (*)(gpointer, const char*);
    const auto getType = reinterpret_cast<TypeGetter>(::dlsym(RTLD_DEFAULT, "gtk_recent_manager_get_type"));
    const auto addItem = reinterpret_cast<AddItem>(::dlsym(RTLD_DEFAULT, "gtk_recent_manager_add_item"));
    ASSERT_NE(getType, nullptr);
    ASSERT_NE(addItem, nullptr);
    // A list of its own in the data folder: the toolkit's default one took
    // its folder before the test set the environment.
    fs::create_directories(environment->data());
    const std::string list = environment->data() + "/recently-used.xbel";
    gpointer recent = g_object_new(getType(), "filename", list.c_str(), nullptr);
    // The list writes a while after a change, once the file's type is known,
    // as it tells the change.
    int changes = 0;
    g_signal_connect_swapped(recent, "changed", G_CALLBACK(+[](int* count) { ++*count; }), &changes);
    OperationManager& manager = controller->getOperationManager();
    queueBackup();
    addItem(recent, "file:///report.pdf");
    ASSERT_TRUE(pumpUntil([&] { return changes > 0; }));
    EXPECT_FALSE(fs::exists(list));

    manager.removeOperation(manager.getOperation(0)->getId());
    addItem(recent, "file:///later.pdf");
    EXPECT_TRUE(pumpUntil([&] { return changes > 1; }));
    const std::string text = ScratchFolder::read(list);
    EXPECT_NE(text.find("file:///report.pdf"), std::string::npos);
    EXPECT_NE(text.find("file:///later.pdf"), std::string::npos);
    g_object_unref(recent);
}

// Printing the report to a file through the toolkit's print dialog and its
// file printer: the file chosen is judged before anything is written there.
// On the card it is refused and told, nothing made there; where its place
// cannot be told it is asked about (No by default) and printed only on Yes;
// elsewhere it is a PDF of the report, remembered for the next dialog.
TEST_F(OwnFilesOnCardTest, PrintingToAFileKeepsOffACardOfTheRun) {
    if (!startWithCard(false)) GTEST_SKIP() << "no display: run the GUI tests under xvfb-run";
    const SpoolFolder spool;
    ScratchFolder work;  // off the card's folder
    queueBackup();
    auto* report = new QZMReport(main, "Report", wxSize(800, 560));
    std::vector<std::pair<wxString, int>> told;
    int answer = 0x8;
    report->setMessenger([&](const wxString& message, const wxString&, int flags) {
        told.emplace_back(message, flags);
        return answer;
    });
    // The dialog opens on the file printer and `target`, and Print is pressed.
    std::string target;
    report->setPrinter([&](wxPrintout& printout, wxPrintDialogData& data) {
        if (!setPrintOutputURI(data.GetPrintData(), PrintFile::toURI(target))) return false;
        printToFileOnceListed();
        wxPrinter printer(&data);
        if (!printer.Print(report, &printout, true)) return false;
        data = printer.GetPrintDialogData();
        return true;
    });
    const auto print = [&](const std::string& file) {
        target = file;
        told.clear();
        report->print();
        GuiSession::pump();
    };
    const auto remembered = [&] {
        ConfigNode* config = controller->getConfiguration();
        return config != nullptr && config->hasValue("PrintFileName") ? config->getValue("PrintFileName").getString()
                                                                      : std::string();
    };

    print(elsewhere / "report.pdf");
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].first.find("report is not printed"), wxString::npos) << told[0].first;
    EXPECT_NE(told[0].first.find(elsewhere / "report.pdf"), wxString::npos) << told[0].first;
    EXPECT_EQ(filesBelow(elsewhere.path()), std::vector<std::string>{}) << "nothing made on the card";
    EXPECT_EQ(remembered(), "");

    print(work / "report.pdf");
    EXPECT_EQ(told.size(), 0u);
    ASSERT_TRUE(fs::exists(work / "report.pdf"));
    const ShellCommand::Result info =
        ShellCommand::run("pdfinfo " + ShellCommand::quote(work / "report.pdf") + " | sed -n 's/^Pages: *//p'");
    EXPECT_GE(std::atoi(info.output.c_str()), 1) << info.output;
    EXPECT_EQ(remembered(), work / "report.pdf");

    // A volume too full for the printout: told in QZM's words; what the job
    // began is taken away, a file that was there before is kept as it was.
    TmpfsMount full(4096);
    if (!full.isMounted()) {
        std::cout << "Passed over: a full volume (a tmpfs needs root)\n";
    } else {
        { std::ofstream(full.path() + "/kept.pdf") << "kept"; }
        for (const std::string name : {"new.pdf", "kept.pdf"}) {
            SCOPED_TRACE(name);
            ToolkitErrors errors;
            print(full.path() + "/" + name);
            EXPECT_EQ(errors.texts, std::vector<wxString>{}) << "no box of the toolkit's own";
            ASSERT_EQ(told.size(), 1u);
            EXPECT_NE(told[0].first.find("could not be printed to " + full.path() + "/" + name), wxString::npos)
                << told[0].first;
            EXPECT_EQ(told[0].first.find("kept as it was") != wxString::npos, name == "kept.pdf") << told[0].first;
        }
        EXPECT_EQ(filesBelow(full.path()), std::vector<std::string>{"kept.pdf"});
        EXPECT_EQ(ScratchFolder::read(full.path() + "/kept.pdf"), "kept");
        EXPECT_EQ(remembered(), work / "report.pdf");
    }
    // The same through a link, and over a file with a second name: the file
    // the link leads to and the one of both names are kept as they were.
    TmpfsMount fullOfNames(3 * 4096);
    if (fullOfNames.isMounted()) {
        const std::string at = fullOfNames.path();
        { std::ofstream(at + "/target.pdf") << "target"; }
        { std::ofstream(at + "/named.pdf") << "named"; }
        { std::ofstream(at + "/filler") << std::string(4096, 'f'); }
        fs::create_symlink("target.pdf", at + "/link.pdf");
        fs::create_hard_link(at + "/named.pdf", at + "/twin.pdf");
        for (const std::string name : {"link.pdf", "twin.pdf"}) {
            SCOPED_TRACE(name);
            print(at + "/" + name);
            ASSERT_EQ(told.size(), 1u);
            EXPECT_NE(told[0].first.find("kept as it was"), wxString::npos) << told[0].first;
        }
        EXPECT_EQ(ScratchFolder::read(at + "/target.pdf"), "target");
        EXPECT_EQ(fs::read_symlink(at + "/link.pdf"), "target.pdf");
        EXPECT_EQ(ScratchFolder::read(at + "/named.pdf"), "named");
        EXPECT_EQ(fs::hard_link_count(at + "/twin.pdf"), 2u);
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(at)) names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"filler", "link.pdf", "named.pdf", "target.pdf", "twin.pdf"}));
    }

    if (UserMounts::passThroughServer().empty()) {
        std::cout << "Passed over: a place that cannot be told (no view helper)\n";
    } else {
        // A view whose server names nothing that stores its files (its
        // source moved away): on Yes the toolkit writes there, which the
        // view refuses, and says so.
        { std::ofstream(work / "source.img") << "served"; }
        UserMounts mounts(work / "mounts");
        const std::string view = mounts.view("a one-file view", work.path(), "source.img", "mounts/view");
        ASSERT_FALSE(view.empty());
        fs::rename(work / "source.img", work / "moved.img");
        for (const bool yes : {false, true}) {
            SCOPED_TRACE(yes ? "Yes" : "No");
            answer = yes ? 0x2 : 0x8;
            ToolkitErrors errors;
            print(view + "/report.pdf");
            EXPECT_EQ(errors.texts, std::vector<wxString>{}) << "no box of the toolkit's own";
            ASSERT_EQ(told.size(), yes ? 2u : 1u);
            EXPECT_NE(told[0].first.find("cannot tell which drive"), wxString::npos) << told[0].first;
            EXPECT_NE(told[0].first.find("Print the report"), wxString::npos) << told[0].first;
            EXPECT_EQ(told[0].second & 0x80, 0x80) << "No is the default";
            if (yes) {
                EXPECT_NE(told[1].first.find("could not be printed to " + view + "/report.pdf"), wxString::npos)
                    << told[1].first;
            }
        }
        EXPECT_TRUE(ScratchFolder::read(work / "moved.img") == "served");
    }
    report->Destroy();
    GuiSession::pump();
}

// The toolkit spools a print job in its temporary folder, and the print
// dialog's file chooser writes its settings into the user's folders: while
// one of them lies on a card of the run the dialog is not opened, and that
// is told; once no operation of the run is on that card it opens. A folder
// whose place cannot be told is asked about, No by default.
TEST_F(OwnFilesOnCardTest, PrintingWaitsWhileTheToolkitsFoldersLieOnACardOfTheRun) {
    struct Case {
        const char* name;
        std::function<std::vector<std::string>(const ProgramEnvironment&)> mountPoints;
        std::function<std::string(const ProgramEnvironment&)> told;
    };
    const std::vector<Case> cases{
        {"the user's folders",
         [](const ProgramEnvironment& e) { return std::vector<std::string>{e.home(), e.data(), e.registry().path()}; },
         [](const ProgramEnvironment& e) { return e.registry().path(); }},
        {"the temporary folder", [](const ProgramEnvironment&) { return std::vector<std::string>{g_get_tmp_dir()}; },
         [](const ProgramEnvironment&) { return std::string(g_get_tmp_dir()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!startWithCardOver([&] { return c.mountPoints(*environment); }))
            GTEST_SKIP() << "no display: run the GUI tests under xvfb-run";
        auto* report = new QZMReport(main, "Report", wxSize(800, 560));
        std::vector<wxString> told;
        report->setMessenger([&told](const wxString& message, const wxString&, int) {
            told.push_back(message);
            return 0x4;
        });
        int dialogs = 0;
        report->setPrinter([&dialogs](wxPrintout&, wxPrintDialogData&) { return ++dialogs, false; });
        queueBackup();
        report->print();
        EXPECT_EQ(dialogs, 0);
        ASSERT_EQ(told.size(), 1u);
        EXPECT_NE(told[0].find("report is not printed"), wxString::npos) << told[0];
        EXPECT_NE(told[0].find(c.told(*environment)), wxString::npos) << told[0];

        // A row for the report, on no card of this machine.
        OperationManager& manager = controller->getOperationManager();
        auto other = std::make_unique<OperationBackup>("PD:gone");
        other->setFileName(elsewhere / "other.img");
        manager.addOperation(std::move(other));
        manager.removeOperation(manager.getOperation(0)->getId());
        report->print();
        EXPECT_EQ(dialogs, 1) << "no card of the run holds them any more";
        EXPECT_EQ(told.size(), 1u) << "a dialog closed unprinted tells nothing: " << told.back();
        report->Destroy();
        GuiSession::pump();
        main->Close(false);
        GuiSession::pump();
        main = nullptr;
        controller.reset();
        environment.reset();
    }

    if (UserMounts::passThroughServer().empty()) GTEST_SKIP() << "built without the pass-through FUSE helper";
    if (!startWithCard(false)) GTEST_SKIP() << "no display: run the GUI tests under xvfb-run";
    ScratchFolder work;
    { std::ofstream(work / "source.img") << "served"; }
    UserMounts mounts(work / "mounts");
    const std::string view = mounts.view("a one-file view", work.path(), "source.img", "mounts/view");
    ASSERT_FALSE(view.empty());
    fs::rename(work / "source.img", work / "moved.img");
    const std::string cacheFolder = view + "/cache";
    const ScopedEnvironment cache("XDG_CACHE_HOME", cacheFolder.c_str());
    queueBackup();
    auto* report = new QZMReport(main, "Report", wxSize(800, 560));
    for (const bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "Yes" : "No");
        std::vector<std::pair<wxString, int>> told;
        report->setMessenger([&told, yes](const wxString& message, const wxString&, int flags) {
            told.emplace_back(message, flags);
            return yes ? 0x2 : 0x8;
        });
        int dialogs = 0;
        report->setPrinter([&dialogs](wxPrintout&, wxPrintDialogData&) { return ++dialogs, false; });
        report->print();
        EXPECT_EQ(dialogs, yes ? 1 : 0);
        ASSERT_EQ(told.size(), 1u);
        EXPECT_NE(told[0].first.find(view + "/cache"), wxString::npos) << told[0].first;
        EXPECT_NE(told[0].first.find("cannot tell which drive"), wxString::npos) << told[0].first;
        EXPECT_EQ(told[0].second & 0x80, 0x80) << "No is the default";
    }
    report->Destroy();
    GuiSession::pump();
    EXPECT_TRUE(ScratchFolder::read(work / "moved.img") == "served");
}
