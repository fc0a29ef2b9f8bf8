/*
 * Exercises WorkDirectories, which decides in which folder a scan's temporary work files go,
 * against real folders below a scratch folder. A test fills the list from mount points with
 * rebuildFromMounts, adjusts it with load or the setters, asks for a work file and then checks the
 * result code, the file's folder and what is left on disk. The order matters, since load drops
 * entries whose volume the rebuild did not produce. Free space is mostly dictated through
 * FreeSpaceOverride, and random draws are fixed by seeding, so that outcomes do not hang on the
 * machine. Cases that need a tmpfs or a folder of another user depend on root and are skipped
 * without it.
 */
#include "recovery-app/WorkDirectories.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>

#include <sys/stat.h>

#include <unistd.h>

#include "framework/File.h"
#include "framework/FileSystem.h"
#include "framework/TextUtils.h"
#include "platform/CrtRandom.h"
#include "FreeSpaceOverride.h"
#include "testsupport/LogCapture.h"
#include "testsupport/ScopedEnvironment.h"
#include "testsupport/ScratchFolder.h"
#include "testsupport/TmpfsMount.h"

namespace {

namespace fs = std::filesystem;

constexpr uint64_t GiB = 1073741824;

// Brings a volume path to the form WorkDirectories stores, without the trailing "/". The last
// character is cut without looking at it, so this counts on getVolumePath ending in a separator;
// the root "/" has length 1 and stays as it is.
std::string volumeOf(const std::string& path) {
    std::string volume = Files::getVolumePath(path);
    if (volume.size() > 1) volume.pop_back();
    return volume;
}

// Two scratch locations inside one scratch folder: the temp folder ("tmp",
// priority 1 on its own volume) and a second volume "/kxtest-d" whose path is
// moved into the scratch folder by a stored list.
class WorkDirectoriesTest : public ::testing::Test {
protected:
    // TMPDIR is redirected before m_dirs is constructed, because the default path and priority of
    // the temp volume come from it.
    WorkDirectoriesTest()
        : m_tmpFolder(m_scratch.path() + "/tmp"), m_dFolder(m_scratch.path() + "/d"),
          m_tmpdir("TMPDIR", m_tmpFolder.c_str()) {
        // The folders must exist before volumeOf asks for the volume of one of them.
        fs::create_directories(m_tmpFolder);
        fs::create_directories(m_dFolder);
        m_tempVolume = volumeOf(m_tmpFolder);
        m_dirs.setScratchName("KXScratch");
        m_dirs.rebuildFromMounts(std::vector<WorkDirectories::FixedVolume>{{{m_tempVolume}}, {{"/kxtest-d"}}});
        // Only the second volume is named here, so the temp volume keeps its defaults: the TMPDIR
        // folder, enabled, priority 1. The tests address the temp folder as index 0 and this
        // location as index 1.
        m_dirs.load("/kxtest-d|" + m_dFolder + "|true|2");
    }

    // The work folders this run made (empty when none yet).
    std::string tmpWork() const { return madeUnder(m_tmpFolder); }
    std::string dWork() const { return madeUnder(m_dFolder); }
    // A work file in each location makes both work folders.
    void makeBothWorkFolders() {
        // The index is the location switched off for that round: with 1 off the file can only go
        // to the temp folder, with 0 off only to the second one. Each location is enabled again
        // before the next round.
        for (size_t off : {1, 0}) {
            m_dirs.setEnabled(off, false);
            ResultCode result = resInternalError;
            ASSERT_TRUE(m_dirs.createWorkFile(1, result));
            m_dirs.setEnabled(off, true);
        }
    }
    std::string madeUnder(const std::string& path) const {
        // The match is on the location's configured path, so a test that moves a location
        // elsewhere gets an empty string for the old folder.
        for (size_t i = 0; i < m_dirs.size(); ++i)
            if (m_dirs.at(i).path == path) return m_dirs.getMadeWorkFolder(m_dirs.at(i));
        return {};
    }

    // The declaration order is the initialization order: the folder paths need m_scratch, m_tmpdir
    // needs m_tmpFolder, and m_dirs comes after the environment is set. Destruction runs
    // backwards, so the scratch folder outlives everything that refers to it.
    ScratchFolder m_scratch;
    std::string m_tmpFolder;
    std::string m_dFolder;
    ScopedEnvironment m_tmpdir;
    std::string m_tempVolume;
    WorkDirectories m_dirs;
};

// A device mounted in several places yields one location. The temp volume wins over a shorter
// mount point that follows it, because the default temp path and priority 1 hang on that match.
TEST_F(WorkDirectoriesTest, MountPointChoiceAndPriorities) {
    struct Case {
        std::vector<std::string> mountPoints;
        std::string volume;
    } cases[] = {
        {{"/mnt/e/", "/mnt/f/data"}, "/mnt/e"},     // shortest, trailing "/" removed
        {{"/mnt/x", "/mnt/y"}, "/mnt/y"},           // equal length: the later one
        {{"/a/very/long/one", m_tempVolume, "/b"}, m_tempVolume},  // the temp volume stops the walk
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.volume);
        WorkDirectories dirs;
        // The second device has no mount points and must add no entry, which is why one location
        // is expected.
        dirs.rebuildFromMounts(std::vector<WorkDirectories::FixedVolume>{{c.mountPoints}, {{}}});
        ASSERT_EQ(1u, dirs.size());
        EXPECT_EQ(c.volume, dirs.at(0).volume);
        EXPECT_TRUE(dirs.at(0).enabled);
        EXPECT_EQ(c.volume == m_tempVolume ? 1 : 2, dirs.at(0).priority);
        // The temp volume's location starts in the TMPDIR folder; another volume's starts at its
        // mount point.
        if (c.volume == m_tempVolume) EXPECT_EQ(m_tmpFolder, dirs.at(0).path);
        else EXPECT_EQ(c.volume, dirs.at(0).path);
    }
    // A later device of the same volume replaces the earlier; the list is sorted.
    WorkDirectories dirs;
    // "/z/" becomes "/z" once its slash is removed, so it meets the first device and three devices
    // give two entries.
    dirs.rebuildFromMounts(std::vector<WorkDirectories::FixedVolume>{{{"/z"}}, {{"/c"}}, {{"/z/"}}});
    ASSERT_EQ(2u, dirs.size());
    EXPECT_EQ("/c", dirs.at(0).volume);
    EXPECT_EQ("/z", dirs.at(1).volume);
}

// The temp folder needs a volume of its own here: if it shared the home volume, the temp rule
// would decide that volume's path and the home rule would go untested.
TEST(WorkDirectoriesHomeTest, HomeVolumeRootIsReplacedByTheUsersDataFolder) {
    TmpfsMount tmp(1 << 20);
    if (!tmp.isMounted()) GTEST_SKIP() << "a temp folder on a volume of its own needs a tmpfs (root)";
    ScratchFolder home;
    const std::string data = home.path() + "/data";
    // All three variables are set before the list is built, since its default paths follow from
    // them.
    ScopedEnvironment tmpdir("TMPDIR", tmp.path().c_str());
    ScopedEnvironment homeVar("HOME", home.path().c_str());
    ScopedEnvironment dataVar("XDG_DATA_HOME", data.c_str());
    WorkDirectories dirs;
    dirs.rebuildFromMounts(std::vector<WorkDirectories::FixedVolume>{{{volumeOf(home.path())}}, {{tmp.path()}}});
    ASSERT_EQ(2u, dirs.size());
    // The entries are told apart by volume, not by index, because where the home volume sorts
    // relative to the tmpfs path differs between machines.
    for (size_t i = 0; i < dirs.size(); ++i) {
        if (dirs.at(i).volume == tmp.path()) {
            EXPECT_EQ(tmp.path(), dirs.at(i).path);
            EXPECT_EQ(1, dirs.at(i).priority);
        } else {
            EXPECT_EQ(data, dirs.at(i).path);
            EXPECT_EQ(2, dirs.at(i).priority);
        }
    }
}

// An entry has four fields, volume|path|enabled|priority, and entries are separated by ";". A
// malformed one is ignored as a whole, so its volume keeps its defaults rather than taking over
// the fields that were readable.
TEST_F(WorkDirectoriesTest, LoadAndSaveOfTheStoredList) {
    const std::string t = m_tempVolume + "|" + m_tmpFolder + "|true|1";
    // The default of a volume that is neither temp nor home: its own root, enabled, priority 2.
    // The empty text must bring this back although the fixture had moved the path.
    const std::string dDefault = "/kxtest-d|/kxtest-d|true|2";
    struct Case {
        std::string text, saved;
    } cases[] = {
        {"", t + ";" + dDefault},
        {"/kxtest-d|/kxtest-d/Scratch|false|2", t + ";/kxtest-d|/kxtest-d/Scratch|false|2"},
        {"/kxtest-d|/x|true", t + ";" + dDefault},         // three fields
        {"/kxtest-d|/x|TRUE|2", t + ";" + dDefault},       // case of true
        {"/kxtest-d|/x|true|2x", t + ";" + dDefault},      // priority not all digits
        {"/kxtest-d|/x|true|", t + ";" + dDefault},        // priority empty
        {"/kxtest-d|/x|true|0x10", t + ";/kxtest-d|/x|true|16"},
        {"/kxtest-d|/x|true|010", t + ";/kxtest-d|/x|true|8"},
        {"/kxtest-d|/x|true|3;/kxtest-d|/y|false|4", t + ";/kxtest-d|/y|false|4"},  // later wins
        {";;/other|/o|true|1;", t + ";" + dDefault},       // unknown volume dropped
        {m_tempVolume + "|/elsewhere|false|5", m_tempVolume + "|/elsewhere|false|5;" + dDefault},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The cases share one object, so load has to start from the defaults each time. Otherwise
        // the disabled "/kxtest-d/Scratch" of the second case would still show in the third, whose
        // entry is rejected. Priorities follow the C prefixes: "0x10" is read as 16 and "010" as
        // 8, and save writes them in decimal.
        m_dirs.load(c.text);
        EXPECT_EQ(c.saved, m_dirs.save());
        // What was saved loads back to itself.
        m_dirs.load(m_dirs.save());
        EXPECT_EQ(c.saved, m_dirs.save());
    }
}

// The limit is inclusive: 1,073,741,824 free bytes are enough, one byte less is not. With room in
// both, priority 1 puts the file in the temp folder; with GiB - 1 there it moves on to the second
// location, and with GiB - 1 in both the call reports resOutOfSpace.
TEST_F(WorkDirectoriesTest, WorkFileGoesToTheFirstLocationWithAGibibyteFree) {
    struct Case {
        uint64_t tmpFree, dFree;
        ResultCode result;
        int where;  // 0 none, 1 temp folder, 2 d
    } cases[] = {
        {GiB, GiB, resOK, 1},
        {GiB - 1, GiB, resOK, 2},
        {GiB - 1, GiB - 1, resOutOfSpace, 0},
        {0, 5 * GiB, resOK, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.tmpFree << " / " << c.dFree);
        FreeSpaceOverride space;
        space.set(m_tmpFolder, c.tmpFree);
        space.set(m_dFolder, c.dFree);
        ResultCode result = resInternalError;
        auto file = m_dirs.createWorkFile(12345, result);
        EXPECT_EQ(c.result, result);
        ASSERT_EQ(c.where != 0, file != nullptr);
        if (!file) continue;
        EXPECT_EQ(c.where == 1 ? tmpWork() : dWork(), Files::getDirectory(file->getPath()));
        EXPECT_TRUE(WorkDirectories::isWorkFileName(Files::getFileName(file->getPath())));
        EXPECT_TRUE(file->isOpen());
        // The file has the requested size from the start, before anything was written to it.
        EXPECT_EQ(12345, file->getSize());
        file->close();
        EXPECT_EQ(12345u, fs::file_size(file->getPath()));
        file->remove();
    }
}

// Checks the same limit against the free space the system really reports, without an override.
TEST_F(WorkDirectoriesTest, RealSmallVolumeIsPassedOver) {
    TmpfsMount small(1 << 20);
    if (!small.isMounted()) GTEST_SKIP() << "mounting a tmpfs needs root";
    uint64_t free = 0;
    // The larger location is real too, so the test means nothing on a machine where it has less
    // than the limit itself.
    if (!Files::getFreeBytes(m_dFolder, free) || free < GiB)
        GTEST_SKIP() << "the scratch folder's volume has less than 1 GiB free";
    // The temp volume's entry is pointed at the tmpfs, which is a different volume. load takes the
    // path as it stands, while setPath would check it.
    m_dirs.load(m_tempVolume + "|" + small.path() + "|true|1;/kxtest-d|" + m_dFolder + "|true|2");
    ResultCode result = resInternalError;
    auto file = m_dirs.createWorkFile(100, result);
    ASSERT_TRUE(file);
    EXPECT_EQ(resOK, result);
    EXPECT_EQ(dWork(), Files::getDirectory(file->getPath()));
    // With the larger volume gone, the small one reports its lack of space.
    m_dirs.setEnabled(1, false);
    EXPECT_FALSE(m_dirs.createWorkFile(100, result));
    EXPECT_EQ(resOutOfSpace, result);
}

TEST_F(WorkDirectoriesTest, DisabledAndScannedLocationsAreNeverUsed) {
    FreeSpaceOverride space;
    ResultCode result = resInternalError;
    // The temp folder's volume is the one being scanned.
    auto onTmp = [this](const std::string& folder) { return folder.rfind(m_tmpFolder, 0) == 0; };
    auto file = m_dirs.createWorkFileAvoiding(10, result, onTmp);
    ASSERT_TRUE(file);
    EXPECT_EQ(dWork(), Files::getDirectory(file->getPath()));
    // The avoided location stays empty, so not even a work folder was made there before the choice
    // fell on the other one.
    EXPECT_TRUE(fs::is_empty(m_tmpFolder));

    m_dirs.setEnabled(1, false);
    file = m_dirs.createWorkFileAvoiding(10, result, onTmp);
    EXPECT_FALSE(file);
    EXPECT_EQ(resNotFound, result);  // no usable place, not "cannot be written"

    // Nothing enabled at all: nothing tried.
    m_dirs.setEnabled(0, false);
    file = m_dirs.createWorkFile(10, result);
    EXPECT_FALSE(file);
    // A null file does not imply an error code: with nothing enabled the result is resOK. Callers
    // have to test the pointer, not just the result.
    EXPECT_EQ(resOK, result);
}

// Three locations of one priority: every one is tried, the one with the most
// room first, and "full" is told only when none has room.
TEST_F(WorkDirectoriesTest, LocationWithTheMostRoomIsChosenAndFullOnlyWhenNoneHasRoom) {
    const std::string a = m_scratch.path() + "/a", b = m_scratch.path() + "/b", c = m_scratch.path() + "/c";
    for (const auto& folder : {a, b, c}) fs::create_directories(folder);
    std::ofstream(b + "/file") << "x";
    struct Case {
        const char* name;
        uint64_t freeA, freeB, freeC;
        bool bUnwritable;
        ResultCode result;
        std::string where;
        bool cOthers = false;  // c is another user's folder
    } cases[] = {
        {"the largest, wherever it stands", GiB, 2 * GiB, 79 * GiB, false, resOK, c},
        {"a small last one is passed over", 79 * GiB, GiB, GiB - 1, false, resOK, a},
        {"only one has room", GiB - 1, GiB, 0, false, resOK, b},
        {"none has room", GiB - 1, GiB - 1, 0, false, resOutOfSpace, ""},
        {"the one with room cannot be written", GiB - 1, 5 * GiB, 0, true, resAccessDenied, ""},
        // A folder never used does not turn "full" into "cannot be written".
        {"none has room beside another user's folder", GiB - 1, 0, 79 * GiB, false, resOutOfSpace, "", true},
        {"another user's folder is passed over", GiB - 1, GiB, 79 * GiB, false, resOK, b, true},
        {"one with room cannot be written beside another user's", GiB - 1, 5 * GiB, 79 * GiB, true, resAccessDenied,
         "", true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        if (k.cOthers && ::geteuid() != 0) continue;  // handing a folder to another user needs root
        // Ownership outlasts a case because the folders are shared by all of them, so c is handed
        // back to root whenever a case does not want it foreign.
        if (::geteuid() == 0) { ASSERT_EQ(0, ::chown(c.c_str(), k.cOthers ? 65534 : 0, k.cOthers ? 65534 : 0)); }
        // Whatever the random draws, the same choice.
        for (uint32_t seed : {1u, 2u, 3u, 4u, 5u}) {
            FreeSpaceOverride space;
            space.set(a, k.freeA);
            space.set(b, k.freeB);
            space.set(c, k.freeC);
            WorkDirectories dirs;
            dirs.setScratchName("KXScratch");
            // The volume names are only keys that tie the stored entries to the list; the folders
            // used come from load. None of them is the temp volume, and load gives all three
            // priority 2, which leaves free space to decide.
            dirs.rebuildFromMounts(std::vector<WorkDirectories::FixedVolume>{{{"/kx-a"}}, {{"/kx-b"}}, {{"/kx-c"}}});
            // A name longer than a folder name may be: no folder can be made.
            const std::string bPath = k.bUnwritable ? b + "/" + std::string(300, 'n') : b;
            dirs.load("/kx-a|" + a + "|true|2;/kx-b|" + bPath + "|true|2;/kx-c|" + c + "|true|2");
            // Seeded directly before the call, so that the draws made inside createWorkFile are
            // the ones varied.
            Platform::crtSrand(seed);
            ResultCode result = resInternalError;
            auto file = dirs.createWorkFile(10, result);
            // A failure in a place with room outweighs lack of room elsewhere: with GiB - 1 in a
            // and 5 GiB in an unwritable b the result is resAccessDenied, not resOutOfSpace.
            EXPECT_EQ(k.result, result);
            ASSERT_EQ(!k.where.empty(), file != nullptr);
            if (file) {
                EXPECT_EQ(0u, file->getPath().rfind(k.where + "/.KXScratch-", 0)) << file->getPath();
                file->close();
            }
            // Clears the work folder away so that the next seed starts from the same state; the
            // file is closed before that.
            dirs.cleanup();
        }
    }
}

// A work place whose path names a file, or has one on its way, is no place
// at all, never "full", whatever room its volume has; beside a full one,
// "full" names that one.
TEST_F(WorkDirectoriesTest, APathNamingAFileOrBelowOneIsNoPlaceAndNeverFull) {
    const std::string file = m_scratch.write("plain-file", "x");
    const std::string full = m_scratch.path() + "/full";
    fs::create_directories(full);
    // The file itself, a path one level below it and one two levels below: the check has to walk
    // up the path until it meets something that exists.
    for (const std::string& place : {file, file + "/sub", file + "/sub/deeper"}) {
        SCOPED_TRACE(place);
        FreeSpaceOverride space;
        // Ample room is reported for the file, so a refusal can only come from the path.
        space.set(file, 79 * GiB);
        space.set(full, GiB - 1);
        WorkDirectories dirs;
        dirs.setScratchName("KXScratch");
        dirs.rebuildFromMounts(std::vector<WorkDirectories::FixedVolume>{{{"/kx-a"}}, {{"/kx-b"}}});
        // The full location starts disabled, so the first attempt sees the unusable path alone and
        // gives resNotFound. Once it is enabled, the same request gives resOutOfSpace.
        dirs.load("/kx-a|" + place + "|true|2;/kx-b|" + full + "|false|2");
        EXPECT_EQ(dirs.placeOf(dirs.at(0)), WorkDirectories::Place::notAFolder);
        EXPECT_EQ(WorkDirectories::blockingFile(place), file);
        EXPECT_FALSE(dirs.takesWorkFiles(dirs.at(0)));
        EXPECT_FALSE(dirs.canTakeWorkFileNow());
        ResultCode result = resInternalError;
        EXPECT_FALSE(dirs.createWorkFile(10, result));
        EXPECT_EQ(resNotFound, result);
        dirs.setEnabled(1, true);
        EXPECT_FALSE(dirs.createWorkFile(10, result));
        EXPECT_EQ(resOutOfSpace, result);
        EXPECT_EQ(ScratchFolder::read(file), "x");
    }
    // An existing folder blocks nothing, and neither do missing folders below one, since they can
    // still be made.
    EXPECT_TRUE(WorkDirectories::blockingFile(full).empty());
    EXPECT_TRUE(WorkDirectories::blockingFile(full + "/not/made/yet").empty());
}

// A work place whose folder does not exist yet has the room of the nearest
// folder on its way: with room there it is made with the first work file,
// without room "full" is told and nothing is made.
TEST_F(WorkDirectoriesTest, AMissingFolderIsMadeWhenItsVolumeHasRoom) {
    const std::string parent = m_scratch.path() + "/parent";
    fs::create_directories(parent);
    const std::string place = parent + "/not/made/yet";
    struct Case {
        uint64_t free;
        ResultCode result;
    } cases[] = {{79 * GiB, resOK}, {GiB - 1, resOutOfSpace}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.free);
        // Only the folder that exists is asked about.
        FreeSpaceOverride space(0);
        space.set(parent + "/", k.free);
        WorkDirectories dirs;
        dirs.setScratchName("KXScratch");
        dirs.rebuildFromMounts(std::vector<WorkDirectories::FixedVolume>{{{"/kx-a"}}});
        dirs.load("/kx-a|" + place + "|true|2");
        // placeOf judges the path and not the room, so the location is usable in the full case
        // too; canTakeWorkFileNow is the one that takes free space into account.
        EXPECT_EQ(dirs.placeOf(dirs.at(0)), WorkDirectories::Place::usable);
        EXPECT_EQ(dirs.canTakeWorkFileNow(), k.result == resOK);
        const uint64_t madeBefore = dirs.getMadeFileCount();
        ResultCode result = resInternalError;
        auto file = dirs.createWorkFile(10, result);
        EXPECT_EQ(k.result, result);
        ASSERT_EQ(k.result == resOK, file != nullptr);
        // The count rises by one for a file that was made and stays put after a failed call.
        EXPECT_EQ(dirs.getMadeFileCount(), madeBefore + (file ? 1 : 0));
        if (file) {
            EXPECT_EQ(0u, file->getPath().rfind(place + "/.KXScratch-", 0)) << file->getPath();
            file->close();
            dirs.cleanup();
            // Removes the parents made along with the work folder. The next case needs the path to
            // be missing again and checks that the parent folder is empty.
            fs::remove_all(parent + "/not");
        } else {
            EXPECT_TRUE(fs::is_empty(parent)) << "nothing is made where there is no room";
        }
    }
}

// Nothing goes onto the medium being scanned: no work file, and not even the
// folder; with every location on it, no place at all is left.
TEST_F(WorkDirectoriesTest, ScannedMediumGetsNoWorkFolder) {
    FreeSpaceOverride space;
    const auto onTmp = [this](const std::string& folder) { return folder.rfind(m_tmpFolder, 0) == 0; };
    // The test passed here is kept: the plain createWorkFile calls below obey it without being
    // given it again. Preparing makes no folder in either location.
    m_dirs.prepareForScanAvoiding(onTmp);
    EXPECT_TRUE(fs::is_empty(m_tmpFolder));
    EXPECT_TRUE(fs::is_empty(m_dFolder));
    EXPECT_FALSE(m_dirs.isOnlyOnScannedMedium());
    ResultCode result = resInternalError;
    for (int i = 0; i < 3; ++i) {
        auto file = m_dirs.createWorkFile(10, result);
        ASSERT_TRUE(file);
        EXPECT_EQ(dWork(), Files::getDirectory(file->getPath()));
    }
    EXPECT_TRUE(fs::is_empty(m_tmpFolder));

    m_dirs.setEnabled(1, false);
    // The temp folder is still enabled but lies on the scanned medium, so there are enabled
    // locations and yet none to use.
    EXPECT_TRUE(m_dirs.isOnlyOnScannedMedium());
    EXPECT_FALSE(m_dirs.createWorkFile(10, result));
    EXPECT_EQ(resNotFound, result);
    EXPECT_TRUE(fs::is_empty(m_tmpFolder));
    // Cleanup also reaches the second location, although it has been disabled since its work
    // folder was made.
    m_dirs.cleanup();
    EXPECT_TRUE(fs::is_empty(m_dFolder));

    // Another scan of another medium uses the temp folder again.
    m_dirs.prepareForScanAvoiding(nullptr);
    // Passing nullptr lifts the restriction. The second location is still disabled, so the file
    // that follows can only come from the temp folder.
    EXPECT_FALSE(m_dirs.isOnlyOnScannedMedium());
    EXPECT_TRUE(m_dirs.createWorkFile(10, result));
}

// A volume another user mounted (its folder is theirs) takes no work folder.
TEST_F(WorkDirectoriesTest, AnotherUsersFolderTakesNoWorkFolder) {
    if (::geteuid() != 0) GTEST_SKIP() << "handing a folder to another user needs root";
    FreeSpaceOverride space;
    space.set(m_tmpFolder, GiB);
    space.set(m_dFolder, 79 * GiB);
    ASSERT_EQ(0, ::chown(m_dFolder.c_str(), 65534, 65534));
    // Gives both locations priority 1, so that the 79 GiB would put the foreign folder first. At
    // priority 2 the temp folder would win anyway and the ownership check would not be reached. As
    // root could write there, it is the owner that counts, not the access rights.
    m_dirs.setPriority(1, 1);
    ResultCode result = resInternalError;
    auto file = m_dirs.createWorkFile(10, result);
    ASSERT_TRUE(file);
    EXPECT_EQ(tmpWork(), Files::getDirectory(file->getPath()));
    EXPECT_TRUE(fs::is_empty(m_dFolder));
    EXPECT_TRUE(m_dirs.takesWorkFiles(m_dirs.at(0)));
    EXPECT_FALSE(m_dirs.takesWorkFiles(m_dirs.at(1)));
    m_dirs.setEnabled(0, false);
    EXPECT_FALSE(m_dirs.createWorkFile(10, result));
    EXPECT_EQ(resNotFound, result);
    EXPECT_TRUE(fs::is_empty(m_dFolder));
}

TEST_F(WorkDirectoriesTest, AnExistingFileOfTheDrawnNameIsNeverReplaced) {
    FreeSpaceOverride space;
    // With one location left, the folder made by the first call is the one the second call uses.
    m_dirs.setEnabled(1, false);
    ResultCode result = resInternalError;
    // The first work file makes the folder.
    ASSERT_TRUE(m_dirs.createWorkFile(1, result));
    // Replay the name's draw.
    Platform::crtSrand(77);
    // "KX", 16 hexadecimal digits and the terminating zero take 19 characters, so 24 are enough.
    char name[24];
    std::snprintf(name, sizeof name, "KX%016llX", static_cast<unsigned long long>(Utils::random64()));
    const std::string taken = tmpWork() + "/" + name;
    std::ofstream(taken) << "not ours";

    // Drawing the name above used up the first number, so the seed is set again; createWorkFile
    // then draws the same name, finds it taken and has to go on to another.
    Platform::crtSrand(77);
    auto file = m_dirs.createWorkFile(4096, result);
    ASSERT_TRUE(file);
    EXPECT_EQ(resOK, result);
    EXPECT_NE(taken, file->getPath());
    EXPECT_EQ("not ours", ScratchFolder::read(taken));
}

TEST_F(WorkDirectoriesTest, PretendedErrorsFailTheCallAndLeaveNoFile) {
    FreeSpaceOverride space;
    // With pretending on, a draw modulo 100 decides: 0 fakes a full disk and 1 a denied access.
    m_dirs.setPretendScratchErrors(true);
    struct Case {
        uint64_t draw;
        ResultCode result;
        const char* log;
    } cases[] = {{0, resOutOfSpace, "Faking out of space"}, {1, resAccessDenied, "Faking access denied"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.log);
        // A seed whose first draw makes this call pretend.
        uint32_t seed = 1;
        // The search has no upper bound; it ends at the first seed whose first draw leaves the
        // wanted remainder.
        for (;; ++seed) {
            Platform::crtSrand(seed);
            if (Utils::random64() % 100 == c.draw) break;
        }
        LogCapture log;
        // The search consumed that draw, so the generator is set back for the call to meet it.
        Platform::crtSrand(seed);
        // Starts as success, so a call that failed without setting the result would be noticed.
        ResultCode result = resOK;
        EXPECT_FALSE(m_dirs.createWorkFile(10, result));
        EXPECT_EQ(c.result, result);
        EXPECT_TRUE(log.contains(Log::llError, c.log));
        // A folder may not have been made by the time the call fails, and its name is then empty.
        for (const auto& folder : {tmpWork(), dWork()})
            if (!folder.empty()) { EXPECT_TRUE(fs::is_empty(folder)) << folder; }
    }
}

// A work file's name is "KX" and exactly 16 uppercase hexadecimal digits. The names to be kept
// each miss that by a little: lower case, 15 digits or 17 digits, or another name altogether.
TEST_F(WorkDirectoriesTest, CleanupRemovesOnlyWorkFilesAndEmptyWorkFolders) {
    FreeSpaceOverride space;
    makeBothWorkFolders();
    const std::string tmp = tmpWork();
    const std::string d = dWork();
    ASSERT_TRUE(fs::is_directory(tmp));
    ASSERT_TRUE(fs::is_directory(d));
    const std::string outside = m_scratch.write("outside/KX0123456789ABCDEF", "foreign");
    const char* gone[] = {"KX0123456789ABCDEF", "KXFFFFFFFFFFFFFFFF"};
    const char* kept[] = {"kx0123456789abcdef", "KX0123456789abcdef", "KX0123456789ABCDE", "KX0123456789ABCDEF0",
                          "notes.txt"};
    for (const char* n : gone) std::ofstream(tmp + "/" + n) << "x";
    for (const char* n : kept) std::ofstream(tmp + "/" + n) << "x";
    // A matching name is not enough: a folder or a link bearing one stays, and the link's target
    // is untouched.
    fs::create_directories(tmp + "/KX00000000000000AA");
    fs::create_symlink(outside, tmp + "/KX1111111111111111");
    // This location holds nothing but work files, so its work folder ends up empty and goes. The
    // temp one still has the kept entries and must remain.
    std::ofstream(d + "/KXAAAAAAAAAAAAAAAA") << "x";

    m_dirs.cleanup();

    for (const char* n : gone) EXPECT_FALSE(fs::exists(tmp + "/" + n)) << n;
    for (const char* n : kept) EXPECT_TRUE(fs::exists(tmp + "/" + n)) << n;
    EXPECT_TRUE(fs::is_directory(tmp + "/KX00000000000000AA"));
    EXPECT_TRUE(fs::is_symlink(tmp + "/KX1111111111111111"));
    EXPECT_EQ("foreign", ScratchFolder::read(outside));
    EXPECT_FALSE(fs::exists(d));
    // Only the folder made by the run is removed, not the configured location around it.
    EXPECT_TRUE(fs::is_directory(m_dFolder));
    // A later scan of the same run makes a folder again.
    EXPECT_EQ("", dWork());
    makeBothWorkFolders();
    EXPECT_TRUE(fs::is_directory(dWork()));
}

// The temp folder is shared (mode 1777): nothing another user put there under
// the work folder's name, a link or a folder of theirs, is used, emptied or
// stops the scan, and nobody else may read the work files.
TEST_F(WorkDirectoriesTest, WorkFolderIsPrivateAndFreshInASharedFolder) {
    FreeSpaceOverride space;
    ASSERT_EQ(0, ::chmod(m_tmpFolder.c_str(), 01777));
    const std::string stem = m_tmpFolder + "/.KXScratch";
    const std::string elsewhere = m_scratch.write("elsewhere/KX0123456789ABCDEF", "foreign");
    const bool root = ::geteuid() == 0;
    struct Case {
        const char* name;
        std::function<void()> plant;
    } cases[] = {
        {"link", [&] { fs::create_directory_symlink(Files::getDirectory(elsewhere), stem); }},
        {"folder of another user",
         [&] {
             m_scratch.write("tmp/.KXScratch/KX0123456789ABCDEF", "theirs");
             if (root) {
                 // An ASSERT in a lambda leaves only the lambda, not the test.
                 ASSERT_EQ(0, ::chown(stem.c_str(), 65534, 65534));
             }
         }},
        {"link at a fresh name's stem", [&] { fs::create_symlink(elsewhere, stem + "-000000"); }},
    };
    // Recorded in the fixture's list, which each round hands on through save and load; the entry
    // for the second volume is unknown to the new object and dropped.
    m_dirs.setEnabled(1, false);
    std::set<std::string> folders;
    std::error_code ec;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // remove_all takes away a link itself and does not follow it, so the folder behind the
        // first case's link survives.
        fs::remove_all(stem);
        c.plant();
        // A new object for each round stands for a new run, which must choose a new folder name.
        WorkDirectories dirs;
        dirs.setScratchName("KXScratch");
        dirs.rebuildFromMounts(std::vector<WorkDirectories::FixedVolume>{{{m_tempVolume}}});
        dirs.load(m_dirs.save());
        ResultCode result = resInternalError;
        auto file = dirs.createWorkFile(10, result);
        ASSERT_TRUE(file);
        EXPECT_EQ(resOK, result);
        const std::string folder = Files::getDirectory(file->getPath());
        EXPECT_EQ(0u, folder.rfind(stem + "-", 0)) << folder;
        EXPECT_TRUE(folders.insert(folder).second) << "a fresh name for every run";
        struct stat st {};
        // lstat does not follow links, so a link in place of the folder would show as a link and
        // fail the directory check.
        ASSERT_EQ(0, ::lstat(folder.c_str(), &st));
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        // The mask keeps the special bits as well as the access bits, so 0700 means the owner
        // alone and no sticky or set-id bit inherited from the shared folder.
        EXPECT_EQ(0700u, st.st_mode & 07777);
        EXPECT_EQ(::geteuid(), st.st_uid);
        ASSERT_EQ(0, ::lstat(file->getPath().c_str(), &st));
        EXPECT_EQ(0600u, st.st_mode & 07777);
        file->close();
        dirs.cleanup();
        EXPECT_FALSE(fs::exists(folder));
        EXPECT_EQ("foreign", ScratchFolder::read(elsewhere));
        // Still one entry: no work file was put into the folder through the planted link.
        EXPECT_EQ(1, std::distance(fs::directory_iterator(Files::getDirectory(elsewhere)), fs::directory_iterator()));
        // is_directory follows links, so the link of the first case has to be ruled out to leave
        // only the planted folder.
        if (fs::is_directory(stem, ec) && !fs::is_symlink(stem)) {
            EXPECT_EQ("theirs", ScratchFolder::read(stem + "/KX0123456789ABCDEF"));
        }
    }
}

TEST_F(WorkDirectoriesTest, ScratchNameThatLeavesItsFolderIsRefused) {
    FreeSpaceOverride space;
    for (const char* name : {"", "..", "a/b", "."}) {
        SCOPED_TRACE(name);
        // Lies directly in the location under a valid work file name. If "" or "." were accepted,
        // the location itself would become the work folder and cleanup would delete this file.
        m_scratch.write("d/KX0123456789ABCDEF", "x");
        WorkDirectories dirs;
        dirs.setScratchName(name);
        dirs.rebuildFromMounts(std::vector<WorkDirectories::FixedVolume>{{{"/kxtest-d"}}});
        dirs.load("/kxtest-d|" + m_dFolder + "|true|2");
        ResultCode result = resOK;
        EXPECT_FALSE(dirs.createWorkFile(10, result));
        // A refused name leaves no place to use, so the result is resNotFound although the
        // location has a valid folder.
        EXPECT_EQ(resNotFound, result);
        dirs.cleanup();
        EXPECT_TRUE(fs::exists(m_dFolder + "/KX0123456789ABCDEF"));
    }
}

TEST_F(WorkDirectoriesTest, PathsAreAcceptedOnlyOnTheirOwnVolume) {
    // Index 0 accepts the scratch folder because it lies on the temp volume, and the trailing "/"
    // is removed before storing. The same folder is refused for index 1, whose volume is
    // "/kxtest-d".
    EXPECT_TRUE(m_dirs.setPath(0, m_scratch.path() + "/"));
    EXPECT_EQ(m_scratch.path(), m_dirs.at(0).path);
    EXPECT_FALSE(m_dirs.setPath(1, m_scratch.path()));
    // Goes back to the default path, which for the temp volume is the TMPDIR folder and not the
    // volume's root.
    m_dirs.resetPath(0);
    EXPECT_EQ(m_tmpFolder, m_dirs.at(0).path);
}

}  // namespace
