/*
 * Moves a whole stream to or from one string with a single read or write, both limited to what a
 * 32-bit byte count can express.
 */
#include "StreamText.h"

#include <cstdint>
#include <limits>

#include "framework/RandomAccessStream.h"

namespace Utils {

bool readWholeStream(RandomAccessStream& stream, std::string& text) {
    const int64_t size = stream.getSize();
    if (size < 0 || size > std::numeric_limits<uint32_t>::max() || !stream.rewind()) return false;
    std::string content(static_cast<size_t>(size), '\0');
    if (size && stream.read(content.data(), static_cast<uint32_t>(size)) != static_cast<uint32_t>(size)) return false;
    // The caller's string is assigned only here, so a failed or short read leaves it as it was.
    text = std::move(content);
    return true;
}

bool replaceStreamContent(RandomAccessStream& stream, const std::string& text) {
    if (text.size() > std::numeric_limits<uint32_t>::max()) return false;
    if (!stream.setSize(text.size()) || !stream.rewind()) return false;
    const auto size = static_cast<uint32_t>(text.size());
    return stream.write(text.data(), size) == size;
}

}  // namespace Utils
