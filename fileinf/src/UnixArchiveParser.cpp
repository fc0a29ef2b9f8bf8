#include "fileinf/UnixArchiveParser.h"

#include <cstring>
#include <string>

#include "framework/TextUtils.h"

namespace FileInf {

using Utils::DataView;

namespace {

constexpr uint32_t memberHeaderSize = 60;

// A header field as a whole number: an optional sign, then digits of the
// base filling the trimmed text; an empty field is 0. False for anything else,
// including values outside the signed 32-bit range.
bool readField(const uint8_t* field, uint32_t width, int base, int64_t& value) {
    const std::string text = Utils::trim(std::string(reinterpret_cast<const char*>(field), width));
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i == text.size() && i > 0) return false;
    value = 0;
    for (; i < text.size(); ++i) {
        const int digit = text[i] - '0';
        if (digit < 0 || digit >= base) return false;
        value = value * base + digit;
        if (value > 0x7FFFFFFF) return false;
    }
    if (negative) value = -value;
    return true;
}

}  // namespace

UnixArchiveParser::UnixArchiveParser(DataView* view) : Parser(view, 0, ~uint64_t(0)) {}

UnixArchiveParser::~UnixArchiveParser() = default;

void UnixArchiveParser::reset() {}

int UnixArchiveParser::doParse() {
    if (std::memcmp(DataView::fetchExact(*this, 8, 0), "!<arch>\n", 8) != 0) return prNotThisFormat;
    m_fileType = ftAR;
    uint64_t offset = 8;
    for (;;) {
        const uint8_t* header = DataView::fetchExact(*this, memberHeaderSize, offset);
        if (header[58] != '`' || header[59] != '\n') break;
        if (Utils::trim(std::string(reinterpret_cast<const char*>(header), 16)) == "debian-binary")
            m_fileType = ftDEB;
        // Modification time, owner, group, mode (octal), size.
        static const struct {
            uint32_t offset, width;
            int base;
        } fields[] = {{16, 12, 10}, {28, 6, 10}, {34, 6, 10}, {40, 8, 8}, {48, 10, 10}};
        int64_t value = 0;
        bool usable = true;
        for (const auto& field : fields)
            if (!readField(header + field.offset, field.width, field.base, value)) {
                usable = false;
                break;
            }
        // The last value read is the size; a negative one would not move on.
        if (!usable || value < 0) break;
        offset += memberHeaderSize + uint64_t(value) + (value & 1);
    }
    m_endOffset = offset;
    return offset > 8 ? prEndFound : prNotThisFormat;
}

}  // namespace FileInf
