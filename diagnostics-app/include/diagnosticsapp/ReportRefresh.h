#pragma once
// When the report view is rebuilt: only after something changed, and at most
// once per second of the clock (a change in the same second as the last
// rebuild waits for a later second). Times are microseconds since 1970. No window.
#include <cstdint>

class ReportRefresh {
public:
    // Something the view shows changed.
    void request() { m_pending = true; }
    bool isPending() const { return m_pending; }
    // Pending, and `now` lies in another whole second than the last rebuild.
    bool isDue(int64_t now) const { return m_pending && now / 1000000 != m_lastRebuild / 1000000; }
    // The view was rebuilt at `now`.
    void rebuilt(int64_t now) {
        m_lastRebuild = now;
        m_pending = false;
    }

private:
    bool m_pending = true;  // a fresh view is empty
    int64_t m_lastRebuild = 0;
};
