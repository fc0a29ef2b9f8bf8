// The wizard's order: what Previous and Next do from every page, and page
// changes asked for while a page's own code runs.
#include <gtest/gtest.h>

#include "recovery-ui/PageChangeDeferral.h"
#include "recovery-ui/PageKind.h"
#include "recovery-ui/PageNavigation.h"

using namespace KXUI;

namespace {

struct NavigationCase {
    int32_t current;
    NavigationStep next;
    NavigationStep previous;
};

}  // namespace

TEST(PageNavigation, PreviousAndNextPerPage) {
    const NavigationStep stay{};
    const auto show = [](int32_t kind) { return NavigationStep{NavigationStep::show, kind}; };
    const NavigationStep close{NavigationStep::closeWindow, -1};
    const NavigationCase cases[] = {
        {pkNone, show(pkWelcome), stay},
        {pkWelcome, show(pkTypeBrand), stay},
        {pkTypeBrand, show(pkDevice), show(pkWelcome)},
        {pkDevice, show(pkReview), show(pkTypeBrand)},
        {pkReview, show(pkScan), show(pkDevice)},
        {pkScan, show(pkSave), show(pkReview)},
        {pkSave, show(pkCompleted), show(pkScan)},
        {pkCompleted, close, show(pkSave)},
    };
    for (const NavigationCase& c : cases) {
        SCOPED_TRACE(getPageKindName(c.current));
        EXPECT_EQ(nextStep(c.current, true), c.next);
        EXPECT_EQ(previousStep(c.current, true), c.previous);
        // A page that refuses keeps the user where he is, also on the last page.
        EXPECT_EQ(nextStep(c.current, false), stay);
        EXPECT_EQ(previousStep(c.current, false), stay);
    }
}

TEST(PageNavigation, KindNames) {
    EXPECT_STREQ(getPageKindName(pkWelcome), "Welcome");
    EXPECT_STREQ(getPageKindName(pkCompleted), "Completed");
    EXPECT_STREQ(getPageKindName(7), "None");
    EXPECT_STREQ(getPageKindName(-1), "None");
}

TEST(PageChangeDeferral, RunsAtOnceOutsideAPage) {
    PageChangeDeferral deferral;
    EXPECT_TRUE(deferral.request(pkDevice));
    EXPECT_FALSE(deferral.hasPending());
}

TEST(PageChangeDeferral, WaitsForTheOutermostPageCall) {
    PageChangeDeferral deferral;
    deferral.enter();
    deferral.enter();  // a handler that runs a nested loop (a modal question)
    EXPECT_FALSE(deferral.request(pkWelcome));
    EXPECT_FALSE(deferral.request(pkCompleted));  // the last request counts
    EXPECT_EQ(deferral.leave(), std::nullopt);
    EXPECT_TRUE(deferral.insidePage());
    EXPECT_EQ(deferral.leave(), std::optional<int32_t>(pkCompleted));
    EXPECT_FALSE(deferral.insidePage());
    EXPECT_FALSE(deferral.hasPending());
    // Nothing left for the next call.
    deferral.enter();
    EXPECT_EQ(deferral.leave(), std::nullopt);
}
