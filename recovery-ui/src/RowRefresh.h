#pragma once
// Marks a grid's rows as being rebuilt for the lifetime of the object (nests),
// so the page ignores the selection events the rebuild itself raises.

namespace KXUI {

class RowRefresh {
public:
    explicit RowRefresh(bool& flag) : m_flag(flag), m_previous(flag) { m_flag = true; }
    ~RowRefresh() { m_flag = m_previous; }
    RowRefresh(const RowRefresh&) = delete;
    RowRefresh& operator=(const RowRefresh&) = delete;

private:
    bool& m_flag;
    bool m_previous;
};

}  // namespace KXUI
