#pragma once
// The customer name of the Welcome page becomes the name of a folder under
// the save directory, so it must be one: trailing blanks are trimmed, and
// names that are empty, blank, "." or "..", that hold "/" or NUL, or that are
// longer than 255 bytes in UTF-8 are refused.
#include <string>

namespace KXUI {

// The text without its trailing white space (space, tab, line feed, vertical
// tab, form feed, carriage return); leading blanks stay.
std::u16string trimTrailingBlanks(const std::u16string& text);
// True with `name` set to the trimmed text when it can name a folder.
bool makeCustomerName(const std::u16string& text, std::u16string& name);

}  // namespace KXUI
