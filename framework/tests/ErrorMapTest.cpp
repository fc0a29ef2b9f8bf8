/*
 * Pins down the names of the result codes, the mapping from Windows-style OS error numbers to
 * those codes, and the one-line texts shown for errors. The mapping tests hold a LogCapture,
 * because a mapped code must stay silent while an unmapped one is logged once. Where a system text
 * is expected, it is taken from Platform::errorText, so the tests do not depend on its wording.
 */
#include "framework/ErrorMap.h"

#include <gtest/gtest.h>

#include <set>
#include <sstream>

#include "platform/LastError.h"
#include "testsupport/LogCapture.h"

namespace {

// The cases lie on both sides of the range: 37 is the last code with a name, while 38, -1 and
// INT32_MIN must give the placeholder instead of reaching outside the names.
TEST(ResultCodeTest, NamesAndTheirBounds) {
    struct Case {
        int32_t code;
        const char* name;
    };
    const Case cases[] = {
        {0, "resOK"},           {4, "resUnhandledOSError"}, {17, "resInvalidParameter"},
        {20, "resDataViewError"}, {29, "resOutOfSpace"},      {37, "resNameTooLong"},
        {38, "<Unknown>"},      {-1, "<Unknown>"},          {INT32_MIN, "<Unknown>"},
    };
    for (const Case& c : cases) EXPECT_STREQ(ResultCodes::getName(c.code), c.name) << c.code;
}

// Every code has a distinct name of the form "res..."; the names make the
// "ResultCode." translation keys, so two codes must never share one.
TEST(ResultCodeTest, EveryCodeHasItsOwnName) {
    // A set drops duplicates, so two codes sharing a name leave it smaller than
    // ResultCodes::count.
    std::set<std::string> names;
    for (int32_t code = 0; code < ResultCodes::count; ++code) {
        const std::string name = ResultCodes::getName(code);
        EXPECT_EQ(name.rfind("res", 0), 0u) << code;
        names.insert(name);
    }
    EXPECT_EQ(names.size(), static_cast<size_t>(ResultCodes::count));
}

TEST(ResultCodeTest, StreamsByName) {
    std::ostringstream out;
    // 99 lies outside the named codes, so streaming has to use the same fallback as getName.
    out << resSharingViolation << ' ' << static_cast<ResultCode>(99);
    EXPECT_EQ(out.str(), "resSharingViolation <Unknown>");
}

TEST(ErrorMapTest, MappedCodesGiveTheirResultWithoutLogging) {
    struct Case {
        uint32_t code;
        ResultCode result;
    };
    // Code 0 means success in the Windows numbering, yet it maps to resInternalError and not to
    // resOK: a caller that maps without a recorded error still reports a failure.
    const Case cases[] = {
        {0, resInternalError},        {1, resInvalidRequestType}, {2, resNotFound},
        {3, resDirectoryNotFound},    {5, resAccessDenied},       {21, resNotReady},
        {32, resSharingViolation},    {50, resInvalidRequestType}, {55, resNotReady},
        {87, resInvalidParameter},    {112, resOutOfSpace},       {326, resNotSupported},
        {1117, resIOError},
    };
    LogCapture capture;
    for (const Case& c : cases) EXPECT_EQ(Utils::mapOSError(c.code), c.result) << c.code;
    EXPECT_TRUE(capture.texts().empty());
}

// The errors the platform layer produces most: each reaches the caller as a
// meaningful result, not as an unhandled one.
TEST(ErrorMapTest, PlatformErrnoResultsAreMapped) {
    struct Case {
        int err;
        ResultCode result;
    };
    // Two steps are tested together: Platform::fromErrno turns the errno into an OS code, and
    // mapOSError turns that into a result. ENOSPC, for example, has to end as resOutOfSpace.
    const Case cases[] = {{ENOENT, resNotFound},   {EACCES, resAccessDenied}, {ENOSPC, resOutOfSpace},
                          {EIO, resIOError},       {EINVAL, resInvalidParameter}, {ENOMEDIUM, resNotReady},
                          {ENODEV, resNotReady}};
    LogCapture capture;
    for (const Case& c : cases) EXPECT_EQ(Utils::mapOSError(Platform::fromErrno(c.err)), c.result) << c.err;
    EXPECT_TRUE(capture.texts().empty());
}

TEST(ErrorMapTest, UnmappedCodeIsLoggedOnceAsError) {
    LogCapture capture;
    // Code 6 has a system text but no mapping, so the log line can be checked with its text filled
    // in.
    EXPECT_EQ(Utils::mapOSError(6), resUnhandledOSError);
    const auto texts = capture.texts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], "Could not map OS error 6 (" + Platform::errorText(6) + ")");
    EXPECT_FALSE(Platform::errorText(6).empty());
    EXPECT_EQ(capture.levels(), std::vector<LogLevel>{Log::llError});
    EXPECT_NE(capture.lines()[0].formatted.find(") framework/src/ErrorMap.cpp:"), std::string::npos);
}

TEST(ErrorMapTest, UnmappedCodeWithoutTextAndNegativeCodes) {
    LogCapture capture;
    EXPECT_EQ(Utils::mapOSError(99999), resUnhandledOSError);
    EXPECT_EQ(Utils::mapOSError(0x80004005u), resUnhandledOSError);  // compared as signed
    // 0x80004005 is 2147500037 unsigned; less 4294967296 that is -2147467259, the number logged.
    // Neither code has a text, which leaves the brackets empty.
    EXPECT_EQ(capture.texts(),
              (std::vector<std::string>{"Could not map OS error 99999 ()", "Could not map OS error -2147467259 ()"}));
}

TEST(ErrorMapTest, FormatWritesNegativeCodesInHex) {
    struct Case {
        int32_t code;
        std::string suffix;
    };
    // Zero counts as non-negative and stays decimal. Negative codes show their 32-bit pattern
    // without a prefix, so -1 becomes ffffffff.
    const Case cases[] = {{5, " (5)"}, {0, " (0)"}, {-2147467259, " (80004005)"}, {-1, " (ffffffff)"}};
    for (const Case& c : cases) {
        const std::string text = Utils::formatOSError(c.code);
        EXPECT_EQ(text, Utils::getOSErrorText(static_cast<uint32_t>(c.code)) + c.suffix) << c.code;
    }
    EXPECT_EQ(Utils::formatOSError(5), Platform::errorText(5) + " (5)");
    // Without a text the space before the bracket remains.
    EXPECT_EQ(Utils::formatOSError(99999), " (99999)");
}

// System texts may run over several lines (and end in a line break); only the
// first line is used, without its line end.
TEST(ErrorMapTest, TextIsOneLine) {
    class MultiLineTexts : public Platform::ErrorTexts {
    public:
        std::string text(Platform::WinError code) override {
            return code == 2 ? "First line.\r\nSecond line.\r\n" : code == 5 ? "Only line\nmore" : "";
        }
    } texts;
    Platform::ErrorTexts* previous = Platform::setErrorTexts(&texts);
    EXPECT_EQ(Utils::getOSErrorText(2), "First line.");
    EXPECT_EQ(Utils::getOSErrorText(5), "Only line");
    EXPECT_EQ(Utils::formatOSError(2), "First line. (2)");
    EXPECT_EQ(Utils::getOSErrorText(6), "");
    // The replacement is a local object, so the earlier source must be back before the test ends,
    // or later lookups would call a destroyed object. The loop below then asks the restored
    // source.
    Platform::setErrorTexts(previous);
    for (uint32_t code : {0u, 2u, 5u, 32u, 112u, 1117u}) EXPECT_FALSE(Utils::getOSErrorText(code).empty()) << code;
}

}  // namespace
