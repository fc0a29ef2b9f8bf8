#include "recovery-app/SaveThread.h"
#include "platform/PosixFile.h"

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <iostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "testsupport/FileSizeLimit.h"
#include "testsupport/LogCapture.h"
#include "testsupport/VolumeMount.h"
#include "testsupport/RandomBytes.h"
#include "testsupport/RefusingVolume.h"
#include "testsupport/ScratchFolder.h"
#include "testsupport/ShellCommand.h"

namespace {

using TestSupport::randomBytes;

using KXApp::SaveThread;
using KXApp::SaveThreadEvent;
using KXApp::SaveThreadEventFileSaveFailed;

bool exists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

std::set<std::string> namesIn(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename());
    return names;
}

ino_t inodeOf(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// A tmpfs mounted over a fresh folder while the object lives (root only).
class TmpfsMount {
public:
    TmpfsMount(const std::string& path, const std::string& options, unsigned long flags = 0) : m_path(path) {
        std::filesystem::create_directories(path);
        m_mounted = ::geteuid() == 0 && ::mount("tmpfs", path.c_str(), "tmpfs", flags, options.c_str()) == 0;
    }
    ~TmpfsMount() {
        if (m_mounted) ::umount2(m_path.c_str(), MNT_DETACH);
    }
    TmpfsMount(const TmpfsMount&) = delete;
    TmpfsMount& operator=(const TmpfsMount&) = delete;

    bool mounted() const { return m_mounted; }

private:
    std::string m_path;
    bool m_mounted = false;
};

struct Outcome {
    int32_t kind = -1;  // the last event of the pair
    ResultCode result = resOK;
    KXApp::SaveFailure why = KXApp::SaveFailure::unknown;
    bool sawStarted = false;
};

// Pops events until every pushed pair has ended; never asserts on time.
// After a failure of the folder the thread waits for its owner: it is told to
// go on.
std::vector<Outcome> collect(SaveThread& thread, size_t pairs) {
    std::vector<Outcome> outcomes;
    Outcome current;
    for (int idle = 0; outcomes.size() < pairs && idle < 600;) {
        std::unique_ptr<SaveThreadEvent> event = thread.popEvent(100);
        if (!event) {
            ++idle;
            continue;
        }
        if (event->getKind() == SaveThreadEvent::kindStarted) {
            current = Outcome{};
            current.sawStarted = true;
            continue;
        }
        current.kind = event->getKind();
        if (auto* failed = dynamic_cast<SaveThreadEventFileSaveFailed*>(event.get())) {
            current.result = failed->getResult();
            current.why = failed->getWhy();
        }
        if (SaveThread::isFolderFailure(current.result)) thread.resume();
        outcomes.push_back(current);
    }
    return outcomes;
}

Outcome saveOne(const std::string& source, const std::string& destination, const bool& pretend = false) {
    SaveThread thread(pretend);
    thread.push(source, destination);
    std::vector<Outcome> outcomes = collect(thread, 1);
    return outcomes.empty() ? Outcome{} : outcomes.front();
}

class SaveThreadTest : public ::testing::Test {
protected:
    std::string makeSource(const std::string& name, size_t size, uint32_t seed = 7) {
        return scratch.write(name, randomBytes(size, seed));
    }
    // The source was saved whole: the destination equals it byte for byte
    // (and by md5sum) and the work file is gone.
    void expectSaved(const std::string& source, const std::string& destination, const std::string& content) {
        EXPECT_FALSE(exists(source)) << source;
        ASSERT_TRUE(exists(destination)) << destination;
        EXPECT_TRUE(ScratchFolder::read(destination) == content) << destination << " differs from its source";
        if (ShellCommand::haveTool("md5sum")) {
            EXPECT_EQ(originalMd5, ShellCommand::md5sumOf(destination));
        }
    }
    // A failed save keeps the source as it was and leaves no destination.
    void expectKept(const std::string& source, const std::string& destination, const std::string& content) {
        EXPECT_TRUE(ScratchFolder::read(source) == content) << source << " was changed";
        EXPECT_FALSE(exists(destination)) << destination << " left behind";
    }

    ScratchFolder scratch;
    std::string originalMd5;
};

TEST_F(SaveThreadTest, MovesWithinOneVolume) {
    const std::string source = makeSource("work/KX0001", 3 * 4096 + 123);
    const std::string content = ScratchFolder::read(source);
    originalMd5 = ShellCommand::md5sumOf(source);
    std::filesystem::create_directories(scratch / "out");
    const ino_t inode = inodeOf(source);

    const Outcome outcome = saveOne(source, scratch / "out/f0001.jpg");

    EXPECT_TRUE(outcome.sawStarted);
    EXPECT_EQ(SaveThreadEvent::kindCompleted, outcome.kind);
    expectSaved(source, scratch / "out/f0001.jpg", content);
    EXPECT_EQ(inode, inodeOf(scratch / "out/f0001.jpg")) << "a rename, not a copy";
}

// In a folder others may write to (mode 1777), links planted at the
// destination's folder or at its name are never followed, by a move or a copy.
TEST_F(SaveThreadTest, LinksPlantedAtTheDestinationAreNotFollowed) {
    const std::string shared = scratch / "shared";
    std::filesystem::create_directories(shared);
    ASSERT_EQ(0, ::chmod(shared.c_str(), 01777));
    const std::string target = scratch / "private";
    std::filesystem::create_directories(target);
    std::filesystem::create_directory_symlink(target, shared + "/scan");
    std::filesystem::create_directories(shared + "/own");
    std::filesystem::create_symlink(target + "/made.jpg", shared + "/own/f.jpg");
    struct Case {
        const char* name;
        std::string destination;
        ResultCode copied;
    } cases[] = {
        {"link at the folder", shared + "/scan/f.jpg", resAccessDenied},
        {"link at the name", shared + "/own/f.jpg", resAlreadyExists},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string source = makeSource("work/KX0002", 5000);
        const std::string content = ScratchFolder::read(source);
        const Outcome moved = saveOne(source, c.destination);
        EXPECT_EQ(SaveThreadEvent::kindFailed, moved.kind);
        SaveThread thread(false);
        EXPECT_EQ(c.copied, thread.copyFile(source, c.destination, false, false, false));
        EXPECT_EQ(content, ScratchFolder::read(source));
        EXPECT_TRUE(std::filesystem::is_empty(target));
    }
}

TEST_F(SaveThreadTest, CopiesAcrossVolumes) {
    TmpfsMount volume(scratch / "card", "size=4m");
    if (!volume.mounted()) GTEST_SKIP() << "mounting a tmpfs needs root";
    for (size_t size : {size_t(0), size_t(1), size_t(4096), size_t(300000)}) {
        SCOPED_TRACE(size);
        const std::string source = makeSource("work/KX" + std::to_string(size), size, uint32_t(size));
        const std::string content = ScratchFolder::read(source);
        originalMd5 = ShellCommand::md5sumOf(source);
        const std::string destination = scratch / ("card/f" + std::to_string(size) + ".bin");

        const Outcome outcome = saveOne(source, destination);

        EXPECT_EQ(SaveThreadEvent::kindCompleted, outcome.kind) << outcome.result;
        expectSaved(source, destination, content);
    }
}

TEST_F(SaveThreadTest, EventsCarryTheKeyAndDestinationAsPushed) {
    const std::string source = makeSource("work/KX0002", 10);
    SaveThread thread(false);
    // A backslash is part of the name, never a separator: the file stays in
    // the folder it was pushed for, however its name reads on other systems.
    std::filesystem::create_directories(scratch / "saved/dated");
    const std::string destination = scratch / "saved/dated/..\\..\\out.bin";
    thread.push(source, destination);
    std::vector<std::unique_ptr<SaveThreadEvent>> events;
    for (int polls = 0; events.size() < 2 && polls < 600; ++polls) {
        if (auto event = thread.popEvent(100)) events.push_back(std::move(event));
    }
    ASSERT_EQ(2u, events.size());
    for (const auto& event : events) {
        EXPECT_EQ(source, event->getSource());
        EXPECT_EQ(destination, event->getDestination());
    }
    EXPECT_EQ(SaveThreadEvent::kindStarted, events[0]->getKind());
    EXPECT_EQ(SaveThreadEvent::kindCompleted, events[1]->getKind());
    EXPECT_TRUE(exists(destination));
    EXPECT_FALSE(exists(scratch / "out.bin"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(scratch / "saved"),
                            std::filesystem::directory_iterator()),
              1) << "only the dated folder";
}

// Nothing replaces a file that is already there, whether by a move or a copy.
TEST_F(SaveThreadTest, NeverReplacesAnExistingDestination) {
    TmpfsMount volume(scratch / "card", "size=4m");
    struct Case {
        const char* name;
        const char* destination;
        bool needsTmpfs;
    };
    const Case cases[] = {
        {"move on one volume", "out/taken.jpg", false},
        {"copy to another volume", "card/taken.jpg", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.needsTmpfs && !volume.mounted()) {
            std::cout << "[  SKIPPED ] " << c.name << ": mounting a tmpfs needs root\n";
            continue;
        }
        const std::string source = makeSource(std::string("work/") + c.name, 5000);
        const std::string content = ScratchFolder::read(source);
        const std::string destination = scratch.write(c.destination, "theirs");

        const Outcome outcome = saveOne(source, destination);

        EXPECT_EQ(SaveThreadEvent::kindFailed, outcome.kind);
        EXPECT_EQ(resAlreadyExists, outcome.result);
        EXPECT_EQ("theirs", ScratchFolder::read(destination));
        EXPECT_TRUE(ScratchFolder::read(source) == content);
    }
}

TEST_F(SaveThreadTest, CopyReportsAnExistingDestinationWithoutTouchingIt) {
    const std::string source = makeSource("work/KX0003", 100);
    LogCapture log;
    bool pretend = false;
    SaveThread thread(pretend);
    const std::string destination = scratch.write("out/taken.jpg", "theirs");
    EXPECT_EQ(resAlreadyExists, thread.copyFile(source, destination, false, false, false));
    EXPECT_TRUE(log.contains(Log::llWarning, "Destination file " + destination + " exists"));
    EXPECT_EQ("theirs", ScratchFolder::read(destination));
    EXPECT_TRUE(exists(source));
    // A folder in the way is not replaced either.
    std::filesystem::create_directories(scratch / "out/folder.jpg");
    EXPECT_NE(resOK, thread.copyFile(source, scratch / "out/folder.jpg", false, false, false));
    EXPECT_TRUE(std::filesystem::is_directory(scratch / "out/folder.jpg"));
    EXPECT_TRUE(exists(source));
}

// A copy carries its destination's name only once it is whole: written
// without a name, or on a file system that makes none (NTFS through FUSE, FAT
// through the kernel or through FUSE, the last without links or a rename that
// never replaces) under a temporary name that passes over a person's file of
// that name. A name taken just before the copy is named stays untouched and
// is told as taken; nothing of the copy is left after any failure.
TEST_F(SaveThreadTest, ACopyGetsItsNameOnlyWhenWhole) {
    const SaveFolders folders(scratch / "out");
    enum class Ending { saved, nameTaken, failed };
    const std::string theirs = ".kx5-save-0.part";
    for (const SaveFolders::Folder& volume : folders.usable()) {
        std::filesystem::create_directories(volume.path);
        std::ofstream(volume.path + "/" + theirs) << "a person's file";
        for (const Ending ending : {Ending::saved, Ending::nameTaken, Ending::failed}) {
            SCOPED_TRACE(std::string(volume.name) + ", ending " + std::to_string(int(ending)));
            const std::string source = makeSource("work/KX0007", 70000, uint32_t(ending));
            const std::string content = ScratchFolder::read(source);
            originalMd5 = ShellCommand::md5sumOf(source);
            const std::string destination = volume.path + "/f.jpg";
            SaveThread thread(false);
            std::set<std::string> whileCopying;
            thread.setBeforeNaming([&](const std::string& named) {
                EXPECT_EQ(named, destination);
                whileCopying = namesIn(volume.path);
                if (ending == Ending::nameTaken) std::ofstream(destination) << "theirs";
            });

            const ResultCode result = thread.copyFile(source, destination, false, false, ending == Ending::failed);

            EXPECT_EQ(whileCopying.count("f.jpg"), 0u) << "the destination's name before the copy was whole";
            EXPECT_EQ(ScratchFolder::read(volume.path + "/" + theirs), "a person's file");
            std::set<std::string> expected{theirs};
            switch (ending) {
                case Ending::saved: {
                    EXPECT_EQ(result, resOK);
                    expectSaved(source, destination, content);
                    struct stat st {};
                    ASSERT_EQ(::stat(destination.c_str(), &st), 0);
                    if (volume.local) { EXPECT_EQ(st.st_mode & 0777, Platform::defaultFileMode()); }
                    expected.insert("f.jpg");
                    break;
                }
                case Ending::nameTaken:
                    EXPECT_EQ(result, resAlreadyExists);
                    EXPECT_TRUE(ScratchFolder::read(destination) == "theirs") << "a name taken meanwhile was replaced";
                    EXPECT_TRUE(ScratchFolder::read(source) == content);
                    expected.insert("f.jpg");
                    break;
                case Ending::failed:
                    EXPECT_EQ(result, resNotImplemented);
                    expectKept(source, destination, content);
                    break;
            }
            EXPECT_EQ(namesIn(volume.path), expected) << "something of the copy left behind";
            std::filesystem::remove(destination);
        }
    }
}

// A volume whose driver refuses a step of the save: refused to set the size
// but keeping what is written, the copy is read back and saved; dropping the
// writes after the refused size (zeros at the source's size), refusing to
// give back what it kept, or failing the close, the file keeps no name,
// nothing is left and the work file stays. The failure says which it was.
TEST_F(SaveThreadTest, AVolumeThatRefusesAStepGetsNoFileThatIsNotWhole) {
    using KXApp::SaveFailure;
    const struct {
        const char* mode;
        ResultCode result;
        SaveFailure why;
    } cases[] = {
        {"refuse-size", resOK, SaveFailure::unknown},
        {"drop-after-refused-size", resIncompleteIO, SaveFailure::notKept},
        {"refuse-size-unreadable", resIOError, SaveFailure::notReadBack},
        {"fail-close", resIOError, SaveFailure::notFinished},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        const RefusingVolume volume(c.mode, scratch / (std::string("kept-") + c.mode), scratch / c.mode);
        if (!volume.ok()) GTEST_SKIP() << volume.why();
        for (const size_t size : {size_t(4097), size_t(300000)}) {
            SCOPED_TRACE(size);
            const std::string source = makeSource("work/KX0009", size, uint32_t(size));
            const std::string content = ScratchFolder::read(source);
            originalMd5 = ShellCommand::md5sumOf(source);
            const std::string destination = volume.path() + "/f" + std::to_string(size) + ".jpg";

            const Outcome outcome = saveOne(source, destination);

            EXPECT_EQ(outcome.result, c.result);
            EXPECT_EQ(outcome.why, c.why);
            if (c.result == resOK) {
                EXPECT_EQ(SaveThreadEvent::kindCompleted, outcome.kind);
                expectSaved(source, destination, content);
            } else {
                EXPECT_EQ(SaveThreadEvent::kindFailed, outcome.kind);
                expectKept(source, destination, content);
                EXPECT_TRUE(std::filesystem::is_empty(volume.path())) << "a temporary file left behind";
            }
        }
    }
}

TEST_F(SaveThreadTest, FakedFailuresKeepTheSourceAndLeaveNoDestination) {
    struct Case {
        const char* name;
        bool accessDenied, outOfSpace, other;
        ResultCode expected;
    };
    const Case cases[] = {
        {"access denied", true, false, false, resAccessDenied},
        {"out of space", false, true, false, resOutOfSpace},
        {"other error", false, false, true, resNotImplemented},
    };
    bool pretend = false;
    SaveThread thread(pretend);
    for (const Case& c : cases) {
        for (size_t size : {size_t(0), size_t(70000)}) {
            SCOPED_TRACE(std::string(c.name) + " size " + std::to_string(size));
            const std::string source = makeSource(std::string("work/") + c.name, size);
            const std::string content = ScratchFolder::read(source);
            const std::string destination = scratch / "out.bin";

            KXApp::SaveFailure why = KXApp::SaveFailure::unknown;
            EXPECT_EQ(c.expected, thread.copyFile(source, destination, c.accessDenied, c.outOfSpace, c.other, &why));
            EXPECT_EQ(why, KXApp::SaveFailure::unknown) << "nothing was written that could be told more of";
            expectKept(source, destination, content);
        }
    }
}

// The switch fakes about one failure in 33; whatever it picks, a faked failure
// must look like a real one: source kept, no destination, no move.
TEST_F(SaveThreadTest, PretendErrorsFailCleanly) {
    constexpr int count = 150;
    std::vector<std::string> contents;
    const bool pretend = true;
    SaveThread thread(pretend);
    for (int i = 0; i < count; ++i) {
        const std::string source = makeSource("work/KX" + std::to_string(i), 100 + i, uint32_t(i));
        contents.push_back(ScratchFolder::read(source));
        thread.push(source, scratch / ("out" + std::to_string(i)));
    }
    const std::vector<Outcome> outcomes = collect(thread, count);
    ASSERT_EQ(size_t(count), outcomes.size());
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        const std::string source = scratch / ("work/KX" + std::to_string(i));
        const std::string destination = scratch / ("out" + std::to_string(i));
        if (outcomes[i].kind == SaveThreadEvent::kindCompleted) {
            EXPECT_TRUE(ScratchFolder::read(destination) == contents[i]);
            EXPECT_FALSE(exists(source));
        } else {
            EXPECT_TRUE(outcomes[i].result == resOutOfSpace || outcomes[i].result == resAccessDenied ||
                        outcomes[i].result == resNotImplemented)
                << outcomes[i].result;
            expectKept(source, destination, contents[i]);
        }
    }
}

TEST_F(SaveThreadTest, MissingOrUnreadableSourcesFail) {
    LogCapture log;
    std::filesystem::create_directories(scratch / "work/folder");
    scratch.write("work/folder/inside", "x");
    const std::string fifo = scratch / "work/fifo";
    ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
    struct Case {
        const char* name;
        std::string source;
        ResultCode expected;
    };
    const Case cases[] = {
        // A second save of an item already saved: its work file is gone.
        {"missing", scratch / "work/gone", resNotFound},
        {"missing folder", scratch / "nowhere/gone", resNotFound},
        // Neither moved (a rename would carry the tree) nor copied.
        {"folder", scratch / "work/folder", resNotFound},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string destination = scratch / "out.bin";
        const Outcome outcome = saveOne(c.source, destination);
        EXPECT_EQ(SaveThreadEvent::kindFailed, outcome.kind);
        EXPECT_EQ(c.expected, outcome.result);
        EXPECT_FALSE(exists(destination));
        EXPECT_TRUE(log.contains(Log::llWarning, "Source file " + c.source + " does not exist"));
    }
    // The copy reports the mapped error of a source it cannot open (a FIFO
    // would block a reader, so the platform refuses it).
    bool pretend = false;
    SaveThread thread(pretend);
    EXPECT_EQ(resInvalidRequestType, thread.copyFile(fifo, scratch / "out.bin", false, false, false));
    EXPECT_FALSE(exists(scratch / "out.bin"));
    EXPECT_TRUE(exists(fifo));
    EXPECT_EQ("x", ScratchFolder::read(scratch / "work/folder/inside"));
}

// A source that ends before its size: the read failed, the disk is not full,
// so the file must fail for good rather than ask for more space.
TEST_F(SaveThreadTest, ASourceThatCannotBeReadWholeIsAReadError) {
    std::string source;
    for (const char* candidate : {"/sys/devices/system/cpu/online", "/sys/kernel/mm/transparent_hugepage/enabled",
                                  "/sys/power/state"}) {
        struct stat st {};
        if (::stat(candidate, &st) == 0 && S_ISREG(st.st_mode) &&
            uint64_t(st.st_size) > ScratchFolder::read(candidate).size()) {
            source = candidate;
            break;
        }
    }
    if (source.empty()) GTEST_SKIP() << "no sysfs file that reads shorter than its size";
    const std::string before = ScratchFolder::read(source);
    bool pretend = false;
    SaveThread thread(pretend);
    const std::string destination = scratch / "out.bin";

    EXPECT_EQ(resIOError, thread.copyFile(source, destination, false, false, false));
    expectKept(source, destination, before);
}

TEST_F(SaveThreadTest, OutOfSpaceKeepsTheSource) {
    const std::string source = makeSource("work/KX0004", 256 * 1024);
    const std::string content = ScratchFolder::read(source);
    {
        SCOPED_TRACE("file-size limit");
        bool pretend = false;
        SaveThread thread(pretend);
        FileSizeLimit limit(64 * 1024);
        EXPECT_EQ(resOutOfSpace, thread.copyFile(source, scratch / "out.bin", false, false, false));
    }
    expectKept(source, scratch / "out.bin", content);

    TmpfsMount volume(scratch / "card", "size=64k");
    if (!volume.mounted()) GTEST_SKIP() << "mounting a tmpfs needs root";
    SCOPED_TRACE("small tmpfs");
    const Outcome outcome = saveOne(source, scratch / "card/out.bin");
    EXPECT_EQ(SaveThreadEvent::kindFailed, outcome.kind);
    EXPECT_EQ(resOutOfSpace, outcome.result);
    expectKept(source, scratch / "card/out.bin", content);
}

TEST_F(SaveThreadTest, AReadOnlyFolderIsAccessDenied) {
    const std::string source = makeSource("work/KX0005", 1000);
    const std::string content = ScratchFolder::read(source);
    // Root writes anywhere, so it gets a read-only tmpfs; others a folder
    // without write permission.
    TmpfsMount volume(scratch / "locked", "size=1m", MS_RDONLY);
    if (::geteuid() != 0) {
        ASSERT_EQ(0, ::chmod((scratch / "locked").c_str(), 0555));
    } else if (!volume.mounted()) {
        GTEST_SKIP() << "could not mount a read-only tmpfs";
    }
    const Outcome outcome = saveOne(source, scratch / "locked/out.bin");
    EXPECT_EQ(SaveThreadEvent::kindFailed, outcome.kind);
    EXPECT_EQ(resAccessDenied, outcome.result);
    expectKept(source, scratch / "locked/out.bin", content);
    if (::geteuid() != 0) ::chmod((scratch / "locked").c_str(), 0755);
}

// The destination folder is moved away while files are queued for it: the
// failure says the folder is gone, and the files behind wait, untouched, for
// the owner's answer instead of each failing alike; resumed, they are saved.
TEST_F(SaveThreadTest, AFolderGoneIsToldOnceAndTheQueueWaitsForTheAnswer) {
    const std::string folder = scratch / "saved/Scan";
    std::filesystem::create_directories(folder);
    std::vector<std::string> contents;
    for (int i = 0; i < 4; ++i)
        contents.push_back(ScratchFolder::read(makeSource("work/KX" + std::to_string(i), 3000, uint32_t(i))));
    auto source = [&](int i) { return scratch / ("work/KX" + std::to_string(i)); };
    auto destination = [&](int i) { return folder + "/out" + std::to_string(i); };
    bool pretend = false;
    SaveThread thread(pretend);
    thread.push(source(0), destination(0));
    ASSERT_EQ(collect(thread, 1).size(), 1u);
    std::filesystem::rename(folder, scratch / "saved/moved");
    for (int i = 1; i < 4; ++i) thread.push(source(i), destination(i));

    std::unique_ptr<SaveThreadEvent> started = thread.popEvent(30000);
    ASSERT_NE(started, nullptr);
    EXPECT_EQ(started->getKind(), SaveThreadEvent::kindStarted);
    std::unique_ptr<SaveThreadEvent> failed = thread.popEvent(30000);
    ASSERT_NE(failed, nullptr);
    ASSERT_EQ(failed->getKind(), SaveThreadEvent::kindFailed);
    EXPECT_EQ(static_cast<SaveThreadEventFileSaveFailed&>(*failed).getResult(), resDirectoryNotFound);
    EXPECT_EQ(failed->getDestination(), destination(1));
    // Nothing more happens until the owner answers.
    EXPECT_EQ(thread.popEvent(300), nullptr);
    for (int i = 1; i < 4; ++i) EXPECT_TRUE(ScratchFolder::read(source(i)) == contents[i]) << i;

    std::filesystem::create_directories(folder);  // as the owner does on "try again"
    thread.push(source(1), destination(1));
    thread.resume();
    const std::vector<Outcome> outcomes = collect(thread, 3);
    ASSERT_EQ(outcomes.size(), 3u);
    for (const Outcome& outcome : outcomes) EXPECT_EQ(outcome.kind, SaveThreadEvent::kindCompleted);
    EXPECT_TRUE(ScratchFolder::read(scratch / "saved/moved/out0") == contents[0]);
    for (int i = 1; i < 4; ++i) {
        EXPECT_TRUE(ScratchFolder::read(destination(i)) == contents[i]) << i;
        EXPECT_FALSE(exists(source(i))) << i;
    }
}

// A name longer than the folder takes is that file's failure, told as such, not
// the folder's (which would stop the whole save with a question about access).
TEST_F(SaveThreadTest, ANameTooLongForTheFolderFailsThatFileAlone) {
    const std::string source = makeSource("work/KX0006", 1000);
    const std::string content = ScratchFolder::read(source);
    const std::string destination = scratch / (std::string(300, 'n') + ".jpg");
    const Outcome outcome = saveOne(source, destination);
    EXPECT_EQ(SaveThreadEvent::kindFailed, outcome.kind);
    EXPECT_EQ(resNameTooLong, outcome.result);
    EXPECT_TRUE(ScratchFolder::read(source) == content) << source << " was changed";
}

// The ring holds 32 events, 16 saved pairs; the thread then waits for room.
// Destroying it must let it finish the pair it is on and drop the rest unsaved
// (a destructor that only joined would wait for ever).
TEST_F(SaveThreadTest, DestructorFinishesTheRunningFileAndDropsTheQueue) {
    constexpr int count = 40;
    constexpr int ringPairs = int(KXApp::EventRingQueue<SaveThreadEvent>::capacity) / 2;
    std::vector<std::string> contents;
    {
        bool pretend = false;
        SaveThread thread(pretend);
        for (int i = 0; i < count; ++i) {
            contents.push_back(ScratchFolder::read(makeSource("work/KX" + std::to_string(i), 5000, uint32_t(i))));
            thread.push(scratch / ("work/KX" + std::to_string(i)), scratch / ("out" + std::to_string(i)));
        }
        // Wait until the ring is full: the thread then blocks on the next
        // pair's first event.
        for (int polls = 0; !exists(scratch / ("out" + std::to_string(ringPairs - 1))) && polls < 3000; ++polls)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(exists(scratch / ("out" + std::to_string(ringPairs - 1))));
    }
    for (int i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        const std::string source = scratch / ("work/KX" + std::to_string(i));
        const std::string destination = scratch / ("out" + std::to_string(i));
        if (i < ringPairs || (i == ringPairs && !exists(source))) {
            // The pair after the full ring is saved whole when the thread had
            // taken it before the stop request, else kept whole.
            EXPECT_FALSE(exists(source));
            EXPECT_TRUE(ScratchFolder::read(destination) == contents[i]);
        } else {
            expectKept(source, destination, contents[i]);
        }
    }
}

TEST_F(SaveThreadTest, DestructorOfAnIdleThreadReturns) {
    bool pretend = false;
    auto thread = std::make_unique<SaveThread>(pretend);
    EXPECT_EQ(nullptr, thread->popEvent(0));
    thread.reset();
    SUCCEED();
}

}  // namespace
