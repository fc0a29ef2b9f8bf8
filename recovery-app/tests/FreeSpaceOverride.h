/*
 * Replaces the source of free-space answers by installing itself in its constructor, and puts the
 * previous source back in its destructor. Nested overrides must therefore end in the reverse order
 * of their creation.
 */
#pragma once
// Answers Files::getFreeBytes while it lives: the longest listed folder that
// begins the asked path gives the amount, anything else `fallback`. Amounts may
// change while threads ask.
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "framework/FileSystem.h"

class FreeSpaceOverride : public Files::FreeSpaceSource {
public:
    // Without an argument, a path below no listed folder has 64 GiB free.
    explicit FreeSpaceOverride(uint64_t fallback = uint64_t(64) << 30) : m_fallback(fallback) {
        m_previous = Files::setFreeSpaceSource(this);
    }
    ~FreeSpaceOverride() override { Files::setFreeSpaceSource(m_previous); }
    FreeSpaceOverride(const FreeSpaceOverride&) = delete;
    FreeSpaceOverride& operator=(const FreeSpaceOverride&) = delete;

    void set(const std::string& folder, uint64_t bytes) {
        std::lock_guard lock(m_mutex);
        m_free[folder] = bytes;
    }
    void setFallback(uint64_t bytes) {
        std::lock_guard lock(m_mutex);
        m_fallback = bytes;
    }

    bool getFreeBytes(const std::string& path, uint64_t& bytes) override {
        std::lock_guard lock(m_mutex);
        bytes = m_fallback;
        size_t longest = 0;
        // With /a and /a/b listed, /a/b/c gets the amount of /a/b. An empty folder name has length
        // 0 and begins every path, so it takes the place of the fallback.
        for (const auto& [folder, free] : m_free)
            if (path.compare(0, folder.size(), folder) == 0 && folder.size() >= longest) {
                longest = folder.size();
                bytes = free;
            }
        return true;
    }

private:
    std::mutex m_mutex;
    std::map<std::string, uint64_t> m_free;
    uint64_t m_fallback;
    Files::FreeSpaceSource* m_previous = nullptr;
};
