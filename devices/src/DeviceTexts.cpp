#include "devices/DeviceTexts.h"

#include <cstdlib>

#include "framework/TextUtils.h"

namespace Devices {

std::string decodeIdentifyString(const uint8_t* words, size_t wordCount) {
    std::string text;
    if (words == nullptr) return text;
    for (size_t i = 0; i < wordCount; ++i) {
        const uint8_t high = words[2 * i + 1];
        const uint8_t low = words[2 * i];
        if (high == 0) break;
        text += static_cast<char>(high);
        if (low == 0) break;
        text += static_cast<char>(low);
    }
    return Utils::trim(text);
}

std::string decodeHexSerial(const std::string& text) {
    std::string serial;
    if (text.empty()) return serial;
    // One byte from the (up to) two characters at `pos`, as strtol reads them.
    const auto pairValue = [&](size_t pos) -> uint8_t {
        std::string pair;
        for (size_t k = pos; k < pos + 2 && k < text.size(); ++k) pair += text[k];
        if (pair.empty()) return 0;
        return static_cast<uint8_t>(std::strtol(pair.c_str(), nullptr, 16) & 0xFF);
    };
    const size_t groups = (text.size() - 1) / 4 + 1;
    for (size_t group = 0; group < groups; ++group) {
        for (const uint8_t value : {pairValue(group * 4 + 2), pairValue(group * 4)}) {
            if (value == 0x20 && serial.empty()) continue;
            serial += static_cast<char>(value);
        }
    }
    size_t unreadable = 0;
    for (const char c : serial) {
        const uint8_t value = static_cast<uint8_t>(c);
        if (value < 0x20 || value >= 0x80) ++unreadable;
    }
    if (unreadable >= 2) serial.clear();
    return serial;
}

std::string volumeSerialFromUuid(const std::string& uuid) {
    const auto isHex = [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    };
    const auto hexRun = [&](size_t from, size_t count) {
        if (from + count > uuid.size()) return false;
        for (size_t i = from; i < from + count; ++i)
            if (!isHex(uuid[i])) return false;
        return true;
    };
    std::string digits;
    if (uuid.size() == 9 && uuid[4] == '-' && hexRun(0, 4) && hexRun(5, 4)) {
        digits = uuid.substr(0, 4) + uuid.substr(5);  // FAT, exFAT
    } else if ((uuid.size() == 8 || uuid.size() == 16) && hexRun(0, uuid.size())) {
        digits = uuid.substr(uuid.size() - 8);  // a 64-bit serial (NTFS) shows its lower half
    } else {
        return uuid;
    }
    for (char& c : digits)
        if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
    return digits.substr(0, 4) + ":" + digits.substr(4);
}

}  // namespace Devices
