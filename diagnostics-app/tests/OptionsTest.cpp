// The options workflow over a started controller, and the options dialog's
// controls.
#include <gtest/gtest.h>

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/textctrl.h>

#include "QZMFixture.h"
#include "diagnosticsapp/OptionsSession.h"
#include "diagnosticsapp/QZMOptions.h"
#include "enginetesting/FakeDeviceManager.h"
#include "framework/ConfigNode.h"
#include "framework/ConfigValue.h"
#include "framework/Translation.h"

// Drives option changes through a session or the dialog and reads the results back from the
// running controller and its configuration, the state both share. A filter change reaches the
// controller at once, so cancelling has to undo it, while the debug log settings are handed over
// together on OK. Tests start the program over a fake device manager and skip when that fails;
// formatting a language entry is static and is checked before the start.
class OptionsTest : public QZMFixture {
protected:
    bool start() {
        return startProgram([] { return std::make_unique<EngineTesting::FakeDeviceManager>(); });
    }
    // Dereferences the controller and its configuration unchecked, so call it only after start()
    // has returned true.
    ConfigNode& config() { return *controller->getConfiguration(); }
};

TEST_F(OptionsTest, FiltersApplyAtOnceAndCancelPutsThemBack) {
    if (!start()) GTEST_SKIP() << "no display: run the GUI tests under xvfb-run";
    OptionsSession session(*controller);
    EXPECT_TRUE(session.savedShowPhysical());
    session.setShowPhysical(false);
    EXPECT_FALSE(controller->getShowPhysicalDevices());
    EXPECT_EQ(config().getValue("ShowPhysicalDevices").getInt(), 0);
    EXPECT_TRUE(main->isRescanRequested());  // the main window hears it at once
    session.setShowLogical(false);
    session.setShowLogical(true);  // back to the value it had: nothing to put back for it
    // Taken before the cancel, to show that cancelling leaves a setting this session never touched
    // as it was.
    const bool debugLog = controller->isDebugLogEnabled();
    session.cancel();
    EXPECT_TRUE(controller->getShowPhysicalDevices());
    EXPECT_TRUE(controller->getShowLogicalDevices());
    EXPECT_EQ(config().getValue("ShowPhysicalDevices").getInt(), 1);
    EXPECT_EQ(controller->isDebugLogEnabled(), debugLog);
    EXPECT_EQ(config().getValue("Language").getString(), "en");
}

TEST_F(OptionsTest, OkStoresBothDebugLogSettings) {
    if (!start()) GTEST_SKIP() << "no display: run the GUI tests under xvfb-run";
    OptionsSession session(*controller);
    const std::string file = environment->home() + "/qzm.log";
    session.ok(false, file);
    // Switching the log off must store an explicit 0; checking for the value first tells that from
    // an entry that is missing.
    EXPECT_TRUE(config().hasValue("DebugLog"));
    EXPECT_EQ(config().getValue("DebugLog").getInt(), 0);
    EXPECT_EQ(controller->getDebugLogFile(), file);
}

TEST_F(OptionsTest, LanguageEntries) {
    Translation::TranslationInfo info;
    info.id = "pt/BR";
    info.englishLanguageName = "Portuguese";
    info.englishCountryName = "Brazil";
    info.localLanguageName = "Português";
    info.localCountryName = "Brasil";
    EXPECT_EQ(OptionsSession::formatLanguage(info), "[pt/BR] Portuguese (Brazil) / Português (Brasil)");
    // Without a country name the parentheses go too, on both sides of the slash.
    info.englishCountryName.clear();
    info.localCountryName.clear();
    EXPECT_EQ(OptionsSession::formatLanguage(info), "[pt/BR] Portuguese / Português");
    if (!start()) GTEST_SKIP() << "no display: run the GUI tests under xvfb-run";
    // Starts at -1, no valid index, so the 0 expected below must have been written by languages().
    int selected = -1;
    const auto entries = OptionsSession(*controller).languages(selected);
    ASSERT_EQ(entries.size(), 1u);  // the one shipped translation, selected
    EXPECT_EQ(selected, 0);
    EXPECT_EQ(entries[0].text, "[en] English / English");
}

TEST_F(OptionsTest, DialogShowsTheSettingsAndCancelRestores) {
    if (!start()) GTEST_SKIP() << "no display: run the GUI tests under xvfb-run";
    // Set before the dialog exists, so false is the logical filter's opening state, which the
    // cancel must keep rather than reset to shown.
    controller->setShowLogicalDevices(false);
    QZMOptions options(main, "QZMOptions", wxSize(400, 300));
    options.initialise();
    EXPECT_EQ(options.GetTitle(), "Options");
    EXPECT_TRUE(options.getPhysicalCheck()->GetValue());
    EXPECT_FALSE(options.getLogicalCheck()->GetValue());
    EXPECT_EQ(options.getLanguageChoice()->GetCount(), 1u);
    EXPECT_EQ(options.getLanguageChoice()->GetSelection(), 0);
    // SetValue sends no checkbox event in wxWidgets, so the click handler is called by hand to
    // pass the new state on.
    options.getPhysicalCheck()->SetValue(false);
    options.onShowPhysicalClicked();
    EXPECT_FALSE(controller->getShowPhysicalDevices());
    options.onCancel();
    EXPECT_TRUE(controller->getShowPhysicalDevices());
    EXPECT_FALSE(controller->getShowLogicalDevices());
}
