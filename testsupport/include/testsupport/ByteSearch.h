#pragma once
// Finding a file's bytes inside a card image or another file. Unlike
// std::string::find, which compares the whole needle at every place its first
// byte occurs (and a sanitizer checks every byte of each such compare), the
// cost here does not grow with the needle's length.
#include <algorithm>
#include <functional>
#include <string>
#include <string_view>

namespace TestSupport {

// Where `needle` first lies in `haystack` at or after `from`; npos if nowhere.
inline size_t findBytes(std::string_view haystack, std::string_view needle, size_t from = 0) {
    if (from > haystack.size()) return std::string::npos;
    if (needle.empty()) return from;
    const auto at = std::search(haystack.begin() + long(from), haystack.end(),
                                std::boyer_moore_horspool_searcher(needle.begin(), needle.end()));
    return at == haystack.end() ? std::string::npos : size_t(at - haystack.begin());
}

}  // namespace TestSupport
