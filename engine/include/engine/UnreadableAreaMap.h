#pragma once
// The areas of a medium found unreadable during a pass: disjoint block ranges
// [first, end), each with the code its reads failed with. Blocks inside are not
// asked again. One thread.
#include <algorithm>
#include <cstdint>
#include <iterator>
#include <map>

#include "framework/ResultCode.h"

namespace DeviceUtils {

class UnreadableAreaMap {
public:
    // Adds [first, end); a part already held keeps its code.
    void add(uint64_t first, uint64_t end, ResultCode code) {
        while (first < end) {
            uint64_t heldEnd = 0;
            if (find(first, heldEnd)) {
                first = heldEnd;
                continue;
            }
            const uint64_t pieceEnd = std::min(end, nextStart(first, end));
            m_areas[first] = {pieceEnd, code};
            first = pieceEnd;
        }
    }
    // Takes [first, end) out of the areas (blocks read after all); the parts
    // of an area outside it keep its code.
    void remove(uint64_t first, uint64_t end) {
        auto it = m_areas.upper_bound(first);
        if (it != m_areas.begin() && std::prev(it)->second.end > first) --it;
        while (it != m_areas.end() && it->first < end) {
            const uint64_t areaFirst = it->first;
            const Area area = it->second;
            it = m_areas.erase(it);
            if (areaFirst < first) m_areas[areaFirst] = {first, area.code};
            if (end < area.end) m_areas[end] = {area.end, area.code};
        }
    }
    // Whether `block` lies in an area; `end` is then where that area ends.
    bool find(uint64_t block, uint64_t& end) const {
        auto it = m_areas.upper_bound(block);
        if (it == m_areas.begin()) return false;
        --it;
        if (block >= it->second.end) return false;
        end = it->second.end;
        return true;
    }
    // The first block of the first area starting after `block`, else `fallback`.
    uint64_t nextStart(uint64_t block, uint64_t fallback) const {
        const auto it = m_areas.upper_bound(block);
        return it == m_areas.end() ? fallback : std::min(fallback, it->first);
    }
    // Whether any area meets [first, end).
    bool meets(uint64_t first, uint64_t end) const {
        uint64_t areaEnd = 0;
        return find(first, areaEnd) || nextStart(first, end) < end;
    }
    // The code of the area holding `block`; resIOError outside every area.
    ResultCode codeAt(uint64_t block) const {
        auto it = m_areas.upper_bound(block);
        if (it == m_areas.begin()) return resIOError;
        --it;
        return block < it->second.end ? it->second.code : resIOError;
    }

private:
    struct Area {
        uint64_t end;
        ResultCode code;
    };
    std::map<uint64_t, Area> m_areas;
};

}  // namespace DeviceUtils
