#include "recovery-ui/ShortenedPath.h"

namespace KXUI {

namespace {
constexpr size_t kKeptStart = 3;
constexpr size_t kShortest = 15;
}  // namespace

wxString shortenToWidth(const wxString& text, int available, const TextMeasure& measure, size_t keptStart) {
    if (text.length() <= kShortest || measure(text) <= available) return text;
    // Drop one more character after the kept start until the text fits, is
    // as short as allowed or has no end left.
    wxString candidate;
    for (size_t from = keptStart;; ++from) {
        candidate = text.Left(keptStart) + "..." + text.Mid(from);
        if (candidate.length() <= kShortest || from >= text.length() || measure(candidate) <= available)
            return candidate;
    }
}

size_t keptStartOfPathLine(const wxString& text) {
    const size_t separator = text.find_first_of("/\\");
    if (separator == wxString::npos) return kKeptStart;
    // A drive ("C:") belongs to the path.
    const size_t start = separator >= 2 && text[separator - 1] == ':' ? separator - 2 : separator;
    return start + kKeptStart;
}

}  // namespace KXUI
