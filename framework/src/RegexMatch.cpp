#include "framework/RegexMatch.h"

#include <algorithm>
#include <memory>
#include <new>

#include "framework/RegexMatcher.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

namespace {

struct MatchDataDeleter {
    void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};

}  // namespace

bool RegexMatch::match(const RegexMatcher& matcher, const std::string& subject) {
    m_captures.clear();
    m_matched = false;
    m_errorCode = 0;
    if (!matcher.getCode()) return false;

    std::unique_ptr<pcre2_match_data, MatchDataDeleter> data(pcre2_match_data_create(kMaxCaptures, nullptr));
    if (!data) throw std::bad_alloc();
    const int result = pcre2_match(matcher.getCode(), reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(),
                                   0, 0, data.get(), nullptr);
    if (result < 0) {
        if (result != PCRE2_ERROR_NOMATCH) m_errorCode = result;
        return false;
    }
    if (result == 0) return true;  // more groups than room: no captures

    // Every group of the pattern gets a text, also those after the last one that
    // took part (the result counts only up to that one).
    uint32_t groups = 0;
    pcre2_pattern_info(matcher.getCode(), PCRE2_INFO_CAPTURECOUNT, &groups);
    const uint32_t count = std::min(groups + 1, kMaxCaptures);
    const PCRE2_SIZE* offsets = pcre2_get_ovector_pointer(data.get());
    for (uint32_t i = 0; i < count; ++i) {
        const PCRE2_SIZE start = offsets[2 * i];
        const PCRE2_SIZE end = offsets[2 * i + 1];
        // A group that took no part is unset; \K can put the start after the end.
        if (start == PCRE2_UNSET || end == PCRE2_UNSET || start > end || end > subject.size())
            m_captures.emplace_back();
        else
            m_captures.push_back(subject.substr(start, end - start));
    }
    m_matched = true;
    return true;
}
