/*
 * Checks a packed archive member by decoding it in memory and comparing length and CRC-32 with the
 * expected values. arjMemberHolds hashes stored data directly; otherwise it connects a BitReader,
 * which supplies bits, to an Output, which keeps a 64 KiB window and hashes it as it fills.
 * decodeBlocks reads fresh Huffman tables at the start of each block, while decodeFast uses fixed
 * bit fields. Both stop at the expected size, and the reader's error state must be tested once
 * more afterwards, because the loops test it before a code and not after the last one.
 */
#include "ARJDecoder.h"

#include <array>
#include <vector>

#include <zlib.h>

#include "ChunkReader.h"
#include "fileinf/RangeRead.h"

namespace FileInf {

// Named, not anonymous: unity builds join this file with others.
namespace ARJDecoding {

// The stream of methods 1 to 4, read most significant bit first. Bytes past
// the compressed size read as zeros (the decoder looks up to 16 bits ahead);
// over() tells whether the codes themselves went past it.
class BitReader {
public:
    BitReader(Utils::DataView& view, uint64_t offset, uint64_t length)
        : m_reader(view, offset + length), m_at(offset), m_end(offset + length), m_start(offset) {}

    // The next `count` (0 to 16) bits, not consumed.
    uint32_t peek(uint32_t count) {
        fill();
        return count ? uint32_t(m_bits >> (m_count - count)) & ((1u << count) - 1) : 0;
    }
    // Callers skip at most 17 bits at once, well within the 41 or more that fill() leaves
    // buffered.
    void skip(uint32_t count) {
        fill();
        m_count -= count;
        m_consumed += count;
    }
    uint32_t get(uint32_t count) {
        const uint32_t value = peek(count);
        skip(count);
        return value;
    }
    // Stays set once a byte inside the compressed range fails to read, even if that byte was only
    // buffered ahead; zeros stand in for it so decoding can go on until the next test.
    bool unreadable() const { return m_unreadable; }
    // Whether the bits consumed run past the compressed size.
    bool over() const { return (m_consumed + 7) / 8 > m_end - m_start; }

private:
    // Tops the buffer up to between 41 and 48 bits, so a 16-bit peek always has enough and the
    // 64-bit store does not overflow. Past m_end it supplies zeros without touching the view.
    void fill() {
        while (m_count <= 40) {
            int byte = 0;
            if (m_at < m_end) {
                byte = m_reader.byteAt(m_at);
                if (byte < 0) {
                    m_unreadable = true;
                    byte = 0;
                }
            }
            ++m_at;
            m_bits = (m_bits << 8) | uint64_t(byte);
            m_count += 8;
        }
    }

    Utils::ChunkReader m_reader;
    uint64_t m_at, m_end, m_start;
    // The low m_count bits are the unread ones; consumed bits above them are masked off by peek()
    // and shifted out in time.
    uint64_t m_bits = 0;
    uint32_t m_count = 0;
    uint64_t m_consumed = 0;
    bool m_unreadable = false;
};

// A canonical Huffman code read most significant bit first: codes of one
// length follow the symbol order, shorter lengths first. A code of one symbol
// of length 0 takes no bits.
class HuffmanCode {
public:
    // False when the lengths do not fill the code space exactly.
    bool build(const uint8_t* lengths, uint32_t symbols) {
        m_counts.fill(0);
        m_single = -1;
        uint32_t used = 0;
        for (uint32_t s = 0; s < symbols; ++s)
            if (lengths[s]) {
                // Must come before the count: m_counts has no slot beyond maxLength.
                if (lengths[s] > maxLength) return false;
                ++m_counts[lengths[s]];
                ++used;
            }
        uint32_t space = 0;
        // Each code of a given length takes 2^(16 - length) of 65536 slots. Lengths 1, 2, 2 take
        // 32768 + 16384 + 16384, exactly full; any other total is refused, so every 16-bit window
        // matches some code.
        for (uint32_t length = 1; length <= maxLength; ++length) space += m_counts[length] << (maxLength - length);
        if (used == 0 || space != (1u << maxLength)) return false;
        m_symbols.clear();
        for (uint32_t length = 1; length <= maxLength; ++length)
            for (uint32_t s = 0; s < symbols; ++s)
                if (lengths[s] == length) m_symbols.push_back(uint16_t(s));
        // A first-level table of 8 bits for the common short codes.
        m_fast.fill(0);
        // Every byte that starts with a short code maps to symbol * 32 + length. With lengths 1,
        // 2, 2 the second code is binary 10 and fills entries 128 to 191. An entry of 0 means the
        // code is longer than 8 bits, since a real entry has a length of at least 1.
        uint32_t code = 0, index = 0;
        for (uint32_t length = 1; length <= fastBits; ++length) {
            for (uint32_t i = 0; i < m_counts[length]; ++i, ++code, ++index) {
                const uint32_t first = code << (fastBits - length), span = 1u << (fastBits - length);
                for (uint32_t k = 0; k < span; ++k) m_fast[first + k] = uint16_t((m_symbols[index] << 5) | length);
            }
            code <<= 1;
        }
        return true;
    }
    void single(uint16_t symbol) { m_single = symbol; }

    // Returns the symbol and consumes just its own bits; a lone symbol consumes none. Codes longer
    // than 8 bits miss the table and are found by the length-by-length search.
    uint32_t decode(BitReader& bits) const {
        if (m_single >= 0) return uint32_t(m_single);
        const uint32_t window = bits.peek(maxLength);
        if (const uint16_t fast = m_fast[window >> (maxLength - fastBits)]) {
            bits.skip(fast & 31);
            return fast >> 5;
        }
        uint32_t first = 0, index = 0;
        for (uint32_t length = 1; length <= maxLength; ++length) {
            const uint32_t code = window >> (maxLength - length);
            // `first` is the first code of this length and `index` its place in m_symbols. Shorter
            // codes have been ruled out, so `code` is not below `first` and one comparison is
            // enough.
            if (code - first < m_counts[length]) {
                bits.skip(length);
                return m_symbols[index + code - first];
            }
            index += m_counts[length];
            first = (first + m_counts[length]) << 1;
        }
        return ~0u;  // not reached for a complete code
    }

private:
    static constexpr uint32_t maxLength = 16;
    static constexpr uint32_t fastBits = 8;
    std::array<uint32_t, maxLength + 1> m_counts{};
    std::vector<uint16_t> m_symbols;
    std::array<uint16_t, 1u << fastBits> m_fast{};
    int32_t m_single = -1;
};

constexpr uint32_t threshold = 3;
constexpr uint32_t literals = 256;
constexpr uint32_t charCodes = literals + 256 + 2 - threshold;  // literals and lengths 3 to 256
constexpr uint32_t positionCodes = 17;
constexpr uint32_t lengthCodes = 19;  // the code of the code lengths
constexpr uint32_t charCountBits = 9, positionCountBits = 5, lengthCountBits = 5;

// The decoded bytes: a window for the back references and the running CRC.
class Output {
public:
    explicit Output(uint64_t limit) : m_limit(limit), m_window(windowSize) {}
    bool literal(uint8_t byte) {
        if (m_count >= m_limit) return false;
        put(byte);
        return true;
    }
    // Copies `length` bytes from `distance` + 1 back.
    bool match(uint32_t distance, uint32_t length) {
        // Refuses a reference to before the first byte and a copy that would exceed the expected
        // size, before anything is written.
        if (distance >= m_count || m_count + length > m_limit) return false;
        // Byte by byte, because source and target may overlap: distance 0 with length 5 repeats
        // the last byte five times.
        for (uint32_t i = 0; i < length; ++i) put(m_window[(m_position - distance - 1) & (windowSize - 1)]);
        return true;
    }
    uint64_t count() const { return m_count; }
    uint32_t crc() {
        flush();
        return uint32_t(m_crc);
    }

private:
    static constexpr uint32_t windowSize = 1u << 16;
    void put(uint8_t byte) {
        m_window[m_position & (windowSize - 1)] = byte;
        ++m_position;
        ++m_count;
        // Hash the full window before the next byte overwrites its start. This also keeps the
        // unhashed bytes in one contiguous piece for flush().
        if ((m_position & (windowSize - 1)) == 0) flush();
    }
    void flush() {
        const uint32_t from = m_flushed & (windowSize - 1);
        const uint64_t length = m_position - m_flushed;
        if (length) m_crc = ::crc32(m_crc, m_window.data() + from, uInt(length));
        m_flushed = m_position;
    }

    uint64_t m_limit;
    std::vector<uint8_t> m_window;
    uint64_t m_position = 0, m_flushed = 0, m_count = 0;
    uLong m_crc = 0;
};

// The code lengths of a position or length-of-lengths code; `special` is the
// index after which a 2-bit count of zero lengths follows (none: -1).
bool readSmallCode(BitReader& bits, HuffmanCode& code, uint32_t symbols, uint32_t countBits, int special) {
    // The number of lengths that follow. Zero means the code has a single symbol, given directly
    // and costing no bits when decoded.
    const uint32_t n = bits.get(countBits);
    if (n == 0) {
        const uint32_t symbol = bits.get(countBits);
        if (symbol >= symbols) return false;
        code.single(uint16_t(symbol));
        return true;
    }
    if (n > symbols) return false;
    uint8_t lengths[lengthCodes] = {};
    uint32_t i = 0;
    while (i < n) {
        uint32_t length = bits.peek(3);
        if (length == 7) {
            // 7 and more: one bit more for every further one.
            uint32_t window = bits.peek(16);
            // Bit 12 is the first one after the 3-bit prefix. Binary 11110 gives 7 + 1 = 8, and
            // the skip below takes 8 - 3 = 5 bits, including the closing zero.
            for (uint32_t mask = 1u << 12; mask && (window & mask); mask >>= 1) ++length;
        }
        bits.skip(length < 7 ? 3 : length - 3);
        if (length > 16) return false;
        lengths[i++] = uint8_t(length);
        // The 2-bit count is read even when these were the last lengths announced, so the bit
        // position stays right.
        if (int(i) == special) {
            for (uint32_t zeros = bits.get(2); zeros; --zeros) {
                if (i >= symbols) return false;
                lengths[i++] = 0;
            }
        }
    }
    return code.build(lengths, symbols);
}

// The lengths are themselves Huffman-coded with lengthCode, which must therefore be read first.
// Values 0 to 2 are zero runs; the others are a length plus 2, so 3 means length 1 and 18 means
// length 16.
bool readCharCode(BitReader& bits, HuffmanCode& code, const HuffmanCode& lengthCode) {
    const uint32_t n = bits.get(charCountBits);
    if (n == 0) {
        const uint32_t symbol = bits.get(charCountBits);
        if (symbol >= charCodes) return false;
        code.single(uint16_t(symbol));
        return true;
    }
    if (n > charCodes) return false;
    uint8_t lengths[charCodes] = {};
    uint32_t i = 0;
    while (i < n) {
        const uint32_t c = lengthCode.decode(bits);
        if (c >= lengthCodes) return false;
        if (c <= 2) {
            // Runs of zero lengths: 1, 3 to 18, or 20 to 531.
            const uint32_t zeros = c == 0 ? 1 : c == 1 ? bits.get(4) + 3 : bits.get(charCountBits) + 20;
            if (i + zeros > charCodes) return false;
            // The array starts zeroed, so a run just moves the index; the check before it keeps
            // later writes inside the array.
            i += zeros;
        } else {
            lengths[i++] = uint8_t(c - 2);
        }
    }
    return code.build(lengths, charCodes);
}

bool decodeBlocks(BitReader& bits, Output& out, uint64_t original) {
    HuffmanCode chars, positions, lengths;
    uint32_t left = 0;
    while (out.count() < original) {
        if (bits.unreadable() || bits.over()) return false;
        // A block starts with a 16-bit count of the codes in it, followed by its three tables.
        // They stay in use until that count runs out.
        if (left == 0) {
            left = bits.get(16);
            if (left == 0) return false;
            lengths = HuffmanCode();
            chars = HuffmanCode();
            positions = HuffmanCode();
            if (!readSmallCode(bits, lengths, lengthCodes, lengthCountBits, 3) ||
                !readCharCode(bits, chars, lengths) ||
                !readSmallCode(bits, positions, positionCodes, positionCountBits, -1))
                return false;
        }
        --left;
        const uint32_t c = chars.decode(bits);
        if (c >= charCodes) return false;
        if (c < literals) {
            if (!out.literal(uint8_t(c))) return false;
            continue;
        }
        // Code 256 is length 3, code 300 is length 47.
        const uint32_t length = c - (literals - threshold);
        uint32_t distance = positions.decode(bits);
        if (distance >= positionCodes) return false;
        // The position code is the bit width of the distance: 0 stays 0, the previous byte, while
        // 5 gives 16 plus 4 more bits, so 16 to 31.
        if (distance) distance = (1u << (distance - 1)) + bits.get(distance - 1);
        if (!out.match(distance, length)) return false;
    }
    return true;
}

// Method 4: lengths and positions in unary-prefixed fields.
bool decodeFast(BitReader& bits, Output& out, uint64_t original) {
    // Counts one bits up to a zero or until `stop`, widening the value by a bit each time and
    // adding the size of the ranges passed. field(0, 7) reading 110 then 01 gives 1 + 2 + 1 = 4.
    const auto field = [&bits](uint32_t start, uint32_t stop) {
        uint32_t plus = 0, power = 1u << start, width = start;
        for (; width < stop; ++width) {
            if (!bits.get(1)) break;
            plus += power;
            power <<= 1;
        }
        return plus + (width ? bits.get(width) : 0);
    };
    while (out.count() < original) {
        if (bits.unreadable() || bits.over()) return false;
        const uint32_t length = field(0, 7);
        if (length == 0) {
            if (!out.literal(uint8_t(bits.get(8)))) return false;
            continue;
        }
        const uint32_t distance = field(9, 13);
        // Length 0 marked a literal, so 1 stands for the shortest match, 3 bytes, and the largest
        // value, 254, for 256.
        if (!out.match(distance, length - 1 + threshold)) return false;
    }
    return true;
}

}  // namespace ARJDecoding

bool arjMemberHolds(Utils::DataView& view, const ARJMember& member) {
    if (member.method == 0) {
        uint32_t crc = 0;
        return member.compressed == member.original && Utils::crc32OfRange(view, member.offset, member.compressed, crc) &&
               crc == member.crc;
    }
    if (!isDecodableARJMethod(member.method)) return false;
    ARJDecoding::BitReader bits(view, member.offset, member.compressed);
    ARJDecoding::Output out(member.original);
    const bool decoded = member.method == 4 ? ARJDecoding::decodeFast(bits, out, member.original)
                                            : ARJDecoding::decodeBlocks(bits, out, member.original);
    // Compressed bytes left unused do not fail the member. An original size of 0 decodes nothing
    // and then needs an expected CRC of 0.
    return decoded && !bits.unreadable() && !bits.over() && out.count() == member.original && out.crc() == member.crc;
}

}  // namespace FileInf
