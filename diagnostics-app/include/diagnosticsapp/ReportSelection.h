#pragma once
// The state of a row of the report dialog's selection list, kept in the row's
// only cell: at first the row's index ("0", "1", ...), after a change the
// index followed by ":on" or ":off". A row is on unless its text ends with
// ":off". And where a click in a row hits its check box. No window.
#include <string>
#include <vector>

namespace ReportSelection {

// False only when `text` ends with ":off".
bool isSelectionOn(const std::string& text);

// The leading decimal number of `text` (leading blanks and a sign allowed; 0
// when there is none) followed by ":on" or ":off".
std::string setSelectionState(bool on, const std::string& text);

// The states of a list's texts, in order.
std::vector<bool> getStates(const std::vector<std::string>& texts);

// Whether any of `rowCount` rows is on; rows past the end of `states` are on.
bool anySelected(const std::vector<bool>& states, size_t rowCount);

// A click at `x` in a row hits the check box drawn at `horizontalSpace` with
// `checkWidth` pixels: horizontalSpace <= x < horizontalSpace + checkWidth.
bool isCheckBoxHit(int x, int horizontalSpace, int checkWidth);

}  // namespace ReportSelection
