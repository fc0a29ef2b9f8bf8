#pragma once
// Opening a file, folder or address with the desktop's handler, behind a
// replaceable object so tests can record requests instead of starting programs.
//
// The real shell starts "xdg-open <target>" detached (no window of ours, no
// inherited descriptors, standard streams on /dev/null) and does not wait for the
// program it opens.
#include <string>

namespace Platform {

class Shell {
public:
    virtual ~Shell() = default;
    // Opens `target` with `workingFolder` (empty: inherit) as the opener's current
    // folder. False, with the platform last error set, when the opener could not be
    // started: a target that is no address (scheme:...) and no existing path
    // (FileNotFound / PathNotFound), a missing working folder, or no xdg-open
    // (FileNotFound).
    virtual bool open(const std::string& target, const std::string& workingFolder) = 0;
};

// The shell in use: the real one unless replaced.
Shell& shell();
// Replaces the shell (null restores the real one); returns the previous
// replacement (null when the real one was in use). The caller keeps ownership and
// keeps it alive while installed. Not thread-safe: tests install it first.
Shell* setShell(Shell* replacement);

}  // namespace Platform
