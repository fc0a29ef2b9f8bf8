/*
 * Breaks a label into lines that fit a pixel width, measuring text only through a callback that
 * returns cumulative widths. One pass over the characters adds up widths, remembers the last good
 * place to break and goes back to it when the line overflows. The variant with a line limit runs
 * the same pass, drops the surplus lines and shortens the last one kept until an ellipsis fits.
 */
#include "widgets/TextWrap.h"

#include <algorithm>

namespace WXUtils {

namespace {

bool isLeadingBlank(wxUniChar c) {
    const wxUniChar::value_type v = c.GetValue();
    return v < 127 && (v == ' ' || v == '\t' || v == '\n' || v == '\v' || v == '\f' || v == '\r');
}

wxString withoutLeadingBlanks(const wxString& text) {
    size_t start = 0;
    while (start < text.length() && isLeadingBlank(text[start])) ++start;
    return text.Mid(start);
}

// A line may start with it; the other break characters end the line they are on.
bool breaksBefore(wxUniChar c) { return isLeadingBlank(c) || c == '('; }

bool isDigit(wxUniChar c) { return c.GetValue() >= '0' && c.GetValue() <= '9'; }

bool isLetter(wxUniChar c) {
    const wxUniChar::value_type v = c.GetValue();
    return (v >= 'a' && v <= 'z') || (v >= 'A' && v <= 'Z');
}

// The break character at `i` is part of a figure (102.4, 0:00:06, 1,024) or
// of a unit (MB/s, km/h) and is no place for a cut.
bool joins(const wxString& label, size_t i) {
    if (i == 0 || i + 1 >= label.length()) return false;
    const wxUniChar c = label[i];
    if (isLeadingBlank(c) || c == '(' || c == ')') return false;
    if (isDigit(label[i - 1]) && isDigit(label[i + 1])) return true;
    if (c != '/' || !isLetter(label[i - 1])) return false;
    size_t letters = 0;
    while (i + 1 + letters < label.length() && isLetter(label[i + 1 + letters])) ++letters;
    // One or two letters after the slash count as a unit, so MB/s stays whole, while read/write
    // may be cut after its slash.
    return letters >= 1 && letters <= 2;
}

}  // namespace

bool isBreakCharacter(wxUniChar c) {
    switch (c.GetValue()) {
    case '\t': case '\n': case '\r': case ' ': case '(': case ')': case ',':
    case '-': case '.': case '/': case ':': case ';': case '\\':
        return true;
    default:
        return false;
    }
}

std::vector<wxString> wrapText(const wxString& label, int maxWidth, bool wrapping, const PartialExtents& extents) {
    // The 20 pixel floor also covers zero and negative widths.
    const int m = std::max(maxWidth, 20);
    std::vector<wxString> lines;
    if (!wrapping) {
        lines.push_back(withoutLeadingBlanks(label));
        return lines;
    }
    const size_t length = label.length();
    if (length == 0) return lines;
    const std::vector<int> cumulative = extents(label);
    std::vector<int> widths(length, 0);
    // Turns running totals into single widths: 7, 12, 20 becomes 7, 5, 8. Characters the callback
    // gave no total for keep width 0.
    for (size_t i = 0; i < length && i < cumulative.size(); ++i) widths[i] = cumulative[i] - (i > 0 ? cumulative[i - 1] : 0);

    const auto emit = [&](size_t from, size_t to) { lines.push_back(withoutLeadingBlanks(label.Mid(from, to - from))); };
    size_t s = 0;
    size_t i = 0;
    // Index just after the last usable break in the current line; 0 means there is none yet.
    size_t b = 0;
    int w = 0;
    while (i < length) {
        const wxUniChar c = label[i];
        if (c == '\n') {
            emit(s, i);
            i = s = i + 1;
            w = 0;
            b = 0;
            continue;
        }
        w += widths[i];
        // Requiring i != s keeps at least one character on each line, so a character wider than
        // the limit cannot stall the loop.
        if (w > m && i != s) {
            // With 10 pixel characters and a limit of 50, "aaa bbb" overflows at index 5 while b
            // is 4, so the line is cut there and scanning resumes at 4. Without a break the word
            // is split at i.
            const size_t cut = breaksBefore(c) ? i : (b != 0 ? b : i);
            emit(s, cut);
            i = s = cut;
            w = 0;
            b = 0;
            continue;
        }
        // No line ends with an opening parenthesis.
        if (isBreakCharacter(c) && c != '(' && !joins(label, i)) b = i + 1;
        ++i;
    }
    // A label ending in a newline gets no extra empty line, but two newlines in a row do give one.
    if (i > s) emit(s, i);
    return lines;
}

std::vector<wxString> wrapToLines(const wxString& label, int maxWidth, size_t maxLines, const PartialExtents& extents) {
    std::vector<wxString> lines = wrapText(label, maxWidth, true, extents);
    maxLines = std::max<size_t>(maxLines, 1);
    if (lines.size() <= maxLines) return lines;
    lines.resize(maxLines);
    const wxString ellipsis = wxString::FromUTF8("\u2026");
    wxString last = lines.back();
    const auto fits = [&](const wxString& text) {
        const std::vector<int> widths = extents(text);
        // Has to use the same 20 pixel floor as wrapText, or a line accepted there could be
        // shortened here.
        return widths.empty() || widths.back() <= std::max(maxWidth, 20);
    };
    for (;;) {
        while (!last.empty() && isLeadingBlank(last.Last())) last.RemoveLast();
        // When even one character does not fit beside it, the ellipsis stands alone.
        if (last.empty() || fits(last + ellipsis)) break;
        last.RemoveLast();
    }
    lines.back() = last + ellipsis;
    return lines;
}

}  // namespace WXUtils
