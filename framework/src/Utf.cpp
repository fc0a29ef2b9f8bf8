/*
 * Converts text between UTF-8, UTF-16, UTF-32 and the C locale's multibyte encoding. The convert
 * functions loop over one reader and one writer per code point and move the caller's source and
 * target pointers past what was completed, so a caller can resume after TargetExhausted with more
 * room. The pointer-and-length functions wrap them and report the number of units produced. The
 * string functions on top size the buffer themselves and return what could be converted.
 */
#include "framework/Utf.h"

#include <cuchar>
#include <climits>

namespace Utils {

namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr char32_t kMaxLegal = 0x10FFFF;
constexpr char32_t kSurrogateHighStart = 0xD800;
constexpr char32_t kSurrogateHighEnd = 0xDBFF;
constexpr char32_t kSurrogateLowStart = 0xDC00;
constexpr char32_t kSurrogateLowEnd = 0xDFFF;

bool isSurrogate(char32_t c) { return c >= kSurrogateHighStart && c <= kSurrogateLowEnd; }

// Continuation bytes that follow a lead byte (0xC0..0xFF); 0 below.
int trailingBytes(uint8_t lead) {
    if (lead < 0xC0) return 0;
    if (lead < 0xE0) return 1;
    if (lead < 0xF0) return 2;
    if (lead < 0xF8) return 3;
    if (lead < 0xFC) return 4;
    return 5;
}

// Subtracted after summing a sequence of n bytes shifted by 6 per step.
constexpr char32_t kOffsets[6] = {0x00000000, 0x00003080, 0x000E2080, 0x03C82080, 0xFA082080, 0x82082080};
constexpr uint8_t kFirstByteMark[5] = {0x00, 0x00, 0xC0, 0xE0, 0xF0};

// Shortest-form, no surrogates, nothing above U+10FFFF; n is 1..6.
bool isLegalUTF8(const uint8_t* s, int n) {
    if (n < 1 || n > 4) return false;
    for (int i = 1; i < n; ++i)
        if (s[i] < 0x80 || s[i] > 0xBF) return false;
    if (n >= 2) {
        const uint8_t second = s[1];
        // These lead bytes allow a narrower range for the second byte. After E0 and F0 a low one
        // would be an overlong form, after ED a high one would encode a surrogate (ED A0 80 is
        // U+D800), and after F4 it would exceed U+10FFFF (F4 90 80 80 is U+110000).
        switch (s[0]) {
            case 0xE0: if (second < 0xA0) return false; break;
            case 0xED: if (second > 0x9F) return false; break;
            case 0xF0: if (second < 0x90) return false; break;
            case 0xF4: if (second > 0x8F) return false; break;
            default: break;
        }
    }
    // Rejects stray continuation bytes, the leads C0 and C1, which could encode only values below
    // 0x80, and leads above F4.
    return !((s[0] >= 0x80 && s[0] < 0xC2) || s[0] > 0xF4);
}

// Reads one UTF-8 sequence at `s`; returns its result and, on OK, its value and length.
UTFResult readUTF8(const uint8_t* s, const uint8_t* end, char32_t& value, int& length) {
    const int extra = trailingBytes(*s);
    // Tested before legality, because isLegalUTF8() reads the whole sequence. Input that ends
    // inside a sequence is therefore SourceExhausted, whatever the bytes present. The caller
    // guarantees at least one byte.
    if (extra >= end - s) return UTFResult::SourceExhausted;
    if (!isLegalUTF8(s, extra + 1)) return UTFResult::SourceIllegal;
    char32_t c = 0;
    for (int i = 0; i <= extra; ++i) {
        if (i > 0) c <<= 6;
        c += s[i];
    }
    value = c - kOffsets[extra];
    length = extra + 1;
    return UTFResult::OK;
}

int utf8Length(char32_t c) {
    if (c < 0x80) return 1;
    if (c < 0x800) return 2;
    if (c < 0x10000) return 3;
    return 4;
}

// Fills from the last byte backwards, six bits at a time; n must come from utf8Length() and the
// caller must have checked the room. U+20AC with n = 3 gives AC, then 82, and the remaining 2
// joins the mark E0 to form E2.
void writeUTF8(char32_t c, int n, uint8_t* out) {
    for (int i = n - 1; i > 0; --i) {
        out[i] = static_cast<uint8_t>((c | 0x80) & 0xBF);
        c >>= 6;
    }
    out[0] = static_cast<uint8_t>(c | kFirstByteMark[n]);
}

// Writes a code point (no surrogate value) as one unit or a surrogate pair;
// false, with nothing written, when it does not fit.
bool writeUTF16(char32_t c, char16_t*& t, const char16_t* end) {
    const ptrdiff_t units = c >= 0x10000 ? 2 : 1;
    if (end - t < units) return false;
    if (units == 1) {
        *t++ = static_cast<char16_t>(c);
        return true;
    }
    // U+1F600 becomes 0xF600; its upper bits 0x3D give D83D and its lower ten bits 0x200 give
    // DE00.
    c -= 0x10000;
    *t++ = static_cast<char16_t>((c >> 10) + kSurrogateHighStart);
    *t++ = static_cast<char16_t>((c & 0x3FF) + kSurrogateLowStart);
    return true;
}

// Reads one code point from UTF-16. On OK `value` and `length` are set; in lenient
// mode a lone surrogate is returned as itself with length 1.
UTFResult readUTF16(const char16_t* s, const char16_t* end, bool strict, char32_t& value, int& length) {
    const char32_t c = s[0];
    if (c >= kSurrogateHighStart && c <= kSurrogateHighEnd) {
        if (s + 1 >= end) return UTFResult::SourceExhausted;
        const char32_t c2 = s[1];
        if (c2 >= kSurrogateLowStart && c2 <= kSurrogateLowEnd) {
            value = ((c - kSurrogateHighStart) << 10) + (c2 - kSurrogateLowStart) + 0x10000;
            length = 2;
            return UTFResult::OK;
        }
        if (strict) return UTFResult::SourceIllegal;
    } else if (strict && c >= kSurrogateLowStart && c <= kSurrogateLowEnd) {
        return UTFResult::SourceIllegal;
    }
    value = c;
    length = 1;
    return UTFResult::OK;
}

template <class Unit>
size_t lengthOf(const Unit* text) {
    size_t n = 0;
    if (text)
        while (text[n] != 0) ++n;
    return n;
}

}  // namespace

// Ill-formed bytes stop the conversion in either mode, because readUTF8() does not know about
// strict. s advances only after a successful write, so source is left at the sequence that failed
// and a surrogate pair is not split between two calls.
UTFResult convertUTF8toUTF16(const uint8_t*& source, const uint8_t* sourceEnd, char16_t*& target,
                             char16_t* targetEnd, bool strict) {
    const uint8_t* s = source;
    char16_t* t = target;
    UTFResult result = UTFResult::OK;
    while (s < sourceEnd) {
        char32_t c = 0;
        int n = 0;
        result = readUTF8(s, sourceEnd, c, n);
        if (result != UTFResult::OK) break;
        if (isSurrogate(c) || c > kMaxLegal) {
            if (strict) {
                result = UTFResult::SourceIllegal;
                break;
            }
            c = kReplacement;
        }
        if (!writeUTF16(c, t, targetEnd)) {
            result = UTFResult::TargetExhausted;
            break;
        }
        s += n;
    }
    source = s;
    target = t;
    return result;
}

// In lenient mode a lone surrogate is written as three bytes, for example ED A0 80 for U+D800,
// which readUTF8() does not accept on the way back.
UTFResult convertUTF16toUTF8(const char16_t*& source, const char16_t* sourceEnd, uint8_t*& target,
                             uint8_t* targetEnd, bool strict) {
    const char16_t* s = source;
    uint8_t* t = target;
    UTFResult result = UTFResult::OK;
    while (s < sourceEnd) {
        char32_t c = 0;
        int consumed = 0;
        result = readUTF16(s, sourceEnd, strict, c, consumed);
        if (result != UTFResult::OK) break;
        const int n = utf8Length(c);
        if (targetEnd - t < n) {
            result = UTFResult::TargetExhausted;
            break;
        }
        writeUTF8(c, n, t);
        t += n;
        s += consumed;
    }
    source = s;
    target = t;
    return result;
}

UTFResult convertUTF8toUTF32(const uint8_t*& source, const uint8_t* sourceEnd, char32_t*& target,
                             char32_t* targetEnd, bool strict) {
    const uint8_t* s = source;
    char32_t* t = target;
    UTFResult result = UTFResult::OK;
    while (s < sourceEnd) {
        char32_t c = 0;
        int n = 0;
        const UTFResult read = readUTF8(s, sourceEnd, c, n);
        if (read != UTFResult::OK) {
            result = read;
            break;
        }
        // Room is checked after reading, so a faulty sequence is reported as such even when the
        // target is already full.
        if (t >= targetEnd) {
            result = UTFResult::TargetExhausted;
            break;
        }
        if (c > kMaxLegal) {
            c = kReplacement;
            result = UTFResult::SourceIllegal;
        } else if (isSurrogate(c)) {
            if (strict) {
                result = UTFResult::SourceIllegal;
                break;
            }
            c = kReplacement;
        }
        *t++ = c;
        s += n;
    }
    source = s;
    target = t;
    return result;
}

// A surrogate stops a strict conversion and is encoded as it stands in a lenient one. A value
// above U+10FFFF is replaced in both modes and conversion goes on: 0x110000 gives EF BF BD, and
// SourceIllegal is returned at the end unless a later stop sets another result.
UTFResult convertUTF32toUTF8(const char32_t*& source, const char32_t* sourceEnd, uint8_t*& target,
                             uint8_t* targetEnd, bool strict) {
    const char32_t* s = source;
    uint8_t* t = target;
    UTFResult result = UTFResult::OK;
    while (s < sourceEnd) {
        char32_t c = *s;
        if (strict && isSurrogate(c)) {
            result = UTFResult::SourceIllegal;
            break;
        }
        bool illegal = false;
        if (c > kMaxLegal) {
            c = kReplacement;
            illegal = true;
        }
        // Measured after the replacement, since U+FFFD takes three bytes whatever the original
        // value was.
        const int n = utf8Length(c);
        if (targetEnd - t < n) {
            result = UTFResult::TargetExhausted;
            break;
        }
        if (illegal) result = UTFResult::SourceIllegal;
        writeUTF8(c, n, t);
        t += n;
        ++s;
    }
    source = s;
    target = t;
    return result;
}

UTFResult convertUTF16toUTF32(const char16_t*& source, const char16_t* sourceEnd, char32_t*& target,
                              char32_t* targetEnd, bool strict) {
    const char16_t* s = source;
    char32_t* t = target;
    UTFResult result = UTFResult::OK;
    while (s < sourceEnd) {
        char32_t c = 0;
        int consumed = 0;
        result = readUTF16(s, sourceEnd, strict, c, consumed);
        if (result != UTFResult::OK) break;
        // One target unit is enough here, because readUTF16() has already joined a surrogate pair
        // into one code point.
        if (t >= targetEnd) {
            result = UTFResult::TargetExhausted;
            break;
        }
        *t++ = c;
        s += consumed;
    }
    source = s;
    target = t;
    return result;
}

// Lenient mode replaces surrogates and values above U+10FFFF with U+FFFD. Strict mode stops at a
// surrogate but leaves out a too large value without a replacement and continues.
UTFResult convertUTF32toUTF16(const char32_t*& source, const char32_t* sourceEnd, char16_t*& target,
                              char16_t* targetEnd, bool strict) {
    const char32_t* s = source;
    char16_t* t = target;
    UTFResult result = UTFResult::OK;
    while (s < sourceEnd) {
        char32_t c = *s;
        if (isSurrogate(c) || c > kMaxLegal) {
            if (strict) {
                result = UTFResult::SourceIllegal;
                if (isSurrogate(c)) break;
                // Above U+10FFFF: skipped; the problem is remembered and conversion goes on.
                ++s;
                continue;
            }
            c = kReplacement;
        }
        if (!writeUTF16(c, t, targetEnd)) {
            result = UTFResult::TargetExhausted;
            break;
        }
        ++s;
    }
    source = s;
    target = t;
    return result;
}

// Converts in lenient mode. produced is set on failure too and then counts the units written
// before the stop; no terminating zero is added.
UTFResult utf8ToUtf16(const char* input, size_t length, char16_t* output, size_t capacity, size_t& produced) {
    auto s = reinterpret_cast<const uint8_t*>(input);
    char16_t* t = output;
    const UTFResult r = convertUTF8toUTF16(s, s + length, t, output + capacity, false);
    produced = static_cast<size_t>(t - output);
    return r;
}

UTFResult utf16ToUtf8(const char16_t* input, size_t length, char* output, size_t capacity, size_t& produced) {
    const char16_t* s = input;
    auto t = reinterpret_cast<uint8_t*>(output);
    const auto start = t;
    const UTFResult r = convertUTF16toUTF8(s, input + length, t, start + capacity, false);
    produced = static_cast<size_t>(t - start);
    return r;
}

UTFResult utf8ToUtf32(const char* input, size_t length, char32_t* output, size_t capacity, size_t& produced,
                      bool strict) {
    auto s = reinterpret_cast<const uint8_t*>(input);
    char32_t* t = output;
    const UTFResult r = convertUTF8toUTF32(s, s + length, t, output + capacity, strict);
    produced = static_cast<size_t>(t - output);
    return r;
}

UTFResult utf32ToUtf8(const char32_t* input, size_t length, char* output, size_t capacity, size_t& produced,
                      bool strict) {
    const char32_t* s = input;
    auto t = reinterpret_cast<uint8_t*>(output);
    const auto start = t;
    const UTFResult r = convertUTF32toUTF8(s, input + length, t, start + capacity, strict);
    produced = static_cast<size_t>(t - start);
    return r;
}

UTFResult utf16ToUtf32(const char16_t* input, size_t length, char32_t* output, size_t capacity,
                       size_t& produced, bool strict) {
    const char16_t* s = input;
    char32_t* t = output;
    const UTFResult r = convertUTF16toUTF32(s, input + length, t, output + capacity, strict);
    produced = static_cast<size_t>(t - output);
    return r;
}

UTFResult utf32ToUtf16(const char32_t* input, size_t length, char16_t* output, size_t capacity,
                       size_t& produced, bool strict) {
    const char32_t* s = input;
    char16_t* t = output;
    const UTFResult r = convertUTF32toUTF16(s, input + length, t, output + capacity, strict);
    produced = static_cast<size_t>(t - output);
    return r;
}

std::string toUTF8(const std::u16string& text) {
    // A UTF-16 unit needs at most three bytes and a pair four, so the buffer cannot run out. The
    // result code can thus be ignored for space, and on faulty input the text converted so far is
    // returned.
    std::string out(4 * text.size() + 1, '\0');
    size_t produced = 0;
    utf16ToUtf8(text.data(), text.size(), out.data(), out.size(), produced);
    out.resize(produced);
    return out;
}

std::string toUTF8(const char16_t* text) { return toUTF8(std::u16string(text, lengthOf(text))); }

std::u16string fromUTF8(const std::string& text) {
    // A UTF-8 byte yields at most one unit: four bytes become a pair, shorter sequences a single
    // unit. Conversion stops at the first ill-formed sequence and the part before it is returned.
    std::u16string out(text.size() + 1, u'\0');
    size_t produced = 0;
    utf8ToUtf16(text.data(), text.size(), out.data(), out.size(), produced);
    out.resize(produced);
    return out;
}

std::u16string fromUTF8(const char* text) { return fromUTF8(std::string(text ? text : "")); }

// Depends on the current C locale. Unlike toUTF8() it gives all or nothing: a lone surrogate or a
// character the locale cannot represent makes the result empty.
std::string toMultiByte(const std::u16string& text) {
    std::string out;
    std::mbstate_t state{};
    char buffer[MB_LEN_MAX];
    const char16_t* s = text.data();
    const char16_t* end = s + text.size();
    while (s < end) {
        char32_t c = 0;
        int consumed = 0;
        if (readUTF16(s, end, true, c, consumed) != UTFResult::OK) return {};
        const size_t n = std::c32rtomb(buffer, c, &state);
        if (n == static_cast<size_t>(-1)) return {};
        out.append(buffer, n);
        s += consumed;
    }
    return out;
}

std::u16string fromMultiByte(const std::string& text) {
    std::u16string out;
    std::mbstate_t state{};
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
        char32_t c = 0;
        const size_t n = std::mbrtoc32(&c, p, static_cast<size_t>(end - p), &state);
        // The two values mean an invalid sequence and one cut off by the end of the text; both
        // discard what was converted so far.
        if (n == static_cast<size_t>(-1) || n == static_cast<size_t>(-2)) return {};
        // writeUTF16() expects a code point that is no surrogate and fits a pair, so this must
        // come first. Two units are then always enough room.
        if (isSurrogate(c) || c > kMaxLegal) return {};
        char16_t units[2];
        char16_t* t = units;
        writeUTF16(c, t, units + 2);
        out.append(units, t);
        // Without the 1 the loop would stay on an embedded zero byte forever; the zero itself is
        // kept in the output.
        p += n == 0 ? 1 : n;  // 0: a decoded zero byte
    }
    return out;
}

}  // namespace Utils
