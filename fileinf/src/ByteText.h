#pragma once
// Texts stored in fixed-length fields.
#include <cstdint>
#include <cstring>
#include <string>

namespace FileInf {

// The bytes up to the first zero byte (all of them when there is none).
inline std::string textUpToZero(const uint8_t* bytes, size_t length) {
    const void* zero = std::memchr(bytes, 0, length);
    return std::string(reinterpret_cast<const char*>(bytes),
                       zero ? size_t(static_cast<const uint8_t*>(zero) - bytes) : length);
}

}  // namespace FileInf
