#pragma once
// Where a help or notice link from the texts points: an address with a scheme
// ("https:", "mailto:", "file:") is used as it is; an absolute path too; any
// other text is a path relative to the program's resource folder.
#include <string>

namespace KXUI {

std::string resolveLink(const std::string& link, const std::string& resourceFolder);

}  // namespace KXUI
