// The options window's workflow: the language list, which controls are on,
// and that OK stores only what changed (Cancel stores nothing).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "recovery-ui/OptionsLogic.h"
#include "testsupport/ScratchFolder.h"

using KXUI::OptionsLogic;

namespace {

Translation::TranslationInfo info(const std::string& id, const std::string& english, const std::string& country,
                                  const std::string& local, const std::string& localCountry) {
    Translation::TranslationInfo result;
    result.id = id;
    result.englishLanguageName = english;
    result.englishCountryName = country;
    result.localLanguageName = local;
    result.localCountryName = localCountry;
    return result;
}

class RecordingSettings : public KXUI::OptionsSettings {
public:
    std::set<std::string> getLanguages() const override {
        std::set<std::string> ids;
        for (const auto& entry : languages) ids.insert(entry.first);
        return ids;
    }
    Translation::TranslationInfo getLanguageInfo(const std::string& id) const override { return languages.at(id); }
    std::string getCurrentLanguage() const override { return current; }
    bool isDebugLogEnabled() const override { return debugLog; }
    std::string getDebugLogFile() const override { return debugLogFile; }
    bool isDebugLogHeld(const std::string& path) const override { return heldUnder != "" && path.rfind(heldUnder, 0) == 0; }
    void setLanguage(const std::string& id) override { calls.push_back("language " + id); }
    void setDebugLogEnabled(bool enabled) override { calls.push_back(enabled ? "log on" : "log off"); }
    void setDebugLogFile(const std::string& path) override { calls.push_back("file " + path); }

    std::map<std::string, Translation::TranslationInfo> languages = {
        {"en", info("en", "English", "", "English", "")},
        {"de/at", info("de/at", "German", "Austria", "Deutsch", "Österreich")},
        {"de", info("de", "German", "", "Deutsch", "")},
    };
    std::string current = "en";
    bool debugLog = true;
    std::string debugLogFile = "/home/u/KX5-debug.log";
    std::vector<std::string> calls;
    std::string heldUnder;  // the log is held for paths below this folder
};

}  // namespace

TEST(OptionsLogic, ListsLanguagesInIdOrderWithTheCurrentOneSelected) {
    RecordingSettings settings;
    OptionsLogic logic(settings);
    ASSERT_EQ(logic.getLanguages().size(), 3u);
    EXPECT_EQ(logic.getLanguages()[0].name, "[de] German / Deutsch");
    EXPECT_EQ(logic.getLanguages()[1].name, "[de/at] German (Austria) / Deutsch (Österreich)");
    EXPECT_EQ(logic.getLanguages()[2].name, "[en] English / English");
    EXPECT_EQ(logic.getSelection(), 2);
    EXPECT_TRUE(logic.showLanguageChoice());
}

TEST(OptionsLogic, OneLanguageHidesTheChoiceAndOkStillStoresTheRest) {
    RecordingSettings settings;
    settings.languages.erase("de");
    settings.languages.erase("de/at");
    settings.debugLog = false;
    OptionsLogic logic(settings);
    EXPECT_FALSE(logic.showLanguageChoice());
    logic.setDebugLogEnabled(true);
    ASSERT_TRUE(logic.apply());
    EXPECT_THAT(settings.calls, testing::ElementsAre("log on"));
}

TEST(OptionsLogic, OkFollowsSelectionAndLogFile) {
    RecordingSettings settings;
    settings.current = "fr";  // not loaded: nothing selected
    OptionsLogic logic(settings);
    EXPECT_EQ(logic.getSelection(), -1);
    EXPECT_FALSE(logic.isOkEnabled());
    EXPECT_FALSE(logic.apply());
    EXPECT_TRUE(settings.calls.empty());
    logic.select(0);
    EXPECT_TRUE(logic.isOkEnabled());

    logic.setDebugLogFile("");
    EXPECT_TRUE(logic.fileControlsEnabled());
    EXPECT_FALSE(logic.isOkEnabled());  // a log needs a file
    logic.setDebugLogEnabled(false);
    EXPECT_FALSE(logic.fileControlsEnabled());
    EXPECT_TRUE(logic.isOkEnabled());
}

TEST(OptionsLogic, OkStoresOnlyWhatChanged) {
    struct Case {
        const char* what;
        int select;  // -1 keeps the current language
        bool log;
        const char* file;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        // Confirming with the log on must not close and reopen (truncate) its file.
        {"nothing changed", -1, true, "/home/u/KX5-debug.log", {}},
        {"log switched off", -1, false, "/home/u/KX5-debug.log", {"log off"}},
        {"another file", -1, true, "/tmp/other.log", {"file /tmp/other.log"}},
        {"a new language", 0, true, "/home/u/KX5-debug.log", {"language de"}},
        {"all three", 1, false, "/tmp/x.log", {"file /tmp/x.log", "log off", "language de/at"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordingSettings settings;
        OptionsLogic logic(settings);
        if (c.select >= 0) logic.select(c.select);
        logic.setDebugLogEnabled(c.log);
        logic.setDebugLogFile(c.file);
        ASSERT_TRUE(logic.apply());
        EXPECT_EQ(settings.calls, c.calls);
    }
}

TEST(OptionsLogic, CancelStoresNothing) {
    RecordingSettings settings;
    {
        OptionsLogic logic(settings);
        logic.select(0);
        logic.setDebugLogEnabled(false);
        logic.setDebugLogFile("/tmp/x.log");
        // The window's Cancel leaves without apply().
    }
    EXPECT_TRUE(settings.calls.empty());
}

// A log file that cannot be written is found before OK takes it; a file that
// exists is only opened, a new one is not left behind by the check.
TEST(OptionsLogic, AnUnwritableDebugLogFileIsFound) {
    ScratchFolder folder;
    const std::string existing = folder.write("kept.log", "earlier lines\n");
    const std::string fresh = folder.path() + "/new.log";
    const std::string plain = folder.write("plain", "a file, no folder");
    struct Case {
        bool on;
        std::string file;
        ResultCode result;
    };
    const Case cases[] = {
        {true, existing, resOK},
        {true, fresh, resOK},
        // /proc makes no files and answers "not found": no file can be made there.
        {true, "/proc/kx5.log", resAccessDenied},
        {true, plain + "/kx5.log", resDirectoryNotFound},
        {false, "/proc/kx5.log", resOK},  // off: not checked
    };
    for (const Case& c : cases) {
        RecordingSettings settings;
        OptionsLogic logic(settings);
        logic.setDebugLogEnabled(c.on);
        logic.setDebugLogFile(c.file);
        EXPECT_EQ(logic.checkDebugLogFile(), c.result) << c.file;
    }
    EXPECT_EQ(ScratchFolder::read(existing), "earlier lines\n");
    EXPECT_FALSE(std::filesystem::exists(fresh));
}

// A log held while its file lies on the medium being searched, and a log left
// as it was, are not probed: nothing is made or removed there, and OK is not
// refused for a folder the program never makes on that medium.
TEST(OptionsLogic, AHeldOrUnchangedDebugLogIsNotProbed) {
    ScratchFolder folder;
    const std::string searched = folder.path() + "/searched";
    std::filesystem::create_directories(searched);
    struct Case {
        const char* name;
        bool wasOn;
        std::string wasFile, file;
        ResultCode result;
    };
    const Case cases[] = {
        {"held, its folder missing", false, "", searched + "/missing/kx5.log", resOK},
        {"held, its folder there", false, "", searched + "/kx5.log", resOK},
        {"on and unchanged, its folder gone", true, folder.path() + "/gone/kx5.log", folder.path() + "/gone/kx5.log",
         resOK},
        {"on, moved off the medium into no folder", true, searched + "/kx5.log", folder.path() + "/none/kx5.log",
         resDirectoryNotFound},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingSettings settings;
        settings.debugLog = c.wasOn;
        settings.debugLogFile = c.wasFile;
        settings.heldUnder = searched + "/";
        OptionsLogic logic(settings);
        logic.setDebugLogEnabled(true);
        logic.setDebugLogFile(c.file);
        EXPECT_EQ(logic.checkDebugLogFile(), c.result);
        EXPECT_TRUE(logic.apply());
    }
    EXPECT_TRUE(std::filesystem::is_empty(searched)) << "a probe was made on the medium";
}
