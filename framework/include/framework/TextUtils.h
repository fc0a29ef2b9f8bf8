#pragma once
// Byte-text helpers: ASCII and C-locale case, trimming, splitting, hexadecimal
// text and a 64-bit random number. Free of state except random64 (the calling
// thread's C run-time generator); any thread may call them.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace Utils {

// Only 'a'-'z' / 'A'-'Z' change; every other byte is kept.
std::string toUpperASCII(const std::string& text);
std::string toLowerASCII(const std::string& text);
// False when any byte is below 32 or above 127; otherwise whether the text equals
// its upper (lower) copy. An empty text is both.
bool isUpperASCII(const std::string& text);
bool isLowerASCII(const std::string& text);

// The C library's toupper / tolower per byte (current locale).
std::string toUpper(const std::string& text);
std::string toLower(const std::string& text);

// Without leading and trailing characters of `strip` (default blank and tab).
std::string trim(const std::string& text, const std::string& strip = " \t");
std::u16string trim(const std::u16string& text, const std::u16string& strip = u" \t");

// Splits at every character of `separators`, trims each piece with `strip` and
// appends it, empty pieces included ("a;;b" gives "a", "", "b"). Appends nothing
// when the whole text trims to nothing. The list is not cleared first.
void split(const std::string& text, const std::string& separators, const std::string& strip,
           std::vector<std::string>& pieces);
void split(const std::u16string& text, const std::u16string& separators, const std::u16string& strip,
           std::vector<std::u16string>& pieces);

// Two hexadecimal digits per byte, high nibble first.
std::string toHex(const void* bytes, size_t count, bool upperCase);

// Hexadecimal digits (either case) to a value; empty text gives 0, any other
// character gives 0xFFFFFFFFFFFFFFFF; digits beyond the sixteenth shift the first out.
uint64_t parseHex(const std::string& text);

// The value as a default-formatted text stream writes it: integers in decimal,
// floats with six significant digits in plain or exponent form, texts unchanged.
template <typename T>
std::string toString(const T& value) {
    std::ostringstream out;
    out << value;
    return out.str();
}

// Eight bytes from the C run-time generator of the calling thread (each below 128).
uint64_t random64();

}  // namespace Utils
