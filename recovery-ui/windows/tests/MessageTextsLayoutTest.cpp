// Every message of both programs' English texts, its fields filled with long
// values, laid out by the message window over a main window of the programs'
// width: the window keeps within the main window and the whole text shows,
// each wrapped line within the text's width and every line above the buttons.
#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/dcclient.h>
#include <wx/frame.h>
#include <wx/stattext.h>
#include <wx/tokenzr.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

#include "WindowsFixture.h"
#include "framework/TranslationVariables.h"
#include "framework/Utf.h"
#include "uiwindows/MessageButtons.h"
#include "uiwindows/MessageWindow.h"

namespace fs = std::filesystem;

namespace {

using namespace UIWindows;

// The IDs of the texts a message window shows (not its captions or buttons):
// "...Message...", "...Warning" and the damaged-settings notice.
std::set<std::string> messageIds(const std::string& program) {
    std::set<std::string> ids;
    const std::regex id("ID=\"([^\"]+)\"");
    for (const auto& entry : fs::directory_iterator(fs::path(KX_SOURCE_DIR) / "apps" / program / "lng" / "en")) {
        std::ifstream in(entry.path());
        std::stringstream text;
        text << in.rdbuf();
        const std::string all = text.str();
        for (auto match = std::sregex_iterator(all.begin(), all.end(), id); match != std::sregex_iterator(); ++match) {
            const std::string name = (*match)[1];
            const bool title = name.size() > 5 && (name.ends_with("Title") || name.ends_with("Caption"));
            if (name.starts_with("MessageBox.") || title) continue;
            if (name.find("Message") != std::string::npos || name.ends_with("Warning") || name == "SettingsDamaged.Text")
                ids.insert(name);
        }
    }
    return ids;
}

// Long values for every field the messages name.
Translation::Variables longFields() {
    Translation::Variables fields;
    const std::string path = "/media/user/CARD 2026-12/DCIM/Holidays in the mountains/Recovered files/backup of the card.img";
    for (const char* name : {"Filename", "FileName", "File", "Folder"}) Translation::setVariable(name, fields, path);
    Translation::setVariable("Reason", fields,
                             "The medium, folder or file is read-only: nothing can be written there.");
    Translation::setVariable("HelpAddress", fields, "https://www.example.com/qzm/help/index.html#getting-started");
    Translation::setVariable("OperationName", fields, "Wipe");
    Translation::setVariable("UniquePath", fields, "/dev/disk/by-id/usb-Generic_Card_Reader_000000000819-0:0");
    for (const char* name : {"TotalCount", "CompletedCount", "FilesUnsaved"}) Translation::setVariable(name, fields, "123456");
    Translation::setVariable("BlockCount", fields, "124735488");
    Translation::setVariable("BlockSize", fields, "512");
    Translation::setVariable("MinimumSize", fields, "4700372992");
    Translation::setVariable("Needed", fields, "12.5 GiB");
    return fields;
}

class MessageTextsLayoutTest : public ::testing::TestWithParam<const char*>, public WindowsFixture {
protected:
    void SetUp() override {
        if (!start(GetParam())) GTEST_SKIP() << "no display: run the GUI tests under xvfb-run";
    }
    void TearDown() override { stop(); }
};

TEST_P(MessageTextsLayoutTest, EveryMessageIsWholeWithinTheMainWindow) {
    const std::set<std::string> ids = messageIds(GetParam());
    ASSERT_GT(ids.size(), 10u);
    const Translation::Variables fields = longFields();
    // The main windows' width (the recovery program's is the narrower).
    auto* frame = new wxFrame(nullptr, wxID_ANY, "main", wxPoint(100, 80), wxSize(800, 575));
    frame->Show();  // a hidden window is no owner
    for (const std::string& id : ids) {
        SCOPED_TRACE(id);
        const wxString message = wxString::FromUTF8(Utils::toUTF8(controller->translate(id, fields)));
        ASSERT_FALSE(message.empty());
        MessageWindow window(frame, "MessageWindow", wxPoint(0, 0), wxSize(400, 300));
        window.prepare(message, "Choose another folder", kMessageYes | kMessageNo | kMessageCancel);
        EXPECT_LE(window.GetSize().x, frame->GetSize().x);

        // Every word, in its order; only breaks were added.
        wxStaticText* text = window.getMessageText();
        const wxString shown = text->GetLabel();
        EXPECT_EQ(wxStringTokenize(message, " \n"), wxStringTokenize(shown, " \n"));

        // Each line fits the text's width (a wider one would be broken again
        // by the toolkit, into a line more than the height holds), the lines
        // fit its height, and the text lies above the buttons in the window.
        wxClientDC dc(text);
        dc.SetFont(text->GetFont());
        const wxRect area = text->GetRect();
        for (const wxString& line : wxSplit(shown, '\n', '\0')) EXPECT_LE(dc.GetTextExtent(line).x, area.width) << line;
        EXPECT_LE(dc.GetMultiLineTextExtent(shown).y, area.height) << shown;
        EXPECT_GE(area.x, 0);
        EXPECT_LE(area.GetRight(), window.GetClientSize().x - 1);
        for (wxWindow* child : window.GetChildren()) {
            if (dynamic_cast<wxButton*>(child) == nullptr) continue;
            EXPECT_LE(area.GetBottom(), child->GetRect().y) << "the text reaches into the buttons";
            EXPECT_LE(child->GetRect().GetBottom(), window.GetClientSize().y - 1) << "a button is cut";
        }
    }
    frame->Destroy();
}

INSTANTIATE_TEST_SUITE_P(Programs, MessageTextsLayoutTest, ::testing::Values("KX5", "QZM"));

}  // namespace
