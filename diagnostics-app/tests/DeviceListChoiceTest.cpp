// The card chosen in the device list follows its card, not its row, through
// rescans that list other cards around it.
#include "diagnosticsapp/DeviceListChoice.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(DeviceListChoiceTest, ARescanMovesTheRowNotTheChoice) {
    struct Case {
        const char* name;
        std::vector<std::string> before;
        int chosenRow;
        std::vector<std::string> after;
        int expectedRow;  // -1: nothing chosen any more
    };
    const Case cases[] = {
        {"cards attached before it", {"PD:b", "PD:c"}, 0, {"PD:a", "PD:a2", "PD:b", "PD:c"}, 2},
        {"a card before it detached", {"PD:a", "PD:b", "PD:c"}, 2, {"PD:b", "PD:c"}, 1},
        {"the same rows", {"PD:a", "PD:b"}, 1, {"PD:a", "PD:b"}, 1},
        {"its card detached", {"PD:a", "PD:b", "PD:c"}, 1, {"PD:a", "PD:c"}, -1},
        {"the list emptied", {"PD:a"}, 0, {}, -1},
        {"a volume keeps its own row", {"PD:a", "LD:a1"}, 1, {"PD:a", "PD:z", "LD:a1"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeviceListChoice choice;
        choice.relist(c.before);
        choice.choose(c.chosenRow);
        const std::string chosen = c.before[static_cast<size_t>(c.chosenRow)];
        EXPECT_EQ(choice.relist(c.after), c.expectedRow);
        EXPECT_EQ(choice.chosenRow(), c.expectedRow);
        EXPECT_EQ(choice.chosen(), c.expectedRow < 0 ? std::string() : chosen);
        // A card that comes back later is not chosen again by itself.
        if (c.expectedRow < 0) { EXPECT_EQ(choice.relist(c.before), -1); }
    }
}

TEST(DeviceListChoiceTest, OnlyARowOfTheListIsChosen) {
    DeviceListChoice choice;
    EXPECT_EQ(choice.relist({"PD:a", "PD:b"}), -1) << "nothing chosen yet";
    choice.choose(1);
    EXPECT_EQ(choice.chosen(), "PD:b");
    for (int row : {-1, 2, 40}) {
        choice.choose(0);
        choice.choose(row);
        EXPECT_EQ(choice.chosen(), "") << row;
        EXPECT_EQ(choice.chosenRow(), -1) << row;
    }
    choice.choose(0);
    choice.clear();
    EXPECT_EQ(choice.chosenRow(), -1);
}
