/*
 * Checks how a controller passes events to its listeners: the order and number of calls, and what
 * happens when listeners come and go while a notification is running. A Listener registers itself
 * when it is constructed while a controller exists, and leaves the set when it is destroyed, so
 * SetUp makes the controller before a test makes listeners. A test then triggers an event and
 * compares the journal the listeners wrote. Changes made during a pass are held back until the
 * outermost pass has ended, except that a destroyed listener is no longer called.
 */
#include <gtest/gtest.h>

#include <functional>

#include "ControllerFixture.h"
#include "framework/ControllerEventHandler.h"

namespace {

using Application::Controller;
using Application::ControllerEventHandler;

// Records its calls into a shared journal; onText runs an optional action.
class Listener : public ControllerEventHandler {
public:
    Listener(std::vector<std::string>& journal, std::string name) : m_journal(journal), m_name(std::move(name)) {}
    void onOEMLoaded() override { m_journal.push_back(m_name + ":oem"); }
    void onTranslationChanged() override { m_journal.push_back(m_name + ":translation"); }
    void onConfigurationLoaded() override { m_journal.push_back(m_name + ":configuration"); }
    void onText(const std::string& text) override {
        m_journal.push_back(m_name + ":" + text);
        if (action) action();
    }
    void onCommand(const std::string& command) override { m_journal.push_back(m_name + ":command " + command); }
    // Runs after the journal entry is written, so the entry stands even if the action throws or
    // deletes another listener. Left empty, nothing runs.
    std::function<void()> action;

private:
    // Held by reference so that the listeners of a test write into one sequence, which shows their
    // relative order. The vector must outlive them.
    std::vector<std::string>& m_journal;
    std::string m_name;
};

class ControllerListenersTest : public ControllerFixture {
protected:
    void SetUp() override { controller = makeController(); }
    std::unique_ptr<Controller> controller;
    std::vector<std::string> journal;
};

TEST_F(ControllerListenersTest, NotificationsReachListenersInAddressOrder) {
    std::vector<std::unique_ptr<Listener>> listeners;
    for (int i = 0; i < 4; ++i) listeners.push_back(std::make_unique<Listener>(journal, std::to_string(i)));
    std::vector<const Listener*> byAddress;
    for (const auto& l : listeners) byAddress.push_back(l.get());
    // Heap addresses need not follow creation order, so the expected order is taken from the
    // pointers. If the third object lies lowest, the expected journal starts with "2:x".
    std::sort(byAddress.begin(), byAddress.end());
    std::vector<std::string> expected;
    for (const Listener* l : byAddress)
        expected.push_back(std::to_string(std::find_if(listeners.begin(), listeners.end(),
                                                       [l](const auto& p) { return p.get() == l; }) -
                                          listeners.begin()) +
                           ":x");
    controller->notifyText("x");
    EXPECT_EQ(expected, journal);

    journal.clear();
    controller->addEventHandler(listeners[0].get());  // twice stays once
    // Registers itself on construction, so the first removal below takes it out and the second
    // finds nothing to remove.
    Listener stranger(journal, "s");
    controller->removeEventHandler(&stranger);
    controller->removeEventHandler(&stranger);  // not registered: nothing
    controller->executeCommand("go");
    // A second registration of listener 0 would give five entries, and a stranger still in the set
    // would add another.
    EXPECT_EQ(4u, journal.size()) << "registered once each, the stranger no more";

    journal.clear();
    controller->loadOEM();
    controller->loadConfiguration();
    controller->loadTranslations();
    EXPECT_EQ(4, std::count_if(journal.begin(), journal.end(), [](auto& s) { return s.ends_with(":oem"); }));
    EXPECT_EQ(4, std::count_if(journal.begin(), journal.end(), [](auto& s) { return s.ends_with(":configuration"); }));
    // A lower bound, because a listener may be told of a translation change more than once in
    // these three loads; the two counts above are exact.
    EXPECT_LE(4, std::count_if(journal.begin(), journal.end(), [](auto& s) { return s.ends_with(":translation"); }));
}

TEST_F(ControllerListenersTest, ChangesDuringAPassTakeEffectAfterIt) {
    auto first = std::make_unique<Listener>(journal, "a");
    auto second = std::make_unique<Listener>(journal, "b");
    // Which listener is called first depends on its address, so the roles are given out after both
    // exist.
    Listener* early = std::min(first.get(), second.get());
    // Refers to the owning pointer itself, so that resetting it inside the action really destroys
    // the listener not yet called.
    std::unique_ptr<Listener>& late = early == first.get() ? second : first;
    const std::string lateName = early == first.get() ? "b" : "a";
    std::unique_ptr<Listener> created;

    // The early one deletes the late one (not called yet) and creates a new
    // listener, and a third one that it deletes again at once.
    early->action = [&] {
        created = std::make_unique<Listener>(journal, "new");  // made first: a new address
        late.reset();
        Listener passing(journal, "passing");
    };
    const std::string earlyName = early == first.get() ? "a" : "b";
    controller->notifyText("1");
    EXPECT_EQ(std::vector<std::string>{earlyName + ":1"}, journal) << "the deleted one is skipped, the new one waits";

    journal.clear();
    // Otherwise the second pass would run the action again and replace the new listener with yet
    // another one.
    early->action = nullptr;
    controller->notifyText("2");
    EXPECT_EQ(2u, journal.size());
    EXPECT_NE(journal.end(), std::find(journal.begin(), journal.end(), "new:2"));
    EXPECT_EQ(journal.end(), std::find(journal.begin(), journal.end(), "passing:2"));
    EXPECT_EQ(journal.end(), std::find(journal.begin(), journal.end(), lateName + ":2"));
}

TEST_F(ControllerListenersTest, ADeregisteredAndReaddedListenerStaysAndNestedPassesWait) {
    Listener a(journal, "a");
    Listener b(journal, "b");
    std::unique_ptr<Listener> added;
    int depth = 0;
    a.action = [&] {
        // The nested notifyText calls this action again. The first call sees depth 0 and goes on,
        // the nested one sees 1 and returns, which ends the recursion.
        if (depth++ > 0) return;
        controller->removeEventHandler(&b);
        controller->addEventHandler(&b);  // as a new object at the same address would
        added = std::make_unique<Listener>(journal, "c");
        controller->notifyText("inner");  // nested: the same listeners, c still waits
    };
    // Only a's own calls count: listeners are notified in address order, and b
    // may lie below a on the stack.
    controller->notifyText("outer");
    EXPECT_TRUE(controller->isEventHandlerRegistered(&b));
    EXPECT_TRUE(controller->isEventHandlerRegistered(added.get())) << "added when the outer pass ended";
    EXPECT_EQ(0, std::count(journal.begin(), journal.end(), "c:inner") + std::count(journal.begin(), journal.end(), "c:outer"));
    EXPECT_EQ(1, std::count(journal.begin(), journal.end(), "a:inner"));
    EXPECT_EQ(1, std::count(journal.begin(), journal.end(), "b:inner"));
}

TEST_F(ControllerListenersTest, AThrowingListenerDoesNotFreezeTheSet) {
    Listener thrower(journal, "t");
    thrower.action = [] { throw std::runtime_error("missing OEM value"); };
    EXPECT_THROW(controller->notifyText("x"), std::runtime_error);
    // Constructed after the exception left notifyText. If that pass still counted as running, this
    // registration would wait and the check below would find nothing.
    Listener later(journal, "later");
    EXPECT_TRUE(controller->isEventHandlerRegistered(&later)) << "no pass is left open";
}

TEST_F(ControllerListenersTest, AListenerOutlivingTheControllerLeavesItAlone) {
    auto survivor = std::make_unique<Listener>(journal, "s");
    // The controller goes first, while the survivor is still registered, so the listener's
    // destructor runs when there is no controller to leave.
    controller.reset();
    EXPECT_FALSE(Controller::hasController());
    survivor.reset();  // must not touch the destroyed controller
    Listener orphan(journal, "o");  // no controller: not registered anywhere
}

}  // namespace
