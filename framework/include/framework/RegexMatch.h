#pragma once
// The result of matching one subject against a RegexMatcher: the whole match and
// the text of each capture group. A match object belongs to one thread.
#include <cstdint>
#include <string>
#include <vector>

class RegexMatcher;

class RegexMatch {
public:
    // Room for the whole match and 99 groups.
    static constexpr uint32_t kMaxCaptures = 100;

    // Clears the result, then matches the whole subject from its start. True when
    // it matched; the captures hold the whole match first, then each group (a group
    // that took no part gives an empty text). A match with more groups than there
    // is room for gives true with no captures and the matched flag false, so
    // callers check both. An execution error other than "no match" is kept as
    // the (negative) error code; "no match" leaves it 0.
    bool match(const RegexMatcher& matcher, const std::string& subject);

    const std::vector<std::string>& getCaptures() const { return m_captures; }
    bool isMatched() const { return m_matched; }
    int32_t getErrorCode() const { return m_errorCode; }

private:
    std::vector<std::string> m_captures;
    bool m_matched = false;
    int32_t m_errorCode = 0;
};
