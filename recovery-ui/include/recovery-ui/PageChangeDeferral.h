#pragma once
// Holds back a page change asked for while a page's own code runs (one of its
// event handlers or its timer hook): carrying it out there would delete the
// page under the running handler. The change waits until the outermost page
// call has returned; only the last request counts. UI thread only.
#include <cstdint>
#include <optional>

namespace KXUI {

class PageChangeDeferral {
public:
    // Marks the start and end of a call into the current page.
    void enter() { ++m_depth; }
    // The change to carry out now that the outermost call has ended, if any.
    std::optional<int32_t> leave();
    // True when the change may run at once; otherwise it is kept for leave().
    bool request(int32_t kind);
    bool insidePage() const { return m_depth > 0; }
    bool hasPending() const { return m_pending.has_value(); }
    // The kept change, removed (for a caller that runs it later).
    std::optional<int32_t> takePending();

private:
    int32_t m_depth = 0;
    std::optional<int32_t> m_pending;
};

}  // namespace KXUI
