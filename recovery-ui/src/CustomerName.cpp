/*
 * Checks that a typed customer name can serve as a single file name, after cutting blanks from its
 * end; leading blanks stay.
 */
#include "recovery-ui/CustomerName.h"

#include "framework/Utf.h"

namespace KXUI {

namespace {
bool isBlank(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\v' || c == u'\f' || c == u'\r';
}
}  // namespace

std::u16string trimTrailingBlanks(const std::u16string& text) {
    size_t end = text.size();
    while (end > 0 && isBlank(text[end - 1])) --end;
    return text.substr(0, end);
}

bool makeCustomerName(const std::u16string& text, std::u16string& name) {
    const std::u16string trimmed = trimTrailingBlanks(text);
    if (trimmed.empty() || trimmed == u"." || trimmed == u"..") return false;
    if (trimmed.find(u'/') != std::u16string::npos || trimmed.find(u'\0') != std::u16string::npos) return false;
    // The limit counts UTF-8 bytes, not characters: 128 two-byte letters make 256 and are refused.
    // On refusal `name` is left unchanged.
    if (Utils::toUTF8(trimmed).size() > 255) return false;
    name = trimmed;
    return true;
}

}  // namespace KXUI
