#pragma once
// Writes (label, value) text pairs into rows of label controls: pair i goes to
// row i while both last; the remaining rows are emptied and pairs beyond the
// last row are dropped. Works on any control with SetLabel(wxString).
#include <string>
#include <utility>
#include <vector>

#include <wx/string.h>

#include "framework/Utf.h"

namespace KXUI {

template <typename Label>
void fillMetaInfoLabels(const std::vector<std::pair<Label*, Label*>>& rows,
                        const std::vector<std::pair<std::u16string, std::u16string>>& pairs) {
    for (size_t row = 0; row < rows.size(); ++row) {
        const bool filled = row < pairs.size();
        rows[row].first->SetLabel(filled ? wxString::FromUTF8(Utils::toUTF8(pairs[row].first)) : wxString());
        rows[row].second->SetLabel(filled ? wxString::FromUTF8(Utils::toUTF8(pairs[row].second)) : wxString());
    }
}

}  // namespace KXUI
