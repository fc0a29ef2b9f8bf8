/*
 * Hands a target and a folder to the platform's shell; the UTF-16 overload converts both to UTF-8
 * first.
 */
#include "framework/OpenWithShell.h"

#include "framework/Utf.h"
#include "platform/Shell.h"

namespace Utils {

bool openWithShell(const std::string& target, const std::string& folder) {
    return Platform::shell().open(target, folder);
}

bool openWithShell(const std::u16string& target, const std::u16string& folder) {
    return openWithShell(toUTF8(target), toUTF8(folder));
}

}  // namespace Utils
