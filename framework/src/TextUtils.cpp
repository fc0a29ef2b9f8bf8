/*
 * Supplies case conversion, trimming, splitting, hex and random-number helpers that work on single
 * code units. The char and char16_t overloads of trim and split share one template each, so both
 * behave alike. The ASCII case functions change only the 26 plain letters, whereas toUpper and
 * toLower follow the current C locale.
 */
#include "framework/TextUtils.h"

#include <cctype>

#include "platform/CrtRandom.h"

namespace Utils {

namespace {

template <class String>
String trimOf(const String& text, const String& strip) {
    const auto first = text.find_first_not_of(strip);
    // Text made up only of strip characters, or empty, has no first kept character and trims to
    // nothing.
    if (first == String::npos) return String();
    const auto last = text.find_last_not_of(strip);
    return text.substr(first, last - first + 1);
}

template <class String>
void splitOf(const String& text, const String& separators, const String& strip, std::vector<String>& pieces) {
    // Blank text adds no pieces at all, but in other text neighbouring separators do produce empty
    // ones: "a,,b" split at "," gives "a", "" and "b". Pieces are appended, so whatever the vector
    // already holds stays.
    if (trimOf(text, strip).empty()) return;
    typename String::size_type start = 0;
    while (true) {
        const auto at = text.find_first_of(separators, start);
        if (at == String::npos) {
            pieces.push_back(trimOf(text.substr(start), strip));
            return;
        }
        pieces.push_back(trimOf(text.substr(start, at - start), strip));
        start = at + 1;
    }
}

bool isPlainASCII(const std::string& text) {
    for (unsigned char c : text)
        if (c < 32 || c > 127) return false;
    return true;
}

}  // namespace

std::string toUpperASCII(const std::string& text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

std::string toLowerASCII(const std::string& text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Text without letters equals both of its conversions, so "123" counts as upper and as lower case.
bool isUpperASCII(const std::string& text) { return isPlainASCII(text) && text == toUpperASCII(text); }

bool isLowerASCII(const std::string& text) { return isPlainASCII(text) && text == toLowerASCII(text); }

std::string toUpper(const std::string& text) {
    std::string out(text);
    // The C function is undefined for negative values other than EOF, which a signed char above
    // 127 would become without the cast.
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

std::string toLower(const std::string& text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string trim(const std::string& text, const std::string& strip) { return trimOf(text, strip); }

std::u16string trim(const std::u16string& text, const std::u16string& strip) { return trimOf(text, strip); }

void split(const std::string& text, const std::string& separators, const std::string& strip,
           std::vector<std::string>& pieces) {
    splitOf(text, separators, strip, pieces);
}

void split(const std::u16string& text, const std::u16string& separators, const std::u16string& strip,
           std::vector<std::u16string>& pieces) {
    splitOf(text, separators, strip, pieces);
}

std::string toHex(const void* bytes, size_t count, bool upperCase) {
    const char* digits = upperCase ? "0123456789ABCDEF" : "0123456789abcdef";
    const auto* p = static_cast<const unsigned char*>(bytes);
    std::string out(2 * count, '0');
    for (size_t i = 0; i < count; ++i) {
        out[2 * i] = digits[p[i] >> 4];
        out[2 * i + 1] = digits[p[i] & 0x0F];
    }
    return out;
}

// Returns all ones at the first character that is not a hex digit, the same value that sixteen F
// digits give. Beyond sixteen digits the leading ones are shifted out.
uint64_t parseHex(const std::string& text) {
    uint64_t value = 0;
    for (char c : text) {
        uint64_t digit;
        if (c >= '0' && c <= '9') digit = static_cast<uint64_t>(c - '0');
        else if (c >= 'A' && c <= 'F') digit = static_cast<uint64_t>(c - 'A' + 10);
        else if (c >= 'a' && c <= 'f') digit = static_cast<uint64_t>(c - 'a' + 10);
        else return ~uint64_t{0};
        value = (value << 4) | digit;
    }
    return value;
}

uint64_t random64() {
    uint64_t value = 0;
    // Each call contributes one byte, taken from bits 8 to 15 of the generator's result; the first
    // call ends up in the top byte.
    for (int i = 0; i < 8; ++i)
        value = (value << 8) | static_cast<uint64_t>((Platform::crtRand() >> 8) & 0xFF);
    return value;
}

}  // namespace Utils
