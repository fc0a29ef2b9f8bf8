/*
 * Pins down the conversions between UTF-8, UTF-16, UTF-32 and the multibyte encoding of the
 * locale. The string functions return whatever could be converted before the first bad sequence
 * and give no error. The low-level converters move a source and a target position and say why they
 * stopped, which the table test checks together with the output. The buffer wrappers report the
 * number of units produced instead. The locale test changes a setting of the whole process and
 * puts it back.
 */
#include "framework/Utf.h"

#include <gtest/gtest.h>

#include <clocale>
#include <random>
#include <string>
#include <vector>

namespace {

using Utils::UTFResult;

// Makes differences visible in failure messages, where surrogates and control characters would be
// unreadable.
std::string hexOf(const std::u16string& s) {
    std::string out;
    char buf[8];
    for (char16_t u : s) {
        // Four digits, a blank and the closing zero take six characters, which fits the buffer.
        // The cast matches the unsigned int that %X expects.
        std::snprintf(buf, sizeof buf, "%04X ", static_cast<unsigned>(u));
        out += buf;
    }
    return out;
}

TEST(UtfTest, FromUTF8StopsAtIllegalOrCutSequences) {
    struct Case {
        const char* name;
        std::string input;
        std::u16string expected;
    };
    // Literals are split after some escapes because a hex escape takes in every hex digit that
    // follows: "\xFF" "cd" in one piece would be a single oversized escape. ED A0 80 would decode
    // to the surrogate U+D800, and F4 90 80 80 to U+110000, just past the last code point. For the
    // pair, 0x1F600 - 0x10000 = 0xF600, whose upper ten bits give D83D and lower ten bits DE00.
    const Case cases[] = {
        {"empty", "", u""},
        {"ascii", "plain text", u"plain text"},
        {"two-byte", "\xC3\xA4\xC3\x9F", u"\u00E4\u00DF"},
        {"three-byte", "\xE2\x82\xAC", u"\u20AC"},
        {"four-byte gives a pair", "\xF0\x9F\x98\x80", std::u16string{0xD83D, 0xDE00}},
        {"bad lead byte 0xFF", "ab\xFF" "cd", u"ab"},
        {"cut two-byte at end", "ab\xC3", u"ab"},
        {"cut four-byte at end", "x\xF0\x9F\x98", u"x"},
        {"encoded surrogate", "A\xED\xA0\x80", u"A"},
        {"overlong two-byte", "a\xC0\xAF" "b", u"a"},
        {"overlong three-byte", "a\xE0\x80\xAF" "b", u"a"},
        {"above U+10FFFF", "a\xF4\x90\x80\x80" "b", u"a"},
        {"stray continuation", "x\x80y", u"x"},
        {"bad continuation", "a\xE2\x28\xA1" "b", u"a"},
        {"five-byte form", "a\xF8\x88\x80\x80\x80" "b", u"a"},
        {"embedded zero kept", std::string("a\0b", 3), std::u16string(u"a\0b", 3)},
    };
    for (const Case& c : cases) EXPECT_EQ(hexOf(Utils::fromUTF8(c.input)), hexOf(c.expected)) << c.name;
    EXPECT_EQ(Utils::fromUTF8("\xC3\xA4" "x"), u"\u00E4x");  // C-string form
    // The cast picks the overload for C strings, and a null pointer counts as empty text.
    EXPECT_EQ(Utils::fromUTF8(static_cast<const char*>(nullptr)), u"");
}

TEST(UtfTest, ToUTF8EncodesLoneSurrogatesExceptATrailingHighOne) {
    struct Case {
        const char* name;
        std::u16string input;
        std::string expected;
    };
    // The boundaries are the last and first values of each length: up to 7F one byte, up to 7FF
    // two, up to FFFF three. A high surrogate is paired only with a low one directly after it. In
    // D800 D801 DC00 the first is therefore encoded alone, and the other two form U+10400. A high
    // surrogate at the very end is dropped as an unfinished pair.
    const Case cases[] = {
        {"boundaries", std::u16string{0x7F, 0x80, 0x7FF, 0x800, 0xFFFF},
         "\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF"},
        {"pair", std::u16string{0xD83D, 0xDE00}, "\xF0\x9F\x98\x80"},
        {"highest pair", std::u16string{0xDBFF, 0xDFFF}, "\xF4\x8F\xBF\xBF"},
        {"trailing high surrogate dropped", std::u16string{'a', 0xD800}, "a"},
        {"lone low surrogate", std::u16string{0xDC00, 'a'}, "\xED\xB0\x80" "a"},
        {"high surrogate before a letter", std::u16string{0xD800, 'a'}, "\xED\xA0\x80" "a"},
        {"two high surrogates then low", std::u16string{0xD800, 0xD801, 0xDC00}, "\xED\xA0\x80\xF0\x90\x90\x80"},
    };
    for (const Case& c : cases) EXPECT_EQ(Utils::toUTF8(c.input), c.expected) << c.name;
    EXPECT_EQ(Utils::toUTF8(u"\u00E4"), "\xC3\xA4");
}

TEST(UtfTest, ValidUTF16SurvivesTheRoundTrip) {
    // A fixed seed makes a failure repeatable.
    std::mt19937 rng(1234);
    std::uniform_int_distribution<uint32_t> any(0, 0x10FFFF);
    for (int round = 0; round < 200; ++round) {
        std::u16string text;
        for (int i = 0; i < 20; ++i) {
            uint32_t c = any(rng);
            // Moves surrogate values down to C800 to CFFF. Left in, they could be written to UTF-8
            // but would stop the way back, since fromUTF8 refuses encoded surrogates.
            if (c >= 0xD800 && c <= 0xDFFF) c -= 0x1000;
            if (c >= 0x10000) {
                // Splits the 20 bits that remain after the subtraction: the upper ten go into the
                // high surrogate, the lower ten into the low one.
                c -= 0x10000;
                text += static_cast<char16_t>(0xD800 + (c >> 10));
                text += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
            } else {
                text += static_cast<char16_t>(c);
            }
        }
        ASSERT_EQ(Utils::fromUTF8(Utils::toUTF8(text)), text) << hexOf(text);
    }
}

// What a low-level converter reports: result, input units consumed, output.
struct Conversion {
    // Filled in for expected results only; convertWith leaves it empty.
    const char* name;
    UTFResult result;
    // Counted in units of the input type, so a surrogate pair counts as two.
    size_t consumed;
    // Widened to 32 bits so that one table can hold the output of all converters.
    std::vector<uint32_t> output;
};

// Runs `convert` over `in` into an output of `capacity` units of type Out.
template <class Out, class In, class Text, class Convert>
Conversion convertWith(Convert convert, const Text& in, size_t capacity, bool strict) {
    // Exactly as large as the capacity under test, so the converter is told the true end of the
    // buffer.
    std::vector<Out> out(capacity);
    const auto* begin = reinterpret_cast<const In*>(in.data());
    const In* s = begin;
    Out* t = out.data();
    // The converter takes s and t by reference and advances them. Afterwards s marks the first
    // unit not consumed, and t the end of the output.
    const UTFResult r = convert(s, begin + in.size(), t, out.data() + capacity, strict);
    return Conversion{"", r, static_cast<size_t>(s - begin), std::vector<uint32_t>(out.data(), t)};
}

// Result, positions and output of the low-level converters.
TEST(UtfTest, LowLevelConvertersReportWhereTheyStopped) {
    using Case = Conversion;
    // The lambdas fix the unit types, so a table row needs only the input, the capacity and the
    // strict flag.
    auto from8to16 = [](const std::string& in, size_t capacity, bool strict) {
        return convertWith<char16_t, uint8_t>(Utils::convertUTF8toUTF16, in, capacity, strict);
    };
    auto from16to8 = [](const std::u16string& in, size_t capacity, bool strict) {
        return convertWith<uint8_t, char16_t>(Utils::convertUTF16toUTF8, in, capacity, strict);
    };
    auto from16to32 = [](const std::u16string& in, size_t capacity, bool strict) {
        return convertWith<char32_t, char16_t>(Utils::convertUTF16toUTF32, in, capacity, strict);
    };
    auto from32to16 = [](const std::u32string& in, size_t capacity, bool strict) {
        return convertWith<char16_t, char32_t>(Utils::convertUTF32toUTF16, in, capacity, strict);
    };
    auto from32to8 = [](const std::u32string& in, size_t capacity, bool strict) {
        return convertWith<uint8_t, char32_t>(Utils::convertUTF32toUTF8, in, capacity, strict);
    };
    auto from8to32 = [](const std::string& in, size_t capacity, bool strict) {
        return convertWith<char32_t, uint8_t>(Utils::convertUTF8toUTF32, in, capacity, strict);
    };

    // Each row pairs the expected result with an actual one, so the conversions run while the
    // table is built. A sequence that does not fit leaves the source in front of it and writes no
    // part of it: with room for two units, "a" is written and the pair is not. Illegal input does
    // not always end the run. A value above U+10FFFF going to UTF-16 in strict mode is skipped,
    // and going to UTF-8 it becomes EF BF BD; both go on and still report SourceIllegal. A
    // surrogate in strict mode stops the conversion at once.
    const std::pair<Case, Case> cases[] = {
        // A lead byte whose sequence would run past the end is "cut", not "illegal".
        {{"8-16 0xFF near the end", UTFResult::SourceExhausted, 2, {'a', 'b'}}, from8to16("ab\xFF" "c", 8, false)},
        {{"8-16 0xFF with room", UTFResult::SourceIllegal, 2, {'a', 'b'}}, from8to16("ab\xFF" "cdefgh", 8, false)},
        {{"8-16 cut", UTFResult::SourceExhausted, 1, {'a'}}, from8to16("a\xE2\x82", 8, true)},
        {{"8-16 pair needs two units", UTFResult::TargetExhausted, 1, {'a'}}, from8to16("a\xF0\x9F\x98\x80", 2, false)},
        {{"8-16 full", UTFResult::TargetExhausted, 2, {'a', 'b'}}, from8to16("abc", 2, false)},
        {{"16-8 strict lone high", UTFResult::SourceIllegal, 1, {'a'}},
         from16to8(std::u16string{'a', 0xD800, 'b'}, 8, true)},
        {{"16-8 strict lone low", UTFResult::SourceIllegal, 0, {}}, from16to8(std::u16string{0xDC00}, 8, true)},
        {{"16-8 high at end", UTFResult::SourceExhausted, 1, {'a'}}, from16to8(std::u16string{'a', 0xD800}, 8, false)},
        {{"16-8 no room for 3 bytes", UTFResult::TargetExhausted, 1, {'a'}}, from16to8(u"a\u20AC", 3, false)},
        {{"16-32 lenient copies lone low", UTFResult::OK, 2, {0xDC00, 'a'}},
         from16to32(std::u16string{0xDC00, 'a'}, 8, false)},
        {{"16-32 pair", UTFResult::OK, 2, {0x1F600}}, from16to32(std::u16string{0xD83D, 0xDE00}, 8, true)},
        {{"16-32 strict lone low", UTFResult::SourceIllegal, 0, {}}, from16to32(std::u16string{0xDC00, 'a'}, 8, true)},
        {{"32-16 strict skips too large", UTFResult::SourceIllegal, 3, {'A', 'B'}},
         from32to16(std::u32string{'A', 0x110000, 'B'}, 8, true)},
        {{"32-16 lenient replaces", UTFResult::OK, 3, {'A', 0xFFFD, 0xFFFD}},
         from32to16(std::u32string{'A', 0x110000, 0xD800}, 8, false)},
        {{"32-16 strict surrogate", UTFResult::SourceIllegal, 1, {'A'}},
         from32to16(std::u32string{'A', 0xDFFF}, 8, true)},
        {{"32-16 pair needs two", UTFResult::TargetExhausted, 0, {}}, from32to16(std::u32string{0x10000}, 1, false)},
        {{"32-8 too large", UTFResult::SourceIllegal, 2, {0xEF, 0xBF, 0xBD, 'z'}},
         from32to8(std::u32string{0x110000, 'z'}, 8, true)},
        {{"32-8 lenient surrogate", UTFResult::OK, 1, {0xED, 0xA0, 0x80}}, from32to8(std::u32string{0xD800}, 8, false)},
        {{"32-8 strict surrogate", UTFResult::SourceIllegal, 0, {}}, from32to8(std::u32string{0xD800}, 8, true)},
        {{"8-32 four-byte", UTFResult::OK, 5, {0x1F600, '!'}}, from8to32("\xF0\x9F\x98\x80!", 8, true)},
        {{"8-32 illegal", UTFResult::SourceIllegal, 1, {'a'}}, from8to32("a\xC1\x81", 8, false)},
    };
    for (const auto& [want, got] : cases) {
        // The fields are compared one by one because the names differ by design.
        EXPECT_EQ(got.result, want.result) << want.name;
        EXPECT_EQ(got.consumed, want.consumed) << want.name;
        EXPECT_EQ(got.output, want.output) << want.name;
    }
}

TEST(UtfTest, BufferWrappersReportUnitsProduced) {
    char16_t wide[4];
    // Starts with a wrong number to prove that the call sets it.
    size_t produced = 99;
    // Three input bytes give two units: C3 A4 becomes one, and z the other.
    EXPECT_EQ(Utils::utf8ToUtf16("\xC3\xA4z", 3, wide, 4, produced), UTFResult::OK);
    EXPECT_EQ(produced, 2u);
    char narrow[2];
    EXPECT_EQ(Utils::utf16ToUtf8(u"\u00E4z", 2, narrow, 2, produced), UTFResult::TargetExhausted);
    EXPECT_EQ(produced, 2u);  // the two bytes of U+00E4; 'z' did not fit
    char32_t wide32[2];
    // An encoded surrogate is refused even with the strict flag off, and the count is set back to
    // 0 from the 2 of the call before.
    EXPECT_EQ(Utils::utf8ToUtf32("\xED\xA0\x80", 3, wide32, 2, produced, false), UTFResult::SourceIllegal);
    EXPECT_EQ(produced, 0u);
}

TEST(UtfTest, MultiByteFollowsTheCurrentLocale) {
    // Copied into a string because a later setlocale call may overwrite the text behind the
    // returned pointer.
    const std::string saved = std::setlocale(LC_CTYPE, nullptr);
    // A failed setlocale changes nothing, so skipping here leaves no locale to restore.
    if (std::setlocale(LC_CTYPE, "C.UTF-8") == nullptr) GTEST_SKIP() << "no C.UTF-8 locale";
    const std::u16string text = u"K\u00E4se \u20AC \U0001F600";
    EXPECT_EQ(Utils::toMultiByte(text), Utils::toUTF8(text));
    EXPECT_EQ(Utils::fromMultiByte(Utils::toUTF8(text)), text);
    // One bad byte makes the whole result empty, whereas fromUTF8 would keep the "ab" in front of
    // it.
    EXPECT_EQ(Utils::fromMultiByte("ab\xFF"), u"");
    std::setlocale(LC_CTYPE, "C");
    EXPECT_EQ(Utils::toMultiByte(u"plain"), "plain");
    EXPECT_EQ(Utils::toMultiByte(u"K\u00E4se"), "");  // not representable
    // The locale belongs to the whole process, so without this line tests that run later would
    // work in the C locale.
    std::setlocale(LC_CTYPE, saved.c_str());
}

}  // namespace
