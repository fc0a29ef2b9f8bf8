// The wizard's operation list page: ticks as the controller reads them, and the
// question before the first writing item, whose No unticks it.
#include <gtest/gtest.h>

#include <wx/checkbox.h>
#include <wx/frame.h>

#include "../../diagnostics-ops/tests/TestDevices.h"
#include "diagnosticsapp/QZMWizardPageOperationList.h"
#include "diagnosticsapp/WizardControllers.h"
#include "testsupport/GuiSession.h"

// Drives the list page and the repair controller together through simulated checkbox clicks. The
// page hands each tick that needs a decision to the asker, which lets the controller decide
// whether a question is due, and the ticks become the controller's operations when the page is
// left.
TEST(WizardPagesTest, ListPageTicksAndTheFirstWritingItemAsks) {
    if (!GuiSession::start()) GTEST_SKIP() << "no display";
    TestDevice volume("LD:card1", Devices::dcLogical, "/nonexistent/card1", 512, 4000);
    WizardControllerRepair wizard(volume);
    auto* frame = new wxFrame(nullptr, wxID_ANY, "list", wxDefaultPosition, wxSize(420, 320));
    auto* page = new QZMWizardPageOperationList(frame, wxSize(400, 300));
    const char* labels[] = {"Backup", "Wipe", "Format", "Restore"};
    for (int32_t item = 0; item < 4; ++item)
        page->addOperation(labels[item], wizard.getOperation(item) != nullptr, wizard.isItemEnabled(item),
                           item == 0 ? "" : "This destroys the card's data.");
    int asked = 0;
    bool answer = false;
    // The lambda holds asked and answer by reference, so changing answer later changes the reply
    // to the next question; returning true lets the tick stand.
    page->setAsker([&](int32_t item, const wxString&) {
        if (!wizard.asksBeforeTicking(item, *page)) return true;
        ++asked;
        return answer;
    });
    wizard.setListPage(page);
    EXPECT_TRUE(page->isChecked(0));
    GuiSession::setCheckBox(page->getCheckBox(1), true);  // No
    EXPECT_EQ(asked, 1);
    EXPECT_FALSE(page->isChecked(1));
    answer = true;
    // The refused tick did not count as a first writing item, so item 1 asks again and asked goes
    // from 1 to 2.
    GuiSession::setCheckBox(page->getCheckBox(1), true);  // Yes
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(page->isChecked(1));
    GuiSession::setCheckBox(page->getCheckBox(3), true);  // a second writing item does not ask
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(page->isChecked(3));
    wizard.leavePage(0);
    EXPECT_NE(wizard.getOperation(1), nullptr);
    EXPECT_NE(wizard.getOperation(3), nullptr);
    // Destroy only schedules a top-level window's deletion, so events must be pumped afterwards
    // for it to happen.
    frame->Destroy();
    GuiSession::pump();
}
