// Where saved finds are now, after their folders were changed behind the save.
#include <gtest/gtest.h>

#include <filesystem>

#include "recovery-app/SavedFinds.h"
#include "testsupport/ScratchFolder.h"

namespace KXApp {
namespace {

namespace fs = std::filesystem;

// The names of the files still there, in order.
std::vector<std::string> namesStillThere(const SavedFolder& folder) {
    std::vector<std::string> names;
    for (const SavedFile& file : folder.files) names.push_back(fs::path(file.path).filename().string());
    return names;
}

TEST(SavedFinds, EachFolderCountsWhatWasSavedAndWhatIsStillThere) {
    ScratchFolder root;
    const std::string first = root / "first", second = root / "second";
    const std::string a = root.write("first/a.jpg", "12345"), b = root.write("first/b.jpg", "12");
    const std::string c = root.write("second/c.jpg", "1"), d = root.write("second/d.jpg", "1234");
    fs::remove(b);                                                // deleted by hand
    fs::create_symlink(c, second + "/e.jpg");                     // a link at a find's name
    fs::create_directory(second + "/f.jpg");                      // a folder at a find's name
    const SavedFinds finds = locateSavedFinds({a, c, b, d, a, second + "/e.jpg", second + "/f.jpg"});

    ASSERT_EQ(finds.folders.size(), 2u);
    EXPECT_EQ(finds.folders[0].path, first);
    EXPECT_EQ(finds.folders[0].state, SavedFolder::State::here);
    EXPECT_EQ(finds.folders[0].saved, 2u);  // a given twice counts once
    EXPECT_EQ(namesStillThere(finds.folders[0]), std::vector<std::string>{"a.jpg"});
    EXPECT_EQ(finds.folders[0].files[0].size, 5u);
    EXPECT_EQ(finds.folders[1].saved, 4u);
    EXPECT_EQ(namesStillThere(finds.folders[1]), (std::vector<std::string>{"c.jpg", "d.jpg"}));
    EXPECT_EQ(finds.saved(), 6u);
    EXPECT_EQ(finds.stillThere(), 3u);
    EXPECT_EQ(finds.missing(), 3u);
}

// A folder moved away, one moved away and made anew under its name, and one
// with a link to another folder in its place.
TEST(SavedFinds, AMovedOrReplacedFolderHoldsNoneOfItsFinds) {
    ScratchFolder root;
    const std::string moved = root.write("moved/a.jpg", "1");
    const std::string remade = root.write("remade/b.jpg", "2");
    const std::string linked = root.write("linked/c.jpg", "3");
    root.write("elsewhere/c.jpg", "3");
    fs::rename(root / "moved", root / "moved away");
    fs::rename(root / "remade", root / "remade away");
    const std::string after = root.write("remade/d.jpg", "4");
    fs::rename(root / "linked", root / "linked away");
    fs::create_directory_symlink(root / "elsewhere", root / "linked");

    const SavedFinds finds = locateSavedFinds({moved, remade, after, linked});
    ASSERT_EQ(finds.folders.size(), 3u);
    EXPECT_EQ(finds.folders[0].state, SavedFolder::State::gone);
    EXPECT_EQ(finds.folders[0].missing(), 1u);
    EXPECT_EQ(finds.folders[1].state, SavedFolder::State::here);
    EXPECT_EQ(namesStillThere(finds.folders[1]), std::vector<std::string>{"d.jpg"});
    EXPECT_EQ(finds.folders[1].missing(), 1u);
    EXPECT_EQ(finds.folders[2].state, SavedFolder::State::notOurs);
    EXPECT_TRUE(finds.folders[2].files.empty()) << "a file was found through the link";
    EXPECT_EQ(finds.stillThere(), 1u);
    EXPECT_TRUE(locateSavedFinds(std::vector<std::string>{}).folders.empty());
}

}  // namespace
}  // namespace KXApp
