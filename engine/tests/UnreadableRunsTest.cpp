// The runs of blocks told unreadable: what an area asked again takes out, and
// the blocks two sets of runs share (those told never asked alone).
#include <gtest/gtest.h>

#include <vector>

#include "engine/UnreadableRuns.h"

namespace {

using KX::UnreadableRuns;
using Runs = std::vector<UnreadableRuns::Run>;

UnreadableRuns make(const Runs& runs) {
    UnreadableRuns made;
    for (const auto& [first, end] : runs) made.add(first, end - first);
    return made;
}

TEST(UnreadableRuns, CommonBlocksAndRemovedRanges) {
    const UnreadableRuns told = make({{10, 20}, {30, 40}, {50, 60}});
    struct Case {
        const char* name;
        Runs other;
        Runs common;
    } cases[] = {
        {"nothing", {}, {}},
        {"touching only", {{0, 10}, {20, 30}, {60, 70}}, {}},
        {"across two runs", {{15, 35}}, {{15, 20}, {30, 35}}},
        {"one over all", {{0, 100}}, {{10, 20}, {30, 40}, {50, 60}}},
        {"inside and past the end", {{12, 13}, {55, 70}}, {{12, 13}, {55, 60}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const UnreadableRuns other = make(c.other);
        EXPECT_EQ(told.common(other), c.common);
        EXPECT_EQ(other.common(told), c.common);
    }
    UnreadableRuns left = told;
    left.remove(18, 15);  // 18..32
    EXPECT_EQ(left.runs(), (Runs{{10, 18}, {33, 40}, {50, 60}}));
    left.remove(0, 100);
    EXPECT_TRUE(left.runs().empty());
}

}  // namespace
