/*
 * Compiles a pattern with PCRE2 and owns the result. The pattern and its flags are kept beside the
 * compiled code, because copies are made by compiling them again.
 */
#include "framework/RegexMatcher.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

void RegexMatcher::CodeDeleter::operator()(pcre2_real_code_8* code) const { pcre2_code_free(code); }

RegexMatcher::RegexMatcher() { compile(std::string(), false, false); }

// Patterns given here ignore case; only compile() can ask for case-sensitive matching.
RegexMatcher::RegexMatcher(const std::string& pattern, bool utf8) { compile(pattern, false, utf8); }

// The compiled code has one owner that frees it, so a copy compiles its own.
RegexMatcher::RegexMatcher(const RegexMatcher& other) {
    compile(other.m_pattern, other.m_caseSensitive, other.m_utf8);
}

RegexMatcher& RegexMatcher::operator=(const RegexMatcher& other) {
    if (this != &other) compile(other.m_pattern, other.m_caseSensitive, other.m_utf8);
    return *this;
}

RegexMatcher::~RegexMatcher() = default;

bool RegexMatcher::compile(const std::string& pattern, bool caseSensitive, bool utf8) {
    // The old code goes first: after a failed compile there is none, and RegexMatch::match()
    // returns false.
    m_code.reset();
    m_errorOffset = 0;
    m_errorCode = 0;
    m_pattern = pattern;
    m_caseSensitive = caseSensitive;
    m_utf8 = utf8;

    uint32_t options = 0;
    if (!caseSensitive) options |= PCRE2_CASELESS;
    if (utf8) options |= PCRE2_UTF;
    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    // The length is passed, so a zero byte does not end the pattern.
    m_code.reset(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), options, &errorCode,
                               &errorOffset, nullptr));
    if (!m_code) {
        m_errorCode = errorCode;
        m_errorOffset = static_cast<int32_t>(errorOffset);
        PCRE2_UCHAR message[256];
        const int length = pcre2_get_error_message(errorCode, message, sizeof message);
        if (length > 0) m_errorText.assign(reinterpret_cast<const char*>(message), static_cast<size_t>(length));
    }
    return m_code != nullptr;
}
