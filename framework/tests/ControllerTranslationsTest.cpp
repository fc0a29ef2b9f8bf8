/*
 * Checks where the controller takes its texts from and how OEM settings steer language choice,
 * sampling and the files written for translators. Each test sets strings and OEM values first,
 * because the controller loads the translations while it is built. Lookups go through the
 * controller, while the chosen folder and language are read from its translation manager. The
 * translator files are examined after the controller has ended, when the lookups of that run have
 * been written.
 */
#include <gtest/gtest.h>

#include "ControllerFixture.h"
#include "framework/TranslationManager.h"

namespace {

using Application::Controller;

class ControllerTranslationsTest : public ControllerFixture {};

TEST_F(ControllerTranslationsTest, TheStartupFolderComesBeforeTheDebugBase) {
    writeFiles();
    const std::string current = environment.folder() / "current";
    // Replaced after writeFiles has filled the base folder, so "Hello" has a different text in
    // each place and shows which folder was used.
    strings = {{"Hello", "from the current folder"}};
    writeTranslations(current + "/lng");
    CurrentFolder inside(current);
    Controller controller("Test.OEM", base() + "/");
    EXPECT_EQ("from the current folder", controller.getString("Hello"));
    EXPECT_EQ(current + "/lng", controller.getTranslationManager()->getFolder());
}

TEST_F(ControllerTranslationsTest, TheOEMNamesTheFolderAndTheLanguagePreference) {
    setOEM("Settings/TranslationPath", Variant("texts"));
    // Spaces around the entries and upper case don't matter. No language xx exists, so the entry
    // Any decides and takes the first one loaded, which is de although fr was written first.
    setOEM("Settings/Translation/LanguagePreference", Variant(" XX , Any "));
    writeOEM(base());
    writeTranslations(base() + "/texts", "fr");
    writeTranslations(base() + "/texts", "de");
    Controller controller("Test.OEM", base() + "/");
    EXPECT_EQ("de", controller.getTranslationManager()->getCurrentLanguageID())
        << "xx is missing, so the first loaded language";

    // An explicit choice replaces the language found through the preference.
    controller.getTranslationManager()->selectLanguage("fr");
    EXPECT_EQ("fr", controller.getTranslationManager()->getCurrentLanguageID());
}

TEST_F(ControllerTranslationsTest, SamplesPerStringFollowsTheOEM) {
    const struct {
        // A negative number counts as 0, and so does the text "12", which is not converted. The
        // default applies only when the key is absent, as checked after the loop.
        Variant value;
        int32_t count;
    } cases[] = {{Variant(int32_t(5)), 5}, {Variant(int32_t(-3)), 0}, {Variant("12"), 0}};
    for (const auto& c : cases) {
        setOEM("Settings/Translation/SamplesPerString", c.value);
        auto controller = makeController();
        EXPECT_EQ(c.count, controller->getTranslationManager()->getSamplesPerString());
    }
    removeOEM("Settings/Translation/SamplesPerString");
    auto controller = makeController();
    EXPECT_EQ(Translation::TranslationManager::kDefaultSamplesPerString,
              controller->getTranslationManager()->getSamplesPerString());
    EXPECT_FALSE(controller->getTranslationManager()->isDefinitionsEnabled());
    EXPECT_FALSE(controller->getTranslationManager()->isSamplingEnabled());
}

TEST_F(ControllerTranslationsTest, TranslatorFilesKeepWhatEveryRunAndReloadLookedUp) {
    setOEM("Settings/Translation/EnableDefinitions", Variant(true));
    setOEM("Settings/Translation/EnableSampling", Variant(true));
    const std::string definitions = base() + "/lng/lng.def";
    const std::string samples = base() + "/lng/lng.smp";
    {
        // The scope ends the controller before the files are read.
        auto controller = makeController();
        Translation::Variables variables;
        Translation::setVariable("Count", variables, "3");
        controller->translate("First", variables);
    }
    ASSERT_TRUE(std::filesystem::exists(definitions));
    EXPECT_NE(std::string::npos, ScratchFolder::read(definitions).find("First"));
    EXPECT_NE(std::string::npos, ScratchFolder::read(samples).find("Count"));
    {
        // A second run on the same files: it must keep First from the run before, and BeforeReload
        // must survive the reload that follows it.
        auto controller = makeController();
        controller->getString("BeforeReload");
        controller->loadTranslations();
        controller->getString("AfterReload");
    }
    const std::string text = ScratchFolder::read(definitions);
    for (const char* id : {"First", "BeforeReload", "AfterReload"})
        EXPECT_NE(std::string::npos, text.find(id)) << id << " is missing from " << text;
}

TEST_F(ControllerTranslationsTest, WithoutTheSwitchesNoTranslatorFileIsWritten) {
    {
        auto controller = makeController();
        // Registering the result codes does not make them count as translated: the query below
        // still says no for a code without a text.
        controller->registerResultCodeStrings();
        EXPECT_TRUE(controller->hasTranslation("Hello"));
        EXPECT_FALSE(controller->hasTranslation("ResultCode.resOK"));
    }
    EXPECT_FALSE(std::filesystem::exists(base() + "/lng/lng.def"));
    EXPECT_FALSE(std::filesystem::exists(base() + "/lng/lng.smp"));
}

TEST_F(ControllerTranslationsTest, ResultTextIsASentenceNeverTheCodeName) {
    // Replaces the fixture's strings before the controller loads them, leaving resOutOfSpace
    // without a text of its own.
    strings = {{"ResultCode.resReadOnly", "The folder is read-only."},
               {"ResultCode.resUnhandledOSError", "The system reported an unexpected error."}};
    auto controller = makeController();
    EXPECT_EQ("The folder is read-only.", controller->getResultText(resReadOnly));
    EXPECT_EQ("The system reported an unexpected error.", controller->getResultText(resOutOfSpace))
        << "a code without its own text reads the general sentence";
    // A number outside the named codes takes the same path to the general sentence, so no bare
    // number or code name reaches the user.
    EXPECT_EQ("The system reported an unexpected error.", controller->getResultText(ResultCode(999)));
}

}  // namespace
