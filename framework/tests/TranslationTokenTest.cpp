/*
 * Checks how string values are cut into token trees and how those trees become text. The parser
 * tests turn each tree into a short notation and compare that, without any translation behind it.
 * The evaluation tests store a value in a real translation and read it back through the manager,
 * so parsing, variable lookup, code snippets and string references work together. The last test
 * covers the ring of result texts, whose slots are reused in turn.
 */
#include "framework/TranslationToken.h"

#include <gtest/gtest.h>

#include "ResultRing.h"
#include "framework/TranslationManager.h"

using namespace Translation;

namespace {

// A compact picture of a tree: L"text", C[...], V(...), X(...), S(...).
std::string describe(const Token* token) {
    // A null tree is what the parser returns for refused text, so "none" in the tables means
    // refusal.
    if (!token) return "none";
    switch (token->kind()) {
    case Token::tkLiteral:
        return "L\"" + static_cast<const TokenLiteral*>(token)->getText() + "\"";
    case Token::tkContainer: {
        std::string out = "C[";
        // The opening "C[" has two characters, so a longer text means that a child is already
        // there and a comma is due.
        for (const auto& child : static_cast<const TokenContainer*>(token)->getChildren())
            out += (out.size() > 2 ? "," : "") + describe(child.get());
        return out + "]";
    }
    case Token::tkVariable:
        // Variables, code and string IDs share the base TokenWithInner, so one cast serves all
        // three; kind() has to be checked first because static_cast does not verify it.
        return "V(" + describe(&static_cast<const TokenWithInner*>(token)->getInner()) + ")";
    case Token::tkCode:
        return "X(" + describe(&static_cast<const TokenWithInner*>(token)->getInner()) + ")";
    case Token::tkStringID:
        return "S(" + describe(&static_cast<const TokenWithInner*>(token)->getInner()) + ")";
    }
    return "?";
}

// Wraps x from the inside out: nested(2) gives "$($(x))".
std::string nested(int depth) {
    std::string text = "x";
    for (int i = 0; i < depth; ++i) text = "$(" + text + ")";
    return text;
}

}  // namespace

TEST(TranslationTokenTest, ParsedTrees) {
    // A container appears only for two or more parts; a single part stands alone, and empty text
    // is an empty literal. A token ends at the first closing bracket of its kind, since plain
    // opening brackets are not counted: "$(a(b))" is the variable "a(b" followed by the literal
    // ")". An empty expectation accepts any tree, which serves the deepest nesting still allowed;
    // one level more is refused.
    const std::pair<std::string, std::string> cases[] = {
        {"Ready", "L\"Ready\""},
        {"", "L\"\""},
        {"100$", "L\"100$\""},
        {"$x", "L\"$x\""},
        {"a$", "L\"a$\""},
        {"$()", "V(L\"\")"},
        {"Found $(Count) files", "C[L\"Found \",V(L\"Count\"),L\" files\"]"},
        {"$(a(b))", "C[V(L\"a(b\"),L\")\"]"},
        {"$(Item$(Index))", "V(C[L\"Item\",V(L\"Index\")])"},
        {"Size: ${return Vars.Size / 2}", "C[L\"Size: \",X(L\"return Vars.Size / 2\")]"},
        {"$[WindowMain.Title]", "S(L\"WindowMain.Title\")"},
        {"${return {1}}", "C[X(L\"return {1\"),L\"}\"]"},
        {"$[$(Prefix).Title]$(a)", "C[S(C[V(L\"Prefix\"),L\".Title\"]),V(L\"a\")]"},
        {"${return '$[Other]'}", "X(C[L\"return '\",S(L\"Other\"),L\"'\"])"},
        {std::string("a\0b", 3), "L\"" + std::string("a\0b", 3) + "\""},
        {"$(Name", "none"},
        {"${x", "none"},
        {"$[x", "none"},
        {"$($(a)", "none"},
        {nested(kMaxTokenNesting), ""},
        {nested(kMaxTokenNesting + 1), "none"},
    };
    for (const auto& [text, expected] : cases) {
        // The temporary that owns the tree lives until the end of this statement, long enough for
        // describe to build its string.
        const std::string tree = describe(parseTokens(nullptr, text).get());
        if (expected.empty()) {
            EXPECT_NE("none", tree) << text;
        } else {
            EXPECT_EQ(expected, tree) << text;
        }
    }
}

TEST(TranslationTokenTest, ParsingStopsAtTheTerminator) {
    size_t end = 0;
    auto token = parseTokens(nullptr, "name$(x)]rest", 0, ']', end);
    EXPECT_EQ("C[L\"name\",V(L\"x\")]", describe(token.get()));
    // The end is the index of the terminator itself, not the one after it: "name" takes 0 to 3 and
    // "$(x)" 4 to 7, so "]" is at 8.
    EXPECT_EQ(8u, end);
    token = parseTokens(nullptr, "]", 0, ']', end);
    EXPECT_EQ("L\"\"", describe(token.get()));
    EXPECT_EQ(0u, end);
}

TEST(TranslationTokenTest, TokenKinds) {
    // A dollar sign counts only together with one of the three opening brackets. The last "$" and
    // the empty text check the end of the input, where no next character exists.
    const std::pair<const char*, int32_t> cases[] = {
        {"$(", 1}, {"${", 2}, {"$[", 3}, {"$x", 0}, {"$", 0}, {"(", 0}, {"", 0},
    };
    for (const auto& [text, kind] : cases) EXPECT_EQ(kind, getTokenKind(text, 0)) << text;
}

// Selecting the language in SetUp lets evaluate go through the manager. The translation pointer
// refers to an object owned by the manager.
class TokenEvaluationTest : public ::testing::Test {
protected:
    void SetUp() override {
        TranslationInfo info;
        info.id = info.isoLanguageID = "en";
        info.englishLanguageName = info.localLanguageName = "English";
        ASSERT_TRUE(manager.addTranslation(info));
        ASSERT_TRUE(manager.selectLanguage("en"));
        translation = manager.findTranslation("en");
    }

    // Each call overwrites the same entry, so the value must be stored before it is read. Reading
    // through the manager also brings its global variables into play.
    std::string evaluate(const std::string& value, const Variables& variables) {
        EXPECT_TRUE(translation->setString("Probe", value)) << value;
        return manager.getString("Probe", variables);
    }

    TranslationManager manager;
    ::Translation::Translation* translation = nullptr;
};

TEST_F(TokenEvaluationTest, EvaluationCases) {
    setVariable("Global", manager.getGlobalVariables(), "g");
    setVariable("Both", manager.getGlobalVariables(), "from globals");
    setVariable("Shadow", manager.getGlobalVariables(), "from globals");
    // The sets are searched from the caller through its parent to the globals. "Both" shows the
    // caller winning over the globals, and "Shadow" the parent winning over them.
    Variables parent;
    setVariable("Shadow", parent, "from parent");
    Variables caller(&parent);
    setVariable("Index", caller, "2");
    setVariable("Item2", caller, "x");
    setVariable("Both", caller, "from caller");
    setVariable("Size", caller, "10");
    translation->setString("Other", "other text $(Index)");

    // Inner tokens are resolved first: Index is 2, so "$(Item$(Index))" asks for Item2 and gives
    // x. The same holds inside a snippet, which is run only after its tokens have been replaced.
    // Vars.Size is the text "10" and still divides as a number.
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"plain 100$ and $x", "plain 100$ and $x"},
        {"$()", "[UDV:]"},
        {"$(Missing)", "[UDV:Missing]"},
        {"$(Item$(Index))", "x"},
        {"$(Both)", "from caller"},
        {"$(Shadow)", "from parent"},
        {"$(Global)", "g"},
        {"[$(Index)|$(Global)]", "[2|g]"},
        {"Size: ${return Vars.Size / 2}", "Size: 5"},
        {"${return Global .. Index}", "g2"},
        {"${return Vars.Global}", ""},  // Vars holds the caller's set only
        {"${return '$(Item$(Index))'}", "x"},
        {"$[Other]!", "other text 2!"},
        {"$[Nothing]", "[UDS:Nothing]"},
        {"${return {1}}", "}"},  // the snippet ends at the table's brace and does not load
    };
    for (const auto& [value, expected] : cases) EXPECT_EQ(expected, evaluate(value, caller)) << value;
}

TEST(ResultRingTest, The513thTextReusesTheSlotOfTheFirst) {
    ResultRing ring;
    const std::string* first = &ring.store("first");
    const std::string* second = &ring.store("second");
    // Two texts are already stored, so this loop fills the remaining slots and the next store
    // wraps round to the first.
    for (uint32_t i = 2; i < ResultRing::kSize; ++i) ring.store("x");
    EXPECT_EQ("first", *first);
    // Compares addresses: the new text sits in the slot of "first", so a pointer kept too long
    // stays readable but shows other content.
    EXPECT_EQ(first, &ring.store("513th"));
    EXPECT_EQ("513th", *first);
    EXPECT_EQ("second", *second);
    ring.clear();
    EXPECT_EQ(0u, ring.getCounter());
    // Clearing empties the texts but leaves the slots in place, so the old pointer can still be
    // read.
    EXPECT_EQ("", *first);
}
