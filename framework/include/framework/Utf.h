#pragma once
// Conversions between the Unicode forms. Inside the programs text is UTF-8 in
// std::string; UTF-16 (char16_t) is used where code units matter. All functions
// may be called from any thread and keep no state.
#include <cstddef>
#include <cstdint>
#include <string>

namespace Utils {

enum class UTFResult : int32_t {
    OK = 0,
    SourceExhausted = 1,  // the input ends inside a sequence
    SourceIllegal = 2,    // illegal input
    TargetExhausted = 3,  // the output is full
};

// Low-level converters. Each stops at the first problem and leaves `source` at the
// first unconverted input unit and `target` at the next free output unit.
// Sequences cut by the end of the input (SourceExhausted) and illegal UTF-8
// (SourceIllegal) stop the conversion in both modes. Strict mode also stops at
// surrogate values; lenient mode replaces or passes them as documented per function.
// Values above U+10FFFF become U+FFFD (SourceIllegal is remembered, conversion goes
// on), except in strict UTF-32 to UTF-16, which skips them.

// Lenient: a decoded surrogate value becomes U+FFFD.
UTFResult convertUTF8toUTF16(const uint8_t*& source, const uint8_t* sourceEnd, char16_t*& target,
                             char16_t* targetEnd, bool strict);
// Lenient: a lone surrogate is written as the three-byte form of its own value.
UTFResult convertUTF16toUTF8(const char16_t*& source, const char16_t* sourceEnd, uint8_t*& target,
                             uint8_t* targetEnd, bool strict);
// Lenient: a decoded surrogate value becomes U+FFFD.
UTFResult convertUTF8toUTF32(const uint8_t*& source, const uint8_t* sourceEnd, char32_t*& target,
                             char32_t* targetEnd, bool strict);
// Lenient: a surrogate value is written unchanged.
UTFResult convertUTF32toUTF8(const char32_t*& source, const char32_t* sourceEnd, uint8_t*& target,
                             uint8_t* targetEnd, bool strict);
// Lenient: a lone surrogate is copied unchanged.
UTFResult convertUTF16toUTF32(const char16_t*& source, const char16_t* sourceEnd, char32_t*& target,
                              char32_t* targetEnd, bool strict);
// Lenient: surrogates and values above U+10FFFF become U+FFFD.
UTFResult convertUTF32toUTF16(const char32_t*& source, const char32_t* sourceEnd, char16_t*& target,
                              char16_t* targetEnd, bool strict);

// Buffer wrappers: input pointer and length, output pointer and capacity in units;
// `produced` receives the number of units written. UTF-8 <-> UTF-16 are lenient.
UTFResult utf8ToUtf16(const char* input, size_t length, char16_t* output, size_t capacity, size_t& produced);
UTFResult utf16ToUtf8(const char16_t* input, size_t length, char* output, size_t capacity, size_t& produced);
UTFResult utf8ToUtf32(const char* input, size_t length, char32_t* output, size_t capacity, size_t& produced,
                      bool strict);
UTFResult utf32ToUtf8(const char32_t* input, size_t length, char* output, size_t capacity, size_t& produced,
                      bool strict);
UTFResult utf16ToUtf32(const char16_t* input, size_t length, char32_t* output, size_t capacity,
                       size_t& produced, bool strict);
UTFResult utf32ToUtf16(const char32_t* input, size_t length, char16_t* output, size_t capacity,
                       size_t& produced, bool strict);

// UTF-16 to UTF-8; never fails. A high surrogate as the very last unit is dropped;
// any other lone surrogate becomes its three-byte form.
std::string toUTF8(const std::u16string& text);
std::string toUTF8(const char16_t* text);  // null-terminated

// UTF-8 to UTF-16. An illegal sequence ends the conversion (the result holds the
// text before it); a sequence cut by the end of the input is dropped.
std::u16string fromUTF8(const std::string& text);
std::u16string fromUTF8(const char* text);  // null-terminated

// UTF-16 to and from the C library's current multibyte encoding (LC_CTYPE); empty
// when any unit cannot be converted or the result would be empty.
std::string toMultiByte(const std::u16string& text);
std::u16string fromMultiByte(const std::string& text);

}  // namespace Utils
