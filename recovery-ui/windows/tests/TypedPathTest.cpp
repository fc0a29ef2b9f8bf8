#include "uiwindows/TypedPath.h"

#include <gtest/gtest.h>
#include <wx/filename.h>
#include <wx/modalhook.h>
#include <wx/textdlg.h>

#include <string>
#include <vector>

#include "WindowsFixture.h"
#include "testsupport/ScopedEnvironment.h"
#include "testsupport/ScratchFolder.h"
#include "uiwindows/MessageButtons.h"

namespace {

// Answers the modal windows in place of the user, in turn: the text boxes
// (wxID_OK takes the text as it stands) and the questions.
class Answers : public wxModalDialogHook {
public:
    // `typed`: what the user types into each box in turn (none: the text
    // as it stands).
    Answers(std::vector<int> boxes, std::vector<int> questions, std::vector<wxString> typed = {})
        : m_boxes(std::move(boxes)), m_questions(std::move(questions)), m_typed(std::move(typed)) {
        Register();
    }
    ~Answers() override { Unregister(); }

    std::vector<wxString> boxStarts;  // the text each box started with
    size_t questions = 0;

protected:
    int Enter(wxDialog* dialog) override {
        if (auto* box = dynamic_cast<wxTextEntryDialog*>(dialog)) {
            boxStarts.push_back(box->GetValue());
            if (boxStarts.size() <= m_typed.size()) box->SetValue(m_typed[boxStarts.size() - 1]);
            return boxStarts.size() <= m_boxes.size() ? m_boxes[boxStarts.size() - 1] : wxID_CANCEL;
        }
        ++questions;
        return questions <= m_questions.size() ? m_questions[questions - 1] : UIWindows::kMessageNo;
    }
    void Exit(wxDialog*) override {}

private:
    std::vector<int> m_boxes;
    std::vector<int> m_questions;
    std::vector<wxString> m_typed;
};

class TypedPathTest : public ::testing::Test, public WindowsFixture {
protected:
    void SetUp() override {
        if (!start("QZM")) GTEST_SKIP() << "no display: run the GUI tests under xvfb-run";
    }
    void TearDown() override {
        if (controller) stop();
    }
};

// The chooser opens where it may; otherwise the path is typed, and a typed
// path where something exists is taken only after Yes to replacing it where
// the chooser would have asked (No asks the path again).
TEST_F(TypedPathTest, ATypedExistingFileIsTakenOnlyAfterYesWhereTheChooserWouldAsk) {
    ScratchFolder scratch;
    const wxString existing = wxString::FromUTF8(scratch.write("debug.log", "the log of an earlier run"));
    const wxString fresh = wxString::FromUTF8(scratch / "new.log");
    using UIWindows::kMessageNo;
    using UIWindows::kMessageYes;
    const struct {
        const char* name;
        wxString start;
        bool ask;
        std::vector<int> boxes, questions;
        wxString result;
        size_t boxesShown, questionsAsked;
    } cases[] = {
        {"a new file", fresh, true, {wxID_OK}, {}, fresh, 1, 0},
        {"an existing file, Yes", existing, true, {wxID_OK}, {kMessageYes}, existing, 1, 1},
        {"an existing file, No, then Cancel", existing, true, {wxID_OK, wxID_CANCEL}, {kMessageNo}, "", 2, 1},
        {"an existing file, No, then Yes", existing, true, {wxID_OK, wxID_OK}, {kMessageNo, kMessageYes}, existing, 2,
         2},
        {"an existing file where the chooser does not ask", existing, false, {wxID_OK}, {}, existing, 1, 0},
        {"Cancel", fresh, true, {wxID_CANCEL}, {}, "", 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Answers answers(c.boxes, c.questions);
        bool chooserOpened = false;
        const wxString typed = UIWindows::choosePath(nullptr, true, "why", "title", c.start, [&] {
            chooserOpened = true;
            return wxString();
        }, c.ask);
        EXPECT_EQ(typed, c.result);
        EXPECT_FALSE(chooserOpened);
        EXPECT_EQ(answers.boxStarts.size(), c.boxesShown);
        EXPECT_EQ(answers.questions, c.questionsAsked);
        for (const wxString& start : answers.boxStarts) EXPECT_EQ(start, c.start);
    }
    EXPECT_EQ(ScratchFolder::read(existing.utf8_string()), "the log of an earlier run");

    Answers none({}, {});
    EXPECT_EQ(UIWindows::choosePath(nullptr, false, "why", "title", existing, [] { return wxString("chosen"); }, true),
              "chosen");
    EXPECT_TRUE(none.boxStarts.empty());
    EXPECT_EQ(none.questions, 0u);
}

// A typed "~/rescued" is the home folder's "rescued", not a folder named "~"
// in the working folder; a relative path is told and asked again, the box
// keeping what was typed.
TEST_F(TypedPathTest, ATypedPathStartingWithTildeIsInTheHomeFolderAndARelativeOneIsAskedAgain) {
    ScratchFolder home;
    ScopedEnvironment homeVariable("HOME", home.path().c_str());
    const wxString inHome = wxString::FromUTF8(home / "rescued");
    const struct {
        const char* name;
        std::vector<wxString> typed;
        std::vector<int> boxes;
        wxString result;
        size_t boxesShown, told;
    } cases[] = {
        {"~/rescued", {"~/rescued"}, {wxID_OK}, inHome, 1, 0},
        {"~", {"~"}, {wxID_OK}, wxString::FromUTF8(home.path()), 1, 0},
        {"relative, then ~/rescued", {"rescued", "~/rescued"}, {wxID_OK, wxID_OK}, inHome, 2, 1},
        {"~name, then Cancel", {"~nobody/rescued"}, {wxID_OK, wxID_CANCEL}, "", 2, 1},
        {"absolute", {"/srv/rescued"}, {wxID_OK}, "/srv/rescued", 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Answers answers(c.boxes, {UIWindows::kMessageOk, UIWindows::kMessageOk}, c.typed);
        EXPECT_EQ(UIWindows::choosePath(nullptr, true, "why", "title", "/start", [] { return wxString(); }), c.result);
        EXPECT_EQ(answers.boxStarts.size(), c.boxesShown);
        EXPECT_EQ(answers.questions, c.told);
        // Asked again, the box shows what was typed.
        if (answers.boxStarts.size() == 2) { EXPECT_EQ(answers.boxStarts[1], c.typed[0]); }
    }
    EXPECT_FALSE(wxFileName::Exists("~", wxFILE_EXISTS_ANY | wxFILE_EXISTS_NO_FOLLOW));
}

}  // namespace
