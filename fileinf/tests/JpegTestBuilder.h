#pragma once
// Builds JPEG marker streams for the tests.
#include <cstdint>
#include <string>
#include <vector>

namespace JpegTest {

class Stream {
public:
    std::vector<uint8_t> bytes;

    Stream& raw(const std::vector<uint8_t>& data) {
        bytes.insert(bytes.end(), data.begin(), data.end());
        return *this;
    }
    Stream& raw(const std::string& data) {
        bytes.insert(bytes.end(), data.begin(), data.end());
        return *this;
    }
    Stream& marker(uint8_t code) { return raw(std::vector<uint8_t>{0xFF, code}); }
    Stream& soi() { return marker(0xD8); }
    Stream& eoi() { return marker(0xD9); }
    // A marker with a length field counting itself and the payload.
    Stream& segment(uint8_t code, const std::string& payload) {
        marker(code);
        const size_t length = payload.size() + 2;
        bytes.push_back(uint8_t(length >> 8));
        bytes.push_back(uint8_t(length));
        return raw(payload);
    }
    // A marker with a length field written as given.
    Stream& segmentWithLength(uint8_t code, uint16_t length, const std::string& payload = {}) {
        marker(code);
        bytes.push_back(uint8_t(length >> 8));
        bytes.push_back(uint8_t(length));
        return raw(payload);
    }
    Stream& sof(uint8_t code, uint8_t precision, uint16_t height, uint16_t width, uint8_t components) {
        std::string payload;
        payload += char(precision);
        payload += char(height >> 8);
        payload += char(height);
        payload += char(width >> 8);
        payload += char(width);
        payload += char(components);
        for (uint8_t c = 0; c < components; ++c) payload += std::string{char(c + 1), 0x11, 0};
        return segment(code, payload);
    }
    Stream& jfif() { return segment(0xE0, std::string("JFIF\0\1\1\0\0\1\0\1\0\0", 14)); }
    Stream& exif(const std::vector<uint8_t>& tiff = {}) {
        return segment(0xE1, std::string("Exif\0\0", 6) + std::string(tiff.begin(), tiff.end()));
    }
    Stream& mpf() { return segment(0xE2, std::string("MPF\0", 4) + std::string(8, '\0')); }
    // A scan header followed by entropy-coded bytes.
    Stream& scan(const std::vector<uint8_t>& data) {
        segment(0xDA, std::string("\x01\x01\x00\x00\x3F\x00", 6));
        return raw(data);
    }
    // The smallest complete picture: SOI, SOF0, SOS with a few bytes, EOI.
    static Stream minimal(uint16_t width = 16, uint16_t height = 8) {
        Stream s;
        s.soi().sof(0xC0, 8, height, width, 3).scan({0x12, 0x34, 0x56}).eoi();
        return s;
    }
};

}  // namespace JpegTest
