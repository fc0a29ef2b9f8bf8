#pragma once
// Collects the parts of a long file name as a directory's entries go by. Parts
// are stored last part first, so each part read is put in front of the name
// collected so far. One per directory being built; one thread at a time.
#include <cstdint>
#include <string>

namespace FileSystems {

class LongNameAccumulator {
public:
    // One long-name entry (32 bytes, attributes 0x0F).
    void add(const uint8_t* entry);
    void clear();

    bool empty() const { return m_name.empty(); }
    // The collected characters as UTF-8; a lone surrogate becomes U+FFFD.
    std::string getName() const;

private:
    void start(const uint8_t* entry);

    std::u16string m_name;
    uint32_t m_expected = 0;
    uint8_t m_checksum = 0;
};

}  // namespace FileSystems
