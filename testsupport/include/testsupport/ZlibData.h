#pragma once
// A zlib-format stream (2-byte header, deflate data, Adler-32) of some bytes,
// for fixtures of formats that embed one.
#include <string>
#include <zlib.h>

namespace TestSupport {

inline std::string zlibDeflate(const std::string& data, int level = 9) {
    uLongf size = compressBound(uLong(data.size()));
    std::string out(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
                  uLong(data.size()), level) != Z_OK)
        return {};
    out.resize(size);
    return out;
}

}  // namespace TestSupport
