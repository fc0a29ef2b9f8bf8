/*
 * Builds, at compile time, the 16-byte form in which a file holds each GUID, so raw file bytes can
 * be compared directly. fromText makes each constant from its usual text with the help of
 * hexDigit, and equals compares one with bytes read from a file. The caller of equals must have
 * all 16 bytes readable.
 */
#pragma once
// The GUIDs of the ASF format in their stored byte order.
#include <cstdint>
#include <cstring>

#include "fileinf/ASFParser.h"

namespace FileInf::ASFGuids {

constexpr uint8_t hexDigit(char c) {
    // Input is not checked: whatever is neither a decimal digit nor an upper-case letter counts as
    // lower-case hex.
    return uint8_t(c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : c - 'a' + 10);
}

// "8CABDCA1-A947-11CF-8EE4-00C00C205365": the first three groups are stored
// little-endian, the last eight bytes as written.
constexpr ASFGuid fromText(const char (&text)[37]) {
    ASFGuid guid{};
    auto byteAt = [&text](int i) { return uint8_t(hexDigit(text[i]) << 4 | hexDigit(text[i + 1])); };
    // Text position of each stored byte's first digit, skipping the dashes at 8, 13, 18 and 23.
    // "75B22630" is thus stored as 30 26 B2 75.
    constexpr int order[16] = {6, 4, 2, 0, 11, 9, 16, 14, 19, 21, 24, 26, 28, 30, 32, 34};
    for (int i = 0; i < 16; ++i) guid.bytes[i] = byteAt(order[i]);
    return guid;
}

inline bool equals(const uint8_t* bytes, const ASFGuid& guid) { return std::memcmp(bytes, guid.bytes, 16) == 0; }

inline constexpr ASFGuid headerObject = fromText("75B22630-668E-11CF-A6D9-00AA0062CE6C");
inline constexpr ASFGuid dataObject = fromText("75B22636-668E-11CF-A6D9-00AA0062CE6C");
inline constexpr ASFGuid simpleIndexObject = fromText("33000890-E5B1-11CF-89F4-00A0C90349CB");
inline constexpr ASFGuid indexObject = fromText("D6E229D3-35DA-11D1-9034-00A0C90349BE");
inline constexpr ASFGuid filePropertiesObject = fromText("8CABDCA1-A947-11CF-8EE4-00C00C205365");
inline constexpr ASFGuid streamPropertiesObject = fromText("B7DC0791-A9B7-11CF-8EE6-00C00C205365");
inline constexpr ASFGuid contentDescriptionObject = fromText("75B22633-668E-11CF-A6D9-00AA0062CE6C");
inline constexpr ASFGuid streamBitratePropertiesObject = fromText("7BF875CE-468D-11D1-8D82-006097C9A2B2");
inline constexpr ASFGuid audioMedia = fromText("F8699E40-5B4D-11CF-A8FD-00805F5C442B");
inline constexpr ASFGuid videoMedia = fromText("BC19EFC0-5B4D-11CF-A8FD-00805F5C442B");

}  // namespace FileInf::ASFGuids
