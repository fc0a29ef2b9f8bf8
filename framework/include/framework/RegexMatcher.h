#pragma once
// A compiled Perl-compatible regular expression (PCRE2, 8-bit code units).
//
// Compiled caseless unless asked otherwise, optionally in UTF-8 mode (then
// caseless matching covers all of Unicode). A pattern that does not compile
// leaves the matcher without code: every match fails, and the error text, offset
// and code say why. Copies compile the pattern again; code is never shared.
// Matching from several threads is fine while no thread compiles the matcher.
#include <cstdint>
#include <memory>
#include <string>

struct pcre2_real_code_8;

class RegexMatcher {
public:
    // The empty pattern, caseless, not UTF-8.
    RegexMatcher();
    // The pattern, caseless.
    RegexMatcher(const std::string& pattern, bool utf8);
    RegexMatcher(const RegexMatcher& other);
    RegexMatcher& operator=(const RegexMatcher& other);
    ~RegexMatcher();

    // True when the pattern compiled. The error text is kept from an earlier
    // failure until the next one replaces it.
    bool compile(const std::string& pattern, bool caseSensitive, bool utf8);

    bool isValid() const { return m_code != nullptr; }
    const std::string& getPattern() const { return m_pattern; }
    const std::string& getErrorText() const { return m_errorText; }
    int32_t getErrorOffset() const { return m_errorOffset; }
    int32_t getErrorCode() const { return m_errorCode; }
    bool isCaseSensitive() const { return m_caseSensitive; }
    bool isUTF8() const { return m_utf8; }

    // The compiled code, or null; for RegexMatch.
    const pcre2_real_code_8* getCode() const { return m_code.get(); }

private:
    struct CodeDeleter {
        void operator()(pcre2_real_code_8* code) const;
    };

    std::string m_errorText;
    int32_t m_errorOffset = 0;
    int32_t m_errorCode = 0;
    std::string m_pattern;
    bool m_caseSensitive = false;
    bool m_utf8 = false;
    std::unique_ptr<pcre2_real_code_8, CodeDeleter> m_code;
};
