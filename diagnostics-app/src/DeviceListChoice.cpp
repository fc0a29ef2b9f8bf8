/*
 * Keeps the user's choice by identifier rather than by row, so it follows the device when a new
 * list puts it elsewhere. Once a list lacks the device the choice is forgotten, and a later return
 * does not select it again.
 */
#include "diagnosticsapp/DeviceListChoice.h"

#include <algorithm>

int DeviceListChoice::relist(std::vector<std::string> identifiers) {
    m_rows = std::move(identifiers);
    const int row = chosenRow();
    if (row < 0) m_chosen.clear();
    return row;
}

void DeviceListChoice::choose(int row) {
    if (row < 0 || row >= static_cast<int>(m_rows.size())) {
        m_chosen.clear();
        return;
    }
    m_chosen = m_rows[static_cast<size_t>(row)];
}

int DeviceListChoice::chosenRow() const {
    if (m_chosen.empty()) return -1;
    const auto found = std::find(m_rows.begin(), m_rows.end(), m_chosen);
    return found == m_rows.end() ? -1 : static_cast<int>(found - m_rows.begin());
}
