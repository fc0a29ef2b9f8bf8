#pragma once
// The fixed ring of composed translation texts. A stored text stays valid until
// 512 further texts have been stored; callers copy it at once. Texts are stored
// only when complete, so a text being built is never in a slot that a nested
// lookup could take. One thread at a time.
#include <array>
#include <cstdint>
#include <string>

namespace Translation {

class ResultRing {
public:
    static constexpr uint32_t kSize = 512;

    // Increments the counter, then fills slot (counter modulo 512).
    const std::string& store(std::string text) {
        std::string& slot = m_slots[++m_counter % kSize];
        slot = std::move(text);
        return slot;
    }
    // Empties every slot; counter 0.
    void clear() {
        for (std::string& slot : m_slots) std::string().swap(slot);
        m_counter = 0;
    }
    uint32_t getCounter() const { return m_counter; }

private:
    std::array<std::string, kSize> m_slots;
    uint32_t m_counter = 0;
};

}  // namespace Translation
