#pragma once
// Unicode lower-casing of UTF-8 text for comparisons inside this library.
#include <string>

namespace FileInf {

// Each code point passed through the C library's Unicode lower-case mapping;
// bytes that are not valid UTF-8 are kept as they are.
std::string toLowerUnicode(const std::string& text);

}  // namespace FileInf
