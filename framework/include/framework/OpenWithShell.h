#pragma once
// Opens a file, folder or address with the desktop's handler (Platform::shell()).
// `folder` (may be empty) becomes the opener's working folder. True when the
// opener was started; false when it could not be (missing target or folder, no
// opener installed). Any thread may call it.
#include <string>

namespace Utils {

bool openWithShell(const std::string& target, const std::string& folder);
bool openWithShell(const std::u16string& target, const std::u16string& folder);

}  // namespace Utils
