#pragma once
// Unicode case mapping over UTF-16 code units with the case-folding pairs of
// Unicode 5.1 (kept on purpose: stored names and comparisons depend on these exact
// results). Each unit is mapped alone, so surrogates and supplementary characters
// stay as they are and one unit never becomes two.
//
// The lower map takes the first pair for each source, the upper map the first
// pair for each target. Hence upper('i') is 'I', upper(U+03BC) is U+00B5, upper(U+00DF)
// is U+1E9E and lower(U+0130) is U+0307. The maps are built once, thread-safely, on
// first use; afterwards any thread may call these functions.
#include <string>

namespace Utils {

std::u16string toLowerUnicode(const std::u16string& text);
std::u16string toUpperUnicode(const std::u16string& text);
// UTF-8 forms: converted with fromUTF8, mapped, converted back with toUTF8 (so an
// illegal sequence ends the text).
std::string toLowerUnicode(const std::string& text);
std::string toUpperUnicode(const std::string& text);

// True when the text equals its mapped copy.
bool isLowerUnicode(const std::u16string& text);
bool isUpperUnicode(const std::u16string& text);
bool isLowerUnicode(const std::string& text);
bool isUpperUnicode(const std::string& text);

}  // namespace Utils
