/*
 * Runs the translation manager against real folders of generated files, from loading and language
 * selection through lookup with fallback and Lua snippets to recording, editing and saving. The
 * fixture writes its files before each test but leaves the loading to the test, so a test can add
 * or replace files first. After a load a language has to be selected, since lookups give empty
 * text without one. Results are checked through returned texts, handler counts and captured log
 * messages; a LogCapture has to exist before the step whose messages it is to hold.
 */
#include "framework/TranslationManager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>

#include "LuaVariableWriter.h"
#include "testsupport/ScratchFolder.h"
#include "TranslationFiles.h"
#include "framework/File.h"
#include "framework/LanguagePreference.h"
#include "testsupport/LogCapture.h"
#include "testsupport/ScopedEnvironment.h"

using namespace Translation;
using TranslationFiles::makeLng;

namespace {

// Counts the callbacks, so that a test can tell one notification from several or none.
class CountingHandler : public TranslationEventHandler {
public:
    void onTranslationsLoaded() override { ++loaded; }
    void onLanguageSelected() override { ++selected; }
    int loaded = 0;
    int selected = 0;
};

// A folder with English, German and Austrian German.
class TranslationManagerTest : public ::testing::Test {
protected:
    // The files overlap so that each fallback step has a string that shows it: Bread differs
    // between de and de/at, Hello is in en and de, and OnlyEnglish is in en alone.
    void SetUp() override {
        folder.write("en.lng", makeLng("en", "", {{"Hello", "Hello"}, {"OnlyEnglish", "english"},
                                                   {"Count", "$(N) files"}, {"Name", "$(First) $(Last)"}}));
        folder.write("de.lng", makeLng("de", "", {{"Hello", "Hallo"}, {"Bread", "Brot"}, {"Count", "$(N) Dateien"}}));
        folder.write("de_at.lng", makeLng("de", "at", {{"Bread", "Semmel"}}));
        // Both functions call expand, which looks up a string again from inside a snippet.
        // deeper(n) goes on to the string Deeper(n-1) until n is 0 and then ends at Hello.
        folder.write("functions.lua", "function shout(id) return string.upper(expand(id)) end\n"
                                      "function deeper(n) if n == 0 then return expand('Hello') end "
                                      "return expand('Deeper' .. (n - 1)) end\n");
    }

    std::string get(const std::string& id) { return manager.getString(id, none); }

    ScratchFolder folder;
    // Has to stand before manager, which is given its address: members are destroyed in reverse
    // order, so the handler outlives the manager.
    CountingHandler handler;
    TranslationManager manager{&handler};
    Variables none;
};

}  // namespace

TEST_F(TranslationManagerTest, LoadsEveryLanguageFileOfTheFolder) {
    folder.write("notes.txt", "not a translation");
    // Makes a directory called sub.lng, which must neither be read as a translation nor fail the
    // load.
    folder.write("sub.lng/x", "a folder with a matching name");
    ASSERT_TRUE(manager.load(folder.path()));
    std::set<std::string> languages;
    manager.getLanguages(languages);
    EXPECT_EQ((std::set<std::string>{"de", "de/at", "en"}), languages);
    // One notification for the whole folder, not one per file.
    EXPECT_EQ(1, handler.loaded);
    EXPECT_EQ(folder.path(), manager.getFolder());
    EXPECT_TRUE(manager.findTranslation("de/at"));
    // IDs separate the country with a slash; the underscore belongs to file names and language
    // codes.
    EXPECT_FALSE(manager.findTranslation("de_at"));
}

TEST_F(TranslationManagerTest, UpperCaseFileNamesMatchToo) {
    // Both the extension and the language part are matched without regard to case, or the file
    // would be passed over or clash with its ID de/at.
    std::filesystem::rename(folder / "de_at.lng", folder / "DE_AT.LNG");
    ASSERT_TRUE(manager.load(folder.path()));
    EXPECT_TRUE(manager.findTranslation("de/at"));
}

// A file that yields no translation info costs just itself: it is logged and the load goes on,
// unlike the files in FilesThatFailTheWholeLoad.
TEST_F(TranslationManagerTest, UnreadableFilesAreSkippedWithAMessage) {
    LogCapture log;
    folder.write("fr.lng", "<Translation broken");
    folder.write("it.lng", "<NotATranslation/>");
    folder.write("es.lng", "");
    ASSERT_TRUE(manager.load(folder.path()));
    EXPECT_TRUE(log.contains(Log::llError, "Could not load XML from fr.lng"));
    EXPECT_TRUE(log.contains(Log::llError, "Could not read translation info from it.lng"));
    EXPECT_TRUE(log.contains(Log::llError, "Could not load XML from es.lng"));
    // The three files of the fixture remain.
    EXPECT_EQ(3u, manager.countTranslations());
}

// These files have a readable header, but they contradict their name, repeat a string ID, leave a
// variable open or repeat a language. One such file rejects the whole folder.
TEST_F(TranslationManagerTest, FilesThatFailTheWholeLoad) {
    struct Case {
        const char* name;
        std::string content;
        const char* message;
    };
    // The last case needs a file system that respects case, where DE.lng and de.lng are two files
    // with the same ID.
    const Case cases[] = {
        {"de_at.lng", makeLng("de", "ch", {}), "File de_at.lng contains language ID de/ch - expected de/at"},
        {"de_at.lng", makeLng("de", "at", {{"A", "1"}, {"A", "2"}}), "Could not load translation from de_at.lng"},
        {"de_at.lng", makeLng("de", "at", {{"A", "$(open"}}), "Could not load translation from de_at.lng"},
        {"DE.lng", makeLng("de", "", {}), "Duplicate translation ID de"},
    };
    for (const Case& c : cases) {
        // Each case gets its own folder with a valid de.lng beside the bad file, so the failure
        // can come from the bad file alone.
        ScratchFolder other;
        other.write("de.lng", makeLng("de", "", {{"Hello", "Hallo"}}));
        other.write(c.name, c.content);
        LogCapture log;
        TranslationManager fresh;
        EXPECT_FALSE(fresh.load(other.path())) << c.message;
        EXPECT_TRUE(log.contains(Log::llError, c.message)) << c.message;
        // Nothing stays of a failed load: de.lng was valid, yet it is not counted and the folder
        // is not remembered.
        EXPECT_EQ(0u, fresh.countTranslations());
        EXPECT_EQ("", fresh.getFolder());
    }
}

TEST_F(TranslationManagerTest, AFolderWithoutTranslationsDoesNotLoad) {
    ScratchFolder empty;
    empty.write("readme.txt", "x");
    EXPECT_FALSE(manager.load(empty.path()));
    EXPECT_FALSE(manager.load(empty / "missing"));
    // Neither the folder without .lng files nor the missing one may notify the handler.
    EXPECT_EQ(0, handler.loaded);
}

TEST_F(TranslationManagerTest, SelectionFallsBackToTheLanguage) {
    ASSERT_TRUE(manager.load(folder.path()));
    struct Case {
        const char* request;
        bool ok;
        const char* current;
    };
    // The cases run in this order on one manager. fr/ca comes after a successful de/ch, so it
    // shows that a failed request clears the selection instead of keeping the earlier one.
    const Case cases[] = {
        {"de/at", true, "de/at"}, {"de/ch", true, "de"}, {"fr/ca", false, ""},
        {"", false, ""},          {"en", true, "en"},    {"fr", false, ""},
    };
    int selections = 0;
    for (const Case& c : cases) {
        EXPECT_EQ(c.ok, manager.selectLanguage(c.request)) << c.request;
        EXPECT_EQ(c.current, manager.getCurrentLanguageID()) << c.request;
        // The handler is also told when a request fails: three of the six do, and the count still
        // goes up by one each time.
        EXPECT_EQ(++selections, handler.selected) << c.request;
    }
    // Nothing selected: every text is empty.
    EXPECT_EQ("", get("Hello"));
    EXPECT_FALSE(manager.hasString("Hello"));
    EXPECT_TRUE(manager.selectFirstLanguage());
    // The first language is the first in ID order, and de sorts before de/at and en.
    EXPECT_EQ("de", manager.getCurrentLanguageID());
    EXPECT_TRUE(manager.selectEnglish());
    EXPECT_EQ("en", manager.getCurrentLanguageID());
}

TEST_F(TranslationManagerTest, UserLanguageComesFromTheLocale) {
    ASSERT_TRUE(manager.load(folder.path()));
    {
        // LC_ALL overrides the other locale variables, so the settings of the machine running the
        // test do not matter.
        ScopedEnvironment all("LC_ALL", "de_AT.UTF-8");
        EXPECT_EQ("de/at", manager.getUserLanguageID());
        EXPECT_TRUE(manager.selectUserLanguage());
        EXPECT_EQ("de/at", manager.getCurrentLanguageID());
    }
    // The C locale names no language, so there is no ID and nothing to select.
    ScopedEnvironment all("LC_ALL", "C");
    EXPECT_EQ("", manager.getUserLanguageID());
    EXPECT_FALSE(manager.selectUserLanguage());
}

TEST_F(TranslationManagerTest, StringsFallBackFromRegionToLanguageToEnglish) {
    ASSERT_TRUE(manager.load(folder.path()));
    ASSERT_TRUE(manager.selectLanguage("de/at"));
    // Bread is found in de/at itself, Hello one step on in de and OnlyEnglish in en. Nowhere is in
    // none of them and gives a marker that holds its ID.
    const std::pair<const char*, const char*> cases[] = {
        {"Bread", "Semmel"}, {"Hello", "Hallo"}, {"OnlyEnglish", "english"}, {"Nowhere", "[UDS:Nowhere]"},
    };
    for (const auto& [id, expected] : cases) EXPECT_EQ(expected, get(id)) << id;
    EXPECT_TRUE(manager.hasString("OnlyEnglish"));
    EXPECT_FALSE(manager.hasString("Nowhere"));

    ASSERT_TRUE(manager.selectLanguage("en"));
    // The chain ends at en and does not turn to other languages, so a string that just the German
    // files have is undefined here.
    EXPECT_EQ("[UDS:Bread]", get("Bread"));
    EXPECT_FALSE(manager.hasString("Bread"));
}

TEST_F(TranslationManagerTest, FallbackChain) {
    ASSERT_TRUE(manager.load(folder.path()));
    ASSERT_TRUE(manager.selectLanguage("de/at"));
    // An empty ID asks for the start of the chain, and each answer can be passed in again: de/at,
    // de, en and then empty, which ends the walk. A language that is not loaded gives empty as
    // well.
    const std::pair<const char*, const char*> cases[] = {
        {"", "de/at"}, {"de/at", "de"}, {"de", "en"}, {"en", ""}, {"fr", ""},
    };
    for (const auto& [id, next] : cases) EXPECT_EQ(next, manager.getFallbackID(id)) << id;
    // The codes come in lookup order, the most specific first, and are spelled with an underscore.
    EXPECT_EQ((std::vector<std::string>{"de_at", "de", "en"}), manager.getLanguageCodes());
    manager.selectEnglish();
    EXPECT_EQ((std::vector<std::string>{"en"}), manager.getLanguageCodes());
}

TEST_F(TranslationManagerTest, VariablesAndGlobals) {
    ASSERT_TRUE(manager.load(folder.path()));
    manager.selectLanguage("de/at");
    setVariable("ComputerName", manager.getGlobalVariables(), "box");
    Variables variables;
    setVariableValue(variables, "N", 3);
    // de/at has no Count, so the text comes from de, and the variables are filled in after the
    // fallback.
    EXPECT_EQ("3 Dateien", manager.getString("Count", variables));
    // Each missing variable leaves its own marker, and the rest of the text, here the space, is
    // kept.
    EXPECT_EQ("[UDV:First] [UDV:Last]", manager.getString("Name", variables));
}

TEST_F(TranslationManagerTest, ExpandFromAScriptFunction) {
    // shout passes no variables on, so Who inside Hello must come from the set given to the outer
    // getString. Nested adds a level: its snippet expands Loud, whose snippet expands Hello.
    folder.write("en.lng", makeLng("en", "", {{"Hello", "Hello $(Who)"},
                                              {"Loud", "${return shout('Hello')}"},
                                              {"Nested", "${return expand('Loud') .. '!'}"}}));
    ASSERT_TRUE(manager.load(folder.path()));
    manager.selectEnglish();
    Variables variables;
    setVariable("Who", variables, "you");
    EXPECT_EQ("HELLO YOU", manager.getString("Loud", variables));
    EXPECT_EQ("HELLO YOU!", manager.getString("Nested", variables));
}

TEST_F(TranslationManagerTest, ExpandNestedElevenDeepIsRefused) {
    TranslationFiles::Strings strings = {{"Hello", "Hello"}};
    // The snippet of DeeperK expands Deeper(K-1), and Deeper0 expands Hello. So Deeper9 runs 10
    // snippets inside one another and Deeper10 runs 11.
    for (int k = 0; k <= 10; ++k) strings.push_back({"Deeper" + std::to_string(k), "${return deeper(" + std::to_string(k) + ")}"});
    folder.write("en.lng", makeLng("en", "", strings));
    ASSERT_TRUE(manager.load(folder.path()));
    manager.selectEnglish();
    EXPECT_EQ("Hello", get("Deeper9"));  // expand runs 10 snippets deep
    // The message is the whole text because each level returns the inner result unchanged.
    EXPECT_EQ("[Too many recursive lua calls]", get("Deeper10"));
}

TEST_F(TranslationManagerTest, WithoutFunctionsLuaThereIsNoExpandButSnippetsRun) {
    std::filesystem::remove(folder / "functions.lua");
    // Reading an undefined global gives nil in Lua without an error, so type(expand) can report
    // that the function is absent.
    folder.write("en.lng", makeLng("en", "", {{"Sum", "${return 1 + 2}"}, {"Expand", "${return type(expand)}"}}));
    ASSERT_TRUE(manager.load(folder.path()));
    manager.selectEnglish();
    EXPECT_EQ("3", get("Sum"));
    EXPECT_EQ("nil", get("Expand"));
}

TEST_F(TranslationManagerTest, FailingSnippetsAreLoggedAndTheRestOfTheTextStays) {
    folder.write("en.lng", makeLng("en", "", {{"Syntax", "a${return (}b"}, {"Runtime", "a${error('bad')}b"}}));
    ASSERT_TRUE(manager.load(folder.path()));
    manager.selectEnglish();
    LogCapture log;
    // A snippet that does not compile adds nothing to the text, so a and b meet; the error is
    // found in the log alone.
    EXPECT_EQ("ab", get("Syntax"));
    EXPECT_TRUE(log.contains(Log::llError, "Error loading lua buffer"));
    // A runtime error does put its message into the text. Lua may add a position to the message,
    // so just the start and the word bad are checked.
    const std::string runtime = get("Runtime");
    EXPECT_EQ(0u, runtime.find("a"));
    EXPECT_NE(std::string::npos, runtime.find("bad"));
    EXPECT_TRUE(log.contains(Log::llError, "Lua result: 2"));
}

TEST_F(TranslationManagerTest, AnyVariableValueIsSafeInsideASnippet) {
    // A value reaches the snippet as a field of Vars and as a local of the same name. N and F are
    // plain decimal numbers and arrive as Lua numbers; nan, 0x10 and +5 stay strings. The last
    // part reads the local N, and 41 + 1 gives 42.
    folder.write("en.lng", makeLng("en", "", {{"Probe",
        "${return type(Vars.N) .. type(Vars.F) .. type(Vars.Nan) .. type(Vars.Hex) .. type(Vars.Plus) .. "
        "'|' .. Vars.Quote .. '|' .. #Vars.Control .. '|' .. Vars.Trick .. '|' .. N + 1}"}}));
    ASSERT_TRUE(manager.load(folder.path()));
    manager.selectEnglish();
    Variables variables;
    setVariable("N", variables, "41");
    setVariable("F", variables, "-2.5e3");
    setVariable("Nan", variables, "nan");
    setVariable("Hex", variables, "0x10");
    setVariable("Plus", variables, "+5");
    setVariable("Quote", variables, "say \"hi\" \\ ok");
    // The length is passed because the value holds a NUL byte, which would otherwise end it after
    // b. Lua must see all 7 bytes.
    setVariable("Control", variables, std::string("a\nb\0c\r\x7f" "1", 7));
    // Pasted in without escaping, this value would close the string literal and run os.exit,
    // ending the test process. It has to come back as plain text.
    setVariable("Trick", variables, "\"; os.exit(3); x = \"");
    // This name and the next three cannot become locals: a reserved word, a name with a space, the
    // name of the table itself and one that starts with a digit. They are left out, since one bad
    // declaration would keep the whole snippet from compiling.
    setVariable("end", variables, "reserved");
    setVariable("two words", variables, "ignored");
    setVariable("Vars", variables, "would hide the table");
    setVariable("9lives", variables, "ignored");
    LogCapture log;
    EXPECT_EQ("numbernumberstringstringstring|say \"hi\" \\ ok|7|\"; os.exit(3); x = \"|42",
              manager.getString("Probe", variables));
    // Leaving a variable out is not an error and logs nothing.
    EXPECT_TRUE(log.texts().empty());
}

TEST(LuaVariableWriterTest, NumbersIdentifiersAndQuoting) {
    // The accepted form is an optional minus, digits, a fraction with digits on both sides of the
    // point and an exponent with digits. Leading zeros pass, but a plus sign, spaces, hex and a
    // decimal comma do not.
    const std::pair<const char*, bool> numbers[] = {
        {"0", true},     {"-12", true},  {"3.25", true},  {"1e5", true},    {"-2.5E-3", true}, {"007", true},
        {"", false},     {"-", false},   {"nan", false},  {"inf", false},   {"0x10", false},   {"+5", false},
        {"1.", false},   {".5", false},  {"1e", false},   {" 1", false},    {"1 ", false},     {"1,5", false},
    };
    for (const auto& [text, expected] : numbers) EXPECT_EQ(expected, isPlainDecimalNumber(text)) << text;
    // Vars would be a valid Lua name but is refused, because the writer uses it for its table.
    // Letters outside ASCII are refused too.
    const std::pair<const char*, bool> names[] = {
        {"Count", true},  {"_x1", true},  {"end", false},   {"Vars", false}, {"1a", false},
        {"a b", false},   {"", false},    {"a.b", false},   {"\xC3\xA9", false}, {"nil", false},
    };
    for (const auto& [name, expected] : names) EXPECT_EQ(expected, isLuaIdentifier(name)) << name;
    // Control bytes become a backslash and three decimal digits. The full width matters when a
    // digit follows: NUL and then 1 gives \0001, while \01 would be read as the single byte 1.
    EXPECT_EQ("\"a\\\"b\\\\c\\010\\0001\"", quoteLuaString(std::string("a\"b\\c\n\0" "1", 8)));
    EXPECT_EQ("\"\xC3\xA9\"", quoteLuaString("\xC3\xA9"));

    Variables set;
    setVariable("B", set, "x");
    setVariable("A", set, "1");
    setVariable("bad name", set, "2");
    std::string out;
    writeLuaVariables(set, out);
    // The order is by name, so A comes first although B was set before it. The number stands
    // without quotes, and the entry whose name is no identifier is missing from Vars as well.
    EXPECT_EQ("Vars = { }\nlocal A = 1;\nVars.A = 1;\nlocal B = \"x\";\nVars.B = \"x\";\n", out);
}

TEST_F(TranslationManagerTest, SamplesAreBoundedAndUnique) {
    ASSERT_TRUE(manager.load(folder.path()));
    manager.selectEnglish();
    manager.setSamplingEnabled(true);
    manager.setSamplesPerString(2);
    // Hello uses no variable, yet the sample records the set passed in.
    auto lookUp = [this](const char* value) {
        Variables variables;
        setVariable("A", variables, value);
        manager.getString("Hello", variables);
    };
    // With room for two samples, 1 and 2 fill the queue and 3 pushes out 1. The second 2 is
    // already held, so it is not added and does not move: 2 and 3 remain, oldest first.
    for (const char* value : {"1", "2", "3", "2"}) lookUp(value);
    ASSERT_EQ(2u, manager.getSampleCount("Hello"));
    EXPECT_EQ("2", manager.getSample("Hello", 0)->get("A"));
    EXPECT_EQ("3", manager.getSample("Hello", 1)->get("A"));
    EXPECT_EQ(nullptr, manager.getSample("Hello", 2));

    // With globals the samples carry them, so a repeated set is queued again.
    setVariable("ComputerName", manager.getGlobalVariables(), "box");
    lookUp("4");
    lookUp("4");
    ASSERT_EQ(2u, manager.getSampleCount("Hello"));
    // The two new samples have pushed out 2 and 3, so both places hold the same set.
    for (uint32_t i = 0; i < 2; ++i) {
        EXPECT_EQ("4", manager.getSample("Hello", i)->get("A"));
        EXPECT_EQ("box", manager.getSample("Hello", i)->get("ComputerName"));
    }
}

TEST_F(TranslationManagerTest, DefinitionsAndSamplesRoundTripThroughTheirFiles) {
    ASSERT_TRUE(manager.load(folder.path()));
    manager.selectLanguage("de/at");
    manager.setDefinitionsEnabled(true);
    manager.setSamplingEnabled(true);
    Variables parent;
    setVariable("P", parent, "p");
    // P is visible through the parent without being an entry of this set. The definition of Count
    // lists it all the same, though the text uses N alone.
    Variables variables(&parent);
    setVariable("N", variables, "5");
    // Holds characters with a meaning in XML and a newline; all of them must survive writing and
    // reading.
    setVariable("Odd", variables, "<&\"\n>");
    EXPECT_EQ("5 Dateien", manager.getString("Count", variables));
    get("OnlyEnglish");  // answered by en, recorded under de/at

    {
        // The inner block ends these File objects before the same files are read by name below.
        Files::File def(folder / "lng.def"), smp(folder / "lng.smp");
        ASSERT_TRUE(def.create(false));
        ASSERT_TRUE(smp.create(false));
        ASSERT_TRUE(manager.writeDefinitions(def));
        ASSERT_TRUE(manager.writeSamples(smp));
    }
    const std::string definitions = ScratchFolder::read(folder / "lng.def");
    EXPECT_NE(std::string::npos, definitions.find("<TranslationDefinition>"));
    EXPECT_NE(std::string::npos, definitions.find("<String ID=\"Count\">"));
    // Where xmllint is not installed this check is skipped, so the test does not depend on it.
    if (std::system("command -v xmllint > /dev/null 2>&1") == 0) {
        EXPECT_EQ(0, std::system(("xmllint --noout '" + (folder / "lng.def") + "' '" + (folder / "lng.smp") + "'").c_str()));
    }

    TranslationManager reader;
    Files::File def(folder / "lng.def"), smp(folder / "lng.smp");
    ASSERT_TRUE(def.open(false));
    ASSERT_TRUE(smp.open(false));
    ASSERT_TRUE(reader.readDefinitions(def));
    ASSERT_TRUE(reader.readSamples(smp));
    EXPECT_EQ(manager.getDefinitions().size(), reader.getDefinitions().size());
    EXPECT_EQ((std::set<std::string>{"N", "Odd", "P"}), reader.getDefinitions().at("Count").variables);
    EXPECT_TRUE(reader.getDefinitions().count("OnlyEnglish"));
    ASSERT_EQ(1u, reader.getSampleCount("Count"));
    // Both sides are pointers into their managers, so the samples themselves are compared.
    EXPECT_TRUE(*reader.getSample("Count", 0) == *manager.getSample("Count", 0));
    EXPECT_EQ("<&\"\n>", reader.getSample("Count", 0)->get("Odd"));
    EXPECT_FALSE(reader.getSample("Count", 0)->has("P"));  // samples never hold parent entries
}

TEST_F(TranslationManagerTest, TranslatorFilesOfTheWrongKindAreRefused) {
    struct Case {
        const char* content;
        bool definitions;
        bool ok;
    };
    // The root element decides the kind, so a file given to the wrong reader is refused even when
    // it is well formed. A String without an ID fails the read, while a Variable without a Name
    // does not.
    const Case cases[] = {
        {"<TranslationSamples/>", true, false},
        {"<TranslationDefinition/>", false, false},
        {"not xml", true, false},
        {"<TranslationDefinition><String ID=\"A\"/><String/><String ID=\"B\"/></TranslationDefinition>", true, false},
        {"<TranslationDefinition><String ID=\"A\"><Variable Name=\"x\"/><Variable/></String></TranslationDefinition>",
         true, true},
    };
    for (const Case& c : cases) {
        TranslationManager fresh;
        Files::File file(folder.write("t.xml", c.content));
        ASSERT_TRUE(file.open(false));
        EXPECT_EQ(c.ok, c.definitions ? fresh.readDefinitions(file) : fresh.readSamples(file)) << c.content;
    }
    // What was read before a bad entry stays.
    TranslationManager partial;
    // Index 3 is the case with the nameless String between A and B; a case added above it would
    // shift this index.
    Files::File file(folder.write("t.xml", cases[3].content));
    ASSERT_TRUE(file.open(false));
    partial.readDefinitions(file);
    EXPECT_EQ(1u, partial.getDefinitions().count("A"));
    // Reading stops at the bad entry, so B after it is not reached.
    EXPECT_EQ(0u, partial.getDefinitions().count("B"));
}

TEST_F(TranslationManagerTest, EvaluateAllRebuildsTheRecordings) {
    ASSERT_TRUE(manager.load(folder.path()));
    manager.selectLanguage("de");
    // The sample taken here gives evaluateAll its variables for Count; without it N would have no
    // value.
    manager.setSamplingEnabled(true);
    Variables variables;
    setVariable("N", variables, "7");
    manager.getString("Count", variables);
    manager.setSamplingEnabled(false);
    // Definitions appear although both recordings are off before the call, and both are off again
    // after it.
    manager.evaluateAll();
    EXPECT_FALSE(manager.isSamplingEnabled());
    EXPECT_FALSE(manager.isDefinitionsEnabled());
    // Every string of every language is now defined, Count with its sampled variable.
    for (const char* id : {"Hello", "Bread", "OnlyEnglish", "Name", "Count"})
        EXPECT_TRUE(manager.getDefinitions().count(id)) << id;
    // N is known from the sample recorded above, which is evaluated again without being
    // multiplied.
    EXPECT_EQ((std::set<std::string>{"N"}), manager.getDefinitions().at("Count").variables);
    EXPECT_EQ(1u, manager.getSampleCount("Count"));
}

TEST_F(TranslationManagerTest, EditingTranslationsAndWritingThemBack) {
    folder.write("fr.lng", "<broken");  // skipped at load: never deleted
    ASSERT_TRUE(manager.load(folder.path()));
    manager.selectLanguage("de/at");

    LogCapture log;
    TranslationInfo header;
    header.isoLanguageID = "de";
    // The ID is built from the header alone, so de without a country clashes with the loaded
    // de.lng.
    EXPECT_FALSE(manager.addTranslation(header));
    EXPECT_TRUE(log.contains(Log::llError, "Translation ID de already exists"));
    TranslationInfo italian;
    italian.isoLanguageID = "it";
    italian.englishLanguageName = "Italian";
    italian.localLanguageName = "Italiano";
    italian.windowsLocaleID = 0x410;
    ASSERT_TRUE(manager.addTranslation(italian));
    ASSERT_TRUE(manager.findTranslation("it")->setString("Hello", "Ciao $(Who)"));

    // No language is named, and the current one is de/at, yet the string disappears from de too.
    manager.removeString("Bread");
    EXPECT_FALSE(manager.findTranslation("de")->hasString("Bread"));
    EXPECT_TRUE(manager.removeTranslation("de/at"));
    EXPECT_FALSE(manager.removeTranslation("de/at"));
    EXPECT_EQ("en", manager.getCurrentLanguageID());  // the current one went: English is selected

    // Saving brings the folder in line with memory: the file of the removed de/at is gone, and the
    // added Italian gets it.lng, named after its ID.
    ASSERT_TRUE(manager.saveTranslations());
    EXPECT_FALSE(std::filesystem::exists(folder / "de_at.lng"));
    EXPECT_TRUE(std::filesystem::exists(folder / "fr.lng"));
    // The locale ID is written in hex, while the files of the fixture give it in decimal.
    EXPECT_NE(std::string::npos, ScratchFolder::read(folder / "it.lng").find("WindowsLocaleID=\"0x410\""));

    TranslationManager reloaded;
    ASSERT_TRUE(reloaded.load(folder.path()));
    std::set<std::string> languages;
    reloaded.getLanguages(languages);
    EXPECT_EQ((std::set<std::string>{"de", "en", "it"}), languages);
    reloaded.selectLanguage("it");
    Variables variables;
    setVariable("Who", variables, "tu");
    EXPECT_EQ("Ciao tu", reloaded.getString("Hello", variables));
    reloaded.selectLanguage("de");
    // The stored value must keep its placeholder; saving the expanded text would lose the
    // variable.
    EXPECT_EQ("$(N) Dateien", reloaded.findTranslation("de")->findString("Count")->value);
    EXPECT_EQ("[UDS:Bread]", reloaded.getString("Bread", variables));
}

TEST_F(TranslationManagerTest, ResetKeepsOnlyTheDefinitions) {
    ASSERT_TRUE(manager.load(folder.path()));
    manager.selectEnglish();
    manager.setDefinitionsEnabled(true);
    manager.setSamplingEnabled(true);
    setVariable("G", manager.getGlobalVariables(), "1");
    get("Hello");
    manager.reset();
    EXPECT_EQ(0u, manager.countTranslations());
    EXPECT_TRUE(manager.getGlobalVariables().isEmpty());
    EXPECT_EQ(0u, manager.getSampleCount("Hello"));
    // What was recorded from Hello outlives the translations it came from.
    EXPECT_TRUE(manager.getDefinitions().count("Hello"));
    EXPECT_EQ("", manager.getFolder());
    // The selection is gone too, so the text is empty rather than an undefined string marker.
    EXPECT_EQ("", get("Hello"));
}

TEST_F(TranslationManagerTest, SelectionByPreferenceList) {
    ASSERT_TRUE(manager.load(folder.path()));
    struct Case {
        const char* locale;
        const char* list;
        bool ok;
        const char* current;
    };
    // Entries are tried from left to right until one can be selected: user stands for the language
    // of the locale and any for the first one loaded. Case and spaces around an entry are ignored.
    // With fr_FR the user entry fails, so de/at is taken. If no entry fits, or the list is empty,
    // nothing stays selected.
    const Case cases[] = {
        {"de_AT.UTF-8", kDefaultLanguagePreference, true, "de/at"},
        {"de_CH.UTF-8", kDefaultLanguagePreference, true, "de"},
        {"C", "User , EN", true, "en"},
        {"fr_FR.UTF-8", "user,de/at", true, "de/at"},
        {"C", "xx,any", true, "de"},
        {"C", "xx", false, ""},
        {"C", "", false, ""},
    };
    for (const Case& c : cases) {
        ScopedEnvironment locale("LC_ALL", c.locale);
        EXPECT_EQ(c.ok, selectPreferredLanguage(manager, c.list)) << c.list;
        EXPECT_EQ(c.current, manager.getCurrentLanguageID()) << c.list;
    }
}

TEST_F(TranslationManagerTest, RunawaySnippetsAndFunctionsEndWithTheErrorInTheText) {
    // The assignment comes before the endless loop, so it has taken effect when the file is
    // stopped; Loaded checks this below.
    folder.write("functions.lua", "loaded = 'yes'\nwhile true do end\n");
    // Each of the first three ends differently: Loop uses up its instructions, Doubling runs out
    // of memory first because its string doubles in each round, and Command calls a function that
    // the os table does not offer.
    folder.write("en.lng", makeLng("en", "", {{"Loop", "a${while true do end}b"},
                                              {"Doubling", "a${local s = 'x' while true do s = s .. s end}b"},
                                              {"Command", "a${os.execute('true')}b"},
                                              {"Loaded", "${return loaded}"},
                                              {"Fine", "${return 6 * 7}"}}));
    LogCapture log;
    // functions.lua being cut off is logged but does not fail the load.
    ASSERT_TRUE(manager.load(folder.path()));
    EXPECT_TRUE(log.contains(Log::llError, "Error executing lua buffer: instruction limit exceeded"));
    manager.selectEnglish();
    const std::pair<const char*, const char*> cases[] = {
        {"Loop", "instruction limit exceeded"},
        {"Doubling", "not enough memory"},
        {"Command", "attempt to call field 'execute'"},
    };
    for (const auto& [id, error] : cases) {
        const std::string text = get(id);
        EXPECT_EQ('a', text.front()) << id;
        EXPECT_NE(std::string::npos, text.find(error)) << id << ": " << text;
        EXPECT_EQ('b', text.back()) << id;
    }
    EXPECT_EQ("yes", get("Loaded"));
    // A limit reached by one snippet does not carry over to the next.
    EXPECT_EQ("42", get("Fine"));
}

TEST_F(TranslationManagerTest, ExpansionsThatFanOutEndQuicklyAndBounded) {
    // Each string refers twice to the next: the full text would double per level.
    struct Case {
        int levels;
        std::string leaf;
        bool viaSnippets;
    };
    // Unlimited, 41 levels would give 2^41 copies of x, and 20 levels 2^20 copies of 4096 bytes,
    // which is 4 GiB. The first case strains the number of expansions, the second the size of the
    // text.
    const Case cases[] = {
        {41, "x", false},
        {20, std::string(4096, 'y'), false},
        {41, "z", true},
    };
    for (const Case& c : cases) {
        TranslationFiles::Strings strings = {{"Plain", "plain"}};
        for (int i = 0; i < c.levels; ++i) {
            const std::string next = "S" + std::to_string(i + 1);
            // With snippets, S1, S5 and so on up to S37 expand through Lua. That is 10 nested
            // snippets, just within the allowed depth, so the size limits are reached and not the
            // recursion error.
            strings.push_back({"S" + std::to_string(i), c.viaSnippets && i % 4 == 1
                                   ? "${return expand('" + next + "') .. expand('" + next + "')}"
                                   : "$[" + next + "]$[" + next + "]"});
        }
        strings.push_back({"S" + std::to_string(c.levels), c.leaf});
        folder.write("en.lng", makeLng("en", "", strings));
        // Loading again replaces the strings of the previous round, and English has to be selected
        // anew.
        ASSERT_TRUE(manager.load(folder.path()));
        manager.selectEnglish();
        const auto start = std::chrono::steady_clock::now();
        const std::string text = get("S0");
        // A wide margin for slow machines that still tells bounded work from work that doubles at
        // each level.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20)) << c.levels;
        // The text may pass the limit somewhat, for instance by the message, but has to stay in
        // proportion to it.
        EXPECT_LE(text.size(), 2 * TranslationManager::kMaxExpansionBytes + 2 * c.leaf.size()) << c.levels;
        EXPECT_NE(std::string::npos, text.find(TranslationManager::kTextTooLong)) << c.levels;
        // The leftmost branch is expanded down to the leaf before a limit is reached, so the text
        // begins with real content.
        EXPECT_EQ(0u, text.find(c.leaf)) << c.levels;
        // The next expansion has limits of its own.
        EXPECT_EQ("plain", get("Plain"));
        EXPECT_EQ(c.leaf + c.leaf, get("S" + std::to_string(c.levels - 1)));
    }
}
