#pragma once
// Opening a file, folder or address with the desktop's handler, behind a
// replaceable object so tests can record requests instead of starting programs.
//
// The real shell starts "xdg-open <target>" (no window of ours, no inherited
// descriptors, standard streams on /dev/null) and never waits for its answer,
// which may take seconds: outcome() tells it. Without a desktop, xdg-open runs
// the opened program in its own foreground, so it may end long after.
#include <string>

namespace Platform {

class Shell {
public:
    virtual ~Shell() = default;
    // Starts opening `target` with `workingFolder` (empty: inherit) as the
    // opener's current folder and returns without waiting for its answer:
    // outcome() tells it (Pending until the opener ends). False, with the
    // platform last error set, when the opener could not be started: a target
    // that is no address (scheme:...) and no existing path (FileNotFound /
    // PathNotFound) or a missing working folder. No xdg-open is told by
    // outcome(), as any other failure of the opener.
    virtual bool start(const std::string& target, const std::string& workingFolder) = 0;

    enum class Outcome { Opened, Pending, Failed };
    // What became of the last opener start() started for `target`: Pending
    // while it runs, Failed once it ended with an error (no xdg-open, no file
    // manager, no handler), else Opened. Each call also collects the openers
    // that have ended meanwhile. Any thread.
    virtual Outcome outcome(const std::string& target) {
        (void)target;
        return Outcome::Opened;
    }
};

// The shell in use: the real one unless replaced.
Shell& shell();
// Replaces the shell (null restores the real one); returns the previous
// replacement (null when the real one was in use). The caller keeps ownership and
// keeps it alive while installed. Not thread-safe: tests install it first.
Shell* setShell(Shell* replacement);

}  // namespace Platform
