// Where file dialogs open.
#include <gtest/gtest.h>

#include "framework/DialogFolder.h"
#include "testsupport/ScratchFolder.h"

TEST(DialogFolderTest, OpensInTheStoredFolderElseAtHome) {
    ScratchFolder folder;
    EXPECT_EQ(Files::dialogStartFolder(folder.path(), "/home/user"), folder.path());
    EXPECT_EQ(Files::dialogStartFolder("", "/home/user"), "/home/user");
    // A stored folder that no longer exists counts the same as none stored. The path has to name
    // an existing folder, so the file below falls back to home too.
    EXPECT_EQ(Files::dialogStartFolder(folder / "gone", "/home/user"), "/home/user");
    const std::string file = folder.write("card.img", "x");
    EXPECT_EQ(Files::dialogStartFolder(file, "/home/user"), "/home/user") << "a file is no folder";
}
