/*
 * Lets a test play the user and then read what a page controller did. Calls land in plain public
 * lists that the test inspects afterwards. Questions are answered from queues, front first, or
 * from a fixed member, and a default applies when a queue is empty, so no call waits for input.
 * The hooks run inside a call, after it has been recorded, which lets a test change something in
 * the middle of the controller's work.
 */
#pragma once
// Recording stand-ins for what the page controllers talk to: the main
// controller's narrow interface and the Scan and Save pages. Each call is
// written down as one text; answers to questions are set by the test.
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <wx/bitmap.h>

#include "framework/ResultCode.h"
#include "framework/Utf.h"
#include "recovery-app/PageHost.h"
#include "recovery-app/SaveUI.h"
#include "recovery-app/ScanResultItem.h"
#include "recovery-app/ScanUI.h"
#include "widgets-testing/MemoryThumbnailStrip.h"

// The same bitmap object (a copy shares the data), not merely equal pixels:
// tells the placeholders and images of the model apart.
MATCHER_P(SameBitmap, expected, "") {
    // Compares the pointers to the shared data. Two bitmaps without data both have a null pointer
    // and therefore match as well.
    return arg.GetRefData() == expected.GetRefData();
}

class RecordingPageHost : public KXApp::PageHost {
public:
    struct Message {
        std::string text;
        std::string caption;
        int32_t flags;
    };

    void refreshNavigation() override { ++navigationRefreshes; }
    void refreshPageData() override { ++pageDataRefreshes; }
    int32_t showMessage(const std::u16string& message, const std::u16string& caption, int32_t flags) override {
        messages.push_back({Utils::toUTF8(message), Utils::toUTF8(caption), flags});
        // The message is already recorded and its answer not yet taken, so the hook can check the
        // text and still queue the answer. A message opened from within the hook takes its answer
        // first.
        if (onMessage) onMessage();
        if (answers.empty()) return messageOk;
        const int32_t answer = answers.front();
        answers.pop_front();
        return answer;
    }
    // The key itself stands for its text, so the messages name their keys.
    std::u16string translate(const std::string& key) override { return Utils::fromUTF8(key); }
    // The key, then each variable as " name=value".
    std::u16string translateWith(const std::string& key, const Translation::Variables& variables) override {
        std::string text = key;
        // These four names are looked up in this order, whatever order they were set in: "Key
        // File=a.jpg Folder=/x". A variable of another name leaves no trace in the text and has to
        // be added here to be seen.
        for (const char* name : {"File", "Folder", "Needed", "Settings"})
            if (variables.has(name)) text += std::string(" ") + name + "=" + variables.get(name);
        return Utils::fromUTF8(text);
    }
    int32_t getScreenWidth() override { return screenWidth; }

    int32_t screenWidth = 1920;
    std::deque<int32_t> answers;
    // Runs while a message box is open (the user acting meanwhile).
    std::function<void()> onMessage;
    std::vector<Message> messages;
    int navigationRefreshes = 0;
    int pageDataRefreshes = 0;
};

class RecordingScanUI : public KXApp::ScanUI {
public:
    // The geometry goes to the in-memory strip, so a test can choose the layout the controller
    // works with.
    explicit RecordingScanUI(const WXUtils::StripGeometry& geometry = WXUtils::StripGeometry()) : strip(geometry) {}

    void showMetaInfo(ScanResultItem* item) override {
        // A null item is recorded too, so a test can tell a cleared display from one that was not
        // touched.
        metaInfo.push_back(item != nullptr ? item->getOutputName() : std::string("(none)"));
    }
    // The stored copy shares its data with the bitmap passed in, so `SameBitmap` can identify it
    // later.
    void setPreview(const wxBitmap& bitmap) override { previews.push_back(bitmap); }
    WXUtils::ThumbnailStrip& getThumbnails() override { return strip; }

    WXUtils::MemoryThumbnailStrip strip;
    std::vector<std::string> metaInfo;
    std::vector<wxBitmap> previews;
};

// Dialogs and the closing states go to `calls` in the order they happen. Previews, current files
// and rows have lists of their own, so their order relative to the dialogs is not recorded.
class RecordingSaveUI : public KXApp::SaveUI {
public:
    void setPreview(const wxBitmap& bitmap) override { previews.push_back(bitmap); }
    void setCurrentFile(const std::string& destination) override { currentFiles.push_back(destination); }
    void showCompleted() override { calls.push_back("completed"); }
    void showFailed(ResultCode result) override { calls.push_back("failed " + std::to_string(int(result))); }
    void addSavedRow(ScanResultItem* item, const std::string& destination, const SavedRow& row) override {
        // The item must not be null here. The texts and `savedCells` grow together, so the same
        // index belongs to the same row; `failedRows` and `failedWhys` are paired likewise.
        savedRows.push_back(item->getOutputName() + " -> " + destination);
        savedCells.push_back(row);
        if (onRow) onRow();
    }
    void addFailedRow(ScanResultItem* item, const std::string& destination, ResultCode result,
                      KXApp::SaveFailure why) override {
        failedRows.push_back(item->getOutputName() + " -> " + destination + " " + std::to_string(int(result)));
        failedWhys.push_back(why);
        if (onRow) onRow();
    }
    FolderAnswer askFolderProblem(const std::string& fileName, const std::string& folder, ResultCode result) override {
        calls.push_back("askFolderProblem " + fileName + " in " + folder + " " + std::to_string(int(result)));
        if (folderAnswers.empty()) return FolderAnswer::Stop;
        const FolderAnswer answer = folderAnswers.front();
        // Each answer is used once, so a problem that comes up again gets the next one and in the
        // end Stop, which keeps a retrying controller from looping.
        folderAnswers.erase(folderAnswers.begin());
        return answer;
    }
    std::string chooseFolder(const std::string&) override {
        // The folder passed in is not recorded, only that the chooser was opened.
        calls.push_back("chooseFolder");
        if (chosenFolders.empty()) return std::string();
        const std::string folder = chosenFolders.front();
        chosenFolders.erase(chosenFolders.begin());
        return folder;
    }
    void tellFolderRefused(const std::string& folder, ResultCode result) override {
        calls.push_back("refused " + folder + " " + std::to_string(int(result)));
    }
    bool askUntoldPlace(const std::string& folder, const std::string& why) override {
        calls.push_back("askUntoldPlace " + folder + " (" + why + ")");
        return untoldAnswer;
    }
    RemainingAnswer askSaveRemaining(uint32_t unsaved) override {
        calls.push_back("askSaveRemaining " + std::to_string(unsaved));
        return remainingAnswer;
    }
    bool confirmCancel() override {
        calls.push_back("confirmCancel");
        return cancelAnswer;
    }

    // Answers in turn; none left: Stop, and a cancelled chooser.
    std::vector<FolderAnswer> folderAnswers;
    std::vector<std::string> chosenFolders;
    // Unlike the queues above, these three answers are not used up: the same one is given each
    // time until the test changes it.
    RemainingAnswer remainingAnswer = RemainingAnswer::Stay;
    bool cancelAnswer = false;
    bool untoldAnswer = false;
    // Runs after every saved or failed row.
    std::function<void()> onRow;
    std::vector<std::string> calls;
    std::vector<std::string> currentFiles;
    std::vector<wxBitmap> previews;
    std::vector<std::string> savedRows;
    std::vector<SavedRow> savedCells;
    std::vector<std::string> failedRows;
    std::vector<KXApp::SaveFailure> failedWhys;
};
