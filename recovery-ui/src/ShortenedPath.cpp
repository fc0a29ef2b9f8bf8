#include "recovery-ui/ShortenedPath.h"

namespace KXUI {

namespace {
constexpr size_t kKeptStart = 3;
constexpr size_t kShortest = 15;
}  // namespace

wxString shortenToWidth(const wxString& text, int available, const TextMeasure& measure) {
    if (text.length() <= kShortest || measure(text) <= available) return text;
    // Drop one more character after the kept start until the text fits or is
    // as short as allowed.
    wxString candidate;
    for (size_t from = kKeptStart;; ++from) {
        candidate = text.Left(kKeptStart) + "..." + text.Mid(from);
        if (candidate.length() <= kShortest || measure(candidate) <= available) return candidate;
    }
}

}  // namespace KXUI
