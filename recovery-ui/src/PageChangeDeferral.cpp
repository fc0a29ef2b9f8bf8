/*
 * Holds back page changes while m_depth is above zero: a later request replaces an earlier one,
 * and takePending hands the kind out once.
 */
#include "recovery-ui/PageChangeDeferral.h"

namespace KXUI {

std::optional<int32_t> PageChangeDeferral::leave() {
    if (m_depth > 0) --m_depth;
    if (m_depth > 0) return std::nullopt;
    return takePending();
}

bool PageChangeDeferral::request(int32_t kind) {
    if (m_depth == 0) return true;
    m_pending = kind;
    return false;
}

std::optional<int32_t> PageChangeDeferral::takePending() {
    std::optional<int32_t> kind = m_pending;
    m_pending.reset();
    return kind;
}

}  // namespace KXUI
