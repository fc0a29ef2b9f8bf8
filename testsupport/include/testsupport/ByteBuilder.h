#pragma once
// A little builder for binary fixtures: bytes at fixed offsets, zero
// elsewhere; the buffer grows to take what is written past its end.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace TestSupport {

struct Bytes {
    std::vector<uint8_t> data;
    explicit Bytes(size_t size = 0) : data(size, 0) {}
    Bytes& text(size_t at, const std::string& s) {
        fit(at + s.size());
        std::copy(s.begin(), s.end(), data.begin() + at);
        return *this;
    }
    Bytes& raw(size_t at, const std::vector<uint8_t>& bytes) {
        fit(at + bytes.size());
        std::copy(bytes.begin(), bytes.end(), data.begin() + at);
        return *this;
    }
    Bytes& u8(size_t at, uint8_t v) {
        fit(at + 1);
        data[at] = v;
        return *this;
    }
    Bytes& le16(size_t at, uint32_t v) { return u8(at, uint8_t(v)).u8(at + 1, uint8_t(v >> 8)); }
    Bytes& le32(size_t at, uint32_t v) { return le16(at, v & 0xFFFF).le16(at + 2, v >> 16); }
    Bytes& be16(size_t at, uint32_t v) { return u8(at, uint8_t(v >> 8)).u8(at + 1, uint8_t(v)); }
    Bytes& be32(size_t at, uint32_t v) { return be16(at, v >> 16).be16(at + 2, v & 0xFFFF); }
    size_t size() const { return data.size(); }

private:
    void fit(size_t size) {
        if (data.size() < size) data.resize(size, 0);
    }
};

}  // namespace TestSupport
