#pragma once
// Collects the parts of a long file name as a directory's entries go by. Parts
// are stored last part first, so each part read is put in front of the name
// collected so far. A name has at most 20 parts: a longer run, or a run with
// a part whose text is odd, is no name, and its remaining parts are passed
// over. One per directory being built; one thread at a time.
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
    void prepend(const uint8_t* entry);
    // Forgets the name collected; parts of its run that follow are passed over.
    void drop();

    std::u16string m_name;
    uint32_t m_parts = 0;
    uint32_t m_expected = 0;
    uint8_t m_checksum = 0;
    bool m_dropped = false;
};

}  // namespace FileSystems
