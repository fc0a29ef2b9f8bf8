/*
 * Exercises a translation from its XML header to the text a lookup returns. The header tests hand
 * a parsed root element to readInfo. The load tests put whole documents into a translation that is
 * registered nowhere, and check that a refused document changes nothing. The lookup tests build
 * translations through a TranslationManager and follow references between strings, along parents,
 * round cycles and up to the nesting limits. Each test gets a fresh fixture, so no strings or
 * selected language carry over between tests.
 */
#include "framework/Translation.h"

#include <gtest/gtest.h>

#include <tinyxml2.h>

#include "TranslationFiles.h"
#include "framework/TranslationManager.h"
#include "testsupport/LogCapture.h"

using namespace Translation;
using TranslationFiles::makeLng;

namespace {

// Owns the parsed XML. The element returned by root() belongs to doc and dies with this object, so
// keep the Document alive while using it. root() dereferences the first element without a check
// and therefore needs text that has one.
struct Document {
    explicit Document(const std::string& xml) { ok = doc.Parse(xml.c_str()) == tinyxml2::XML_SUCCESS; }
    const tinyxml2::XMLElement& root() const { return *doc.FirstChildElement(); }
    tinyxml2::XMLDocument doc;
    bool ok = false;
};

// The Strings section stays empty because these tests read only the attributes of the root. The
// attributes are pasted in unescaped, so they must already be valid XML.
std::string header(const std::string& attributes) {
    return "<Translation " + attributes + "><Strings/></Translation>";
}

// WindowsLocaleID is left out so that each test can append its own. The blank at the end separates
// that next attribute from the last one here.
const char* const kAllAttributes =
    "ISOLanguageID=\"DE\" ISOCountryID=\"\" EnglishLanguageName=\"German\" EnglishCountryName=\"\" "
    "LocalLanguageName=\"Deutsch\" LocalCountryName=\"\" ";

}  // namespace

TEST(TranslationInfoTest, HeaderFields) {
    struct Case {
        std::string attributes;
        const char* id;
        const char* parent;
    };
    // The ID is the language in lower case, followed by a slash and the country if there is one:
    // DE and AT give "de/at". Such a translation gets the bare language "de" as its parent, while
    // one without a country gets none. An explicit ParentID takes precedence and is lowered too,
    // so "EN" becomes "en".
    const Case cases[] = {
        {std::string(kAllAttributes) + "WindowsLocaleID=\"1031\"", "de", ""},
        {"ISOLanguageID=\"DE\" ISOCountryID=\"AT\" EnglishLanguageName=\"German\" EnglishCountryName=\"Austria\" "
         "LocalLanguageName=\"Deutsch\" LocalCountryName=\"Oesterreich\" WindowsLocaleID=\"3079\"",
         "de/at", "de"},
        {std::string(kAllAttributes) + "WindowsLocaleID=\"1031\" ParentID=\"EN\"", "de", "en"},
    };
    for (const Case& c : cases) {
        Document document(header(c.attributes));
        ASSERT_TRUE(document.ok);
        TranslationInfo info;
        // The name is written out in full because the using-directive makes both the namespace and
        // the class visible as Translation.
        ASSERT_TRUE(::Translation::Translation::readInfo(document.root(), info)) << c.attributes;
        EXPECT_EQ(c.id, info.id);
        EXPECT_EQ(c.parent, info.parentID);
        EXPECT_EQ("de", info.isoLanguageID);
        EXPECT_EQ("German", info.englishLanguageName);
    }
}

TEST(TranslationInfoTest, WindowsLocaleIDForms) {
    // The prefix selects the number base. Hexadecimal 0x0407 is 4 * 256 + 7 = 1031, and octal
    // 02007 is 2 * 512 + 7 = 1031. A plain "0" is a valid value, not a failure.
    const std::pair<const char*, int32_t> good[] = {{"0x0407", 1031}, {"1031", 1031}, {"02007", 1031}, {"0", 0}};
    for (const auto& [text, value] : good) {
        Document document(header(std::string(kAllAttributes) + "WindowsLocaleID=\"" + text + "\""));
        TranslationInfo info;
        ASSERT_TRUE(::Translation::Translation::readInfo(document.root(), info)) << text;
        EXPECT_EQ(value, info.windowsLocaleID) << text;
    }
    // Refused for a trailing letter, for a prefix without digits, and for the digit 8 in a number
    // that its leading zero makes octal.
    for (const char* text : {"1031x", "0x", "08"}) {
        // Created anew for each text, so a warning from the previous round cannot satisfy the
        // check.
        LogCapture log;
        Document document(header(std::string(kAllAttributes) + "WindowsLocaleID=\"" + text + "\""));
        TranslationInfo info;
        EXPECT_FALSE(::Translation::Translation::readInfo(document.root(), info)) << text;
        EXPECT_TRUE(log.contains(Log::llWarning, "Translation node with invalid WindowsLocaleID attribute")) << text;
    }
}

TEST(TranslationInfoTest, BadHeaders) {
    LogCapture log;
    TranslationInfo info;
    Document wrongRoot("<Language/>");
    EXPECT_FALSE(::Translation::Translation::readInfo(wrongRoot.root(), info));
    EXPECT_TRUE(log.contains(Log::llError, "Invalid Translation root node"));

    // A country attribute may be empty, as ISOCountryID is here, but it must be present. Several
    // attributes are absent; the check asks only that EnglishCountryName is reported.
    Document missing(header("ISOLanguageID=\"de\" ISOCountryID=\"\" EnglishLanguageName=\"German\""));
    EXPECT_FALSE(::Translation::Translation::readInfo(missing.root(), info));
    EXPECT_TRUE(log.contains(Log::llWarning, "Translation node without EnglishCountryName attribute"));
}

// The translation is built directly on the manager's address and is not added to it. Members are
// destroyed in reverse order, so manager has to stay declared before translation.
class TranslationLoadTest : public ::testing::Test {
protected:
    // Loads the file into the translation `translation`; false when refused.
    bool load(const std::string& xml) {
        // The document is gone when load returns, yet the tests read strings afterwards. The
        // translation must therefore hold its own copies and no pointers into the XML.
        Document document(xml);
        EXPECT_TRUE(document.ok);
        return translation.load(document.root());
    }
    TranslationManager manager;
    ::Translation::Translation translation{&manager};
};

TEST_F(TranslationLoadTest, LoadsHeaderAndStrings) {
    ASSERT_TRUE(load(makeLng("de", "", {{"A", "eins"}, {"B", "zwei $(N)"}})));
    EXPECT_EQ("de", translation.getID());
    EXPECT_EQ(2u, translation.getStrings().size());
    ASSERT_TRUE(translation.findString("B"));
    // The value is kept as written, with its token unevaluated; variables come in only at a
    // lookup.
    EXPECT_EQ("zwei $(N)", translation.findString("B")->value);
}

TEST_F(TranslationLoadTest, BrokenFilesAreRefusedWholeAndLeaveTheTranslationAsItWas) {
    // This entry is the state that each refused file below must leave untouched.
    ASSERT_TRUE(load(makeLng("de", "", {{"Kept", "alt"}})));
    // Holds only an open Translation tag with a complete header. Each case adds its own body and
    // closing tag, so the header cannot be the cause of a refusal.
    const std::string stringsOnly = std::string("<Translation ") + kAllAttributes + "WindowsLocaleID=\"1031\">";
    struct Case {
        std::string xml;
        const char* message;  // empty: refused without a message of its own
    };
    // In the case with "$(open", string A is valid and comes before the broken B. The file must
    // still be refused as a whole, so A may not turn up in the translation.
    const Case cases[] = {
        {makeLng("de", "", {{"A", "1"}, {"A", "2"}}), "Duplicate string ID A in de"},
        {stringsOnly + "</Translation>", "Translation de contains no strings"},
        {stringsOnly + "<Strings><String Value=\"x\"/></Strings></Translation>", "String without ID in translation de"},
        {stringsOnly + "<Strings><String ID=\"A\"/></Strings></Translation>", "String A without Value in translation de"},
        {stringsOnly + "<Strings/><Strings/></Translation>", "Translation de contains multiple Strings sections"},
        {makeLng("de", "", {{"A", "ok"}, {"B", "$(open"}}), ""},
        {"<Other/>", "Could not load language XML"},
    };
    for (const Case& c : cases) {
        // A capture per case is needed for the emptiness check below, since earlier cases do log
        // errors.
        LogCapture log;
        EXPECT_FALSE(load(c.xml)) << c.xml;
        if (*c.message) {
            EXPECT_TRUE(log.contains(Log::llError, c.message)) << c.message;
        } else {
            EXPECT_TRUE(log.texts().empty()) << c.xml;
        }
        // Size and name together rule out both a partial merge and a replacement: one entry, and
        // it is still the old one.
        EXPECT_EQ(1u, translation.getStrings().size());
        EXPECT_TRUE(translation.hasString("Kept"));
    }
}

TEST_F(TranslationLoadTest, SaveWritesHexLocaleAndExplicitParent) {
    ASSERT_TRUE(load(makeLng("de", "at", {{"B", "b & <c>"}, {"A", "$(x)"}})));
    tinyxml2::XMLDocument out;
    // The element starts with a wrong name, a leftover attribute and a leftover child, to show
    // that save replaces the content of the element it gets and does not merely add to it.
    tinyxml2::XMLElement* root = out.NewElement("Anything");
    root->SetAttribute("Stale", "1");
    root->InsertNewChildElement("Old");
    out.InsertEndChild(root);
    ASSERT_TRUE(translation.save(*root));
    EXPECT_STREQ("Translation", root->Name());
    // Written without padding: 1031 is 4 * 256 + 7, hence 0x407 and not 0x0407.
    EXPECT_STREQ("0x407", root->Attribute("WindowsLocaleID"));
    EXPECT_STREQ("de", root->Attribute("ParentID"));  // implied in the file, explicit when written
    EXPECT_STREQ("at", root->Attribute("ISOCountryID"));
    EXPECT_EQ(nullptr, root->Attribute("Stale"));
    EXPECT_EQ(nullptr, root->FirstChildElement("Old"));
    // The strings are written in the order of their IDs. B was given first, yet A leads.
    const tinyxml2::XMLElement* first = root->FirstChildElement("Strings")->FirstChildElement("String");
    ASSERT_TRUE(first);
    EXPECT_STREQ("A", first->Attribute("ID"));
    EXPECT_STREQ("b & <c>", first->NextSiblingElement("String")->Attribute("Value"));

    // A header without a language name cannot be written.
    TranslationInfo info = translation.getInfo();
    info.localLanguageName.clear();
    translation.setInfo(info);
    EXPECT_FALSE(translation.save(*root));
}

// Translations are added through the manager here, because parents are found by ID among the
// translations it knows.
class TranslationLookupTest : public ::testing::Test {
protected:
    ::Translation::Translation& add(const std::string& language, const std::string& country,
                                  const std::string& parent = "-") {
        TranslationInfo info;
        info.isoLanguageID = language;
        info.isoCountryID = country;
        info.englishLanguageName = info.localLanguageName = language;
        // The default "-" means the usual parent: the bare language for a country variant, none
        // otherwise. Any other text is taken as it stands, which lets the cycle tests name a
        // parent that would not be derived.
        info.parentID = parent == "-" ? (country.empty() ? "" : language) : parent;
        // The parent need not exist yet. The ring test adds "aa" with parent "bb" before "bb" is
        // there, so parents have to be resolved later than this call.
        EXPECT_TRUE(manager.addTranslation(info));
        // The object belongs to the manager. Tests keep these references while they add further
        // translations, so adding must not move existing ones.
        return *manager.findTranslation(country.empty() ? language : language + "/" + country);
    }
    TranslationManager manager;
    Variables none;
};

TEST_F(TranslationLookupTest, SelfReferenceGivesRecursionError1AtThatPoint) {
    ::Translation::Translation& en = add("en", "");
    en.setString("Loop", "before $[Loop] after");
    // Only the inner reference is replaced by the marker; the text around it survives.
    EXPECT_EQ("before [RECURSION ERROR #1] after", en.lookup("Loop", none));
    // The guard is released: the next lookup works the same way.
    EXPECT_EQ("before [RECURSION ERROR #1] after", en.lookup("Loop", none));
}

TEST_F(TranslationLookupTest, A52ndNestedStringGivesRecursionError2) {
    ::Translation::Translation& en = add("en", "");
    // Each string prints its number and refers to the next, so the result shows how deep the
    // evaluation went. With 60 strings the chain is longer than the limit, and it is the limit
    // that cuts it, not the undefined S61.
    for (int i = 1; i <= 60; ++i) en.setString("S" + std::to_string(i), std::to_string(i) + ">$[S" + std::to_string(i + 1) + "]");
    std::string expected;
    // S1 to S51 are evaluated, and the reference to S52 yields the marker.
    for (int i = 1; i <= 51; ++i) expected += std::to_string(i) + ">";
    EXPECT_EQ(expected + "[RECURSION ERROR #2]", en.lookup("S1", none));
}

TEST_F(TranslationLookupTest, StringsOfTheParentAreEvaluatedThere) {
    ::Translation::Translation& de = add("de", "");
    ::Translation::Translation& deAt = add("de", "at");
    add("en", "").setString("OnlyEnglish", "english");
    de.setString("Greeting", "Hallo $[Name]");
    de.setString("Name", "Welt");
    deAt.setString("Name", "Oesterreich");
    manager.selectLanguage("de/at");
    EXPECT_TRUE(deAt.hasString("Greeting"));
    // The string is found through de/at, but its owner is de. The owner decides where nested
    // references are looked up.
    EXPECT_EQ(&de, deAt.findString("Greeting")->owner);
    // The nested reference belongs to de, so de's Name answers.
    EXPECT_EQ("Hallo Welt", deAt.lookup("Greeting", none));
    // The string belongs to en, which is not a parent of de/at or de, so the search goes on beyond
    // the parent chain. An ID found nowhere comes back inside a marker.
    EXPECT_EQ("english", deAt.lookup("OnlyEnglish", none));
    EXPECT_EQ("[UDS:Nowhere]", deAt.lookup("Nowhere", none));
}

TEST_F(TranslationLookupTest, ParentCycleEndsWithoutHanging) {
    ::Translation::Translation& deAt = add("de", "at", "de");
    ::Translation::Translation& de = add("de", "", "de/at");
    ::Translation::Translation& self = add("fr", "", "fr");
    deAt.setString("A", "a:$[B]");
    de.setString("B", "b:$[A]");
    EXPECT_EQ("[UDS:Missing]", de.lookup("Missing", none));
    EXPECT_EQ("[UDS:Missing]", self.lookup("Missing", none));
    EXPECT_FALSE(deAt.hasString("Missing"));
    // A lies in de/at and B in de, so each reference crosses to the other translation. The checks
    // pin down the first two steps and the presence of a marker, and leave open how many rounds
    // pass before it.
    const std::string text = deAt.lookup("A", none);
    EXPECT_EQ(0u, text.find("a:b:"));
    EXPECT_NE(std::string::npos, text.find("[RECURSION ERROR #"));
}

TEST_F(TranslationLookupTest, NestingAcrossTranslationsIsCappedToo) {
    // Five translations in a ParentID ring, the strings of a long chain spread over
    // them: no single translation reaches its own limit before the overall one.
    const char* languages[] = {"aa", "bb", "cc", "dd", "ee"};
    ::Translation::Translation* ring[5];
    // Each translation names the next as its parent, and (4 + 1) % 5 = 0 closes the ring.
    for (int i = 0; i < 5; ++i) ring[i] = &add(languages[i], "", languages[(i + 1) % 5]);
    // S0 goes to aa, S1 to bb, and S5 to aa again, so each step finds its string in the parent of
    // the current translation.
    for (int i = 0; i < 400; ++i) ring[i % 5]->setString("S" + std::to_string(i), "$[S" + std::to_string(i + 1) + "]");
    // The strings contain nothing but a reference, so the marker is the whole result at whatever
    // depth the chain is cut.
    EXPECT_EQ("[RECURSION ERROR #2]", ring[0]->lookup("S0", none));
}

TEST_F(TranslationLookupTest, AComposedIDSurvivesAnEvaluationThatFillsTheRing) {
    ::Translation::Translation& en = add("en", "");
    manager.selectLanguage("en");
    Variables variables;
    setVariable("Prefix", variables, "Big");
    // BigText composes more than 512 texts: every Piece is a text of its own.
    en.setString("Piece", "$(Prefix)-");
    std::string big, expected;
    // The comma operator puts both appends into the loop body, keeping the text and its expected
    // result in step.
    for (int i = 0; i < 600; ++i) big += "$[Piece]", expected += "Big-";
    en.setString("BigText", big);
    // The ID is itself composed: $(Prefix)Text gives "BigText". That composed text has to stay
    // usable as the guard's key while the 600 pieces are evaluated.
    en.setString("Outer", "$[$(Prefix)Text]");
    EXPECT_EQ(expected, en.lookup("Outer", variables));
    // Had the guard been keyed by a reused ring slot, BigText would now count as
    // active and answer with a recursion marker.
    EXPECT_EQ(expected, en.lookup("Outer", variables));
    EXPECT_EQ(expected, en.lookup("BigText", variables));
}

TEST_F(TranslationLookupTest, SetStringRefusesUnterminatedTokensAndReplacesEntries) {
    ::Translation::Translation& en = add("en", "");
    // A refused value stores nothing, so the ID remains unknown. Setting an existing ID again
    // replaces its value, whereas a file with the same ID twice is refused.
    EXPECT_FALSE(en.setString("A", "${open"));
    EXPECT_FALSE(en.hasString("A"));
    EXPECT_TRUE(en.setString("A", "one"));
    EXPECT_TRUE(en.setString("A", "two"));
    EXPECT_EQ("two", en.lookup("A", none));
    en.removeString("A");
    EXPECT_FALSE(en.hasString("A"));
}
