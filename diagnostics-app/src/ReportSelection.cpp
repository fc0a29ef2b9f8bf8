/*
 * Keeps a row's tick inside its text, as a number followed by ":on" or ":off", and turns such
 * texts back into one flag per row.
 */
#include "diagnosticsapp/ReportSelection.h"

#include <cctype>
#include <climits>

namespace ReportSelection {

namespace {

const char kOff[] = ":off";

// The leading decimal number, saturated to the int range.
int leadingNumber(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    long long value = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        value = value * 10 + (text[i] - '0');
        // Clamping after each digit keeps the next multiplication by ten inside long long, however
        // many digits follow.
        if (value > INT_MAX) value = INT_MAX;
    }
    return static_cast<int>(negative ? -value : value);
}

}  // namespace

bool isSelectionOn(const std::string& text) {
    const size_t n = sizeof(kOff) - 1;
    // Nothing but a trailing ":off" switches a row off, so "7", "7:on" and an empty text count as
    // on.
    return !(text.size() >= n && text.compare(text.size() - n, n, kOff) == 0);
}

std::string setSelectionState(bool on, const std::string& text) {
    return std::to_string(leadingNumber(text)) + (on ? ":on" : ":off");
}

std::vector<bool> getStates(const std::vector<std::string>& texts) {
    std::vector<bool> states;
    states.reserve(texts.size());
    for (const std::string& text : texts) states.push_back(isSelectionOn(text));
    return states;
}

bool anySelected(const std::vector<bool>& states, size_t rowCount) {
    // Rows without a stored state count as selected: 3 rows with 2 states give true even if both
    // are false.
    if (rowCount > states.size()) return true;
    for (size_t row = 0; row < rowCount; ++row)
        if (states[row]) return true;
    return false;
}

bool isCheckBoxHit(int x, int horizontalSpace, int checkWidth) {
    return horizontalSpace <= x && x < horizontalSpace + checkWidth;
}

}  // namespace ReportSelection
