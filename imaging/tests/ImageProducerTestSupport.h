#pragma once
// A scripted decoder program for the pool and cache tests: answers the
// whole-image run with a P6 picture of a size given in the file name
// ("<w>x<h>...", no picture for other names), sleeps first when the name
// holds "slow", and counts its runs in "calls".
#include <sys/stat.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "ImagingTestSupport.h"

namespace ImagingTest {

class PictureProgram {
public:
    PictureProgram() {
        const std::string script =
            "#!/bin/sh\n"
            "echo \"$2 $7\" >> " + quote(m_folder / "calls") + "\n"
            "[ \"$2\" = -h ] || exit 1\n"
            "name=$(basename \"$7\")\n"
            "case \"$name\" in *slow*) sleep 0.5;; esac\n"
            "size=${name%%[!0-9x]*}\n"
            "w=${size%x*}; h=${size#*x}\n"
            "[ -n \"$w\" ] && [ -n \"$h\" ] || exit 1\n"
            "printf 'P6\\n%s %s\\n255\\n' $w $h\n"
            "head -c $((w * h * 3)) /dev/zero | tr '\\0' '\\200'\n";
        m_program = m_folder.write("Pixmorn", script);
        ::chmod(m_program.c_str(), 0755);
    }
    const std::string& program() const { return m_program; }
    // A (nonexistent) input path: the program only looks at its name.
    std::string input(const std::string& name) const { return m_folder / name; }
    // Runs of the whole-image command line so far.
    size_t wholeRuns() const { return runsOf("-h "); }
    // Runs asking for the preview the file embeds so far.
    size_t embeddedRuns() const { return runsOf("-e "); }

private:
    size_t runsOf(const std::string& option) const {
        const std::string calls = ScratchFolder::read(m_folder / "calls");
        size_t count = 0;
        for (size_t at = calls.find(option); at != std::string::npos; at = calls.find(option, at + 1)) ++count;
        return count;
    }

    ScratchFolder m_folder;
    std::string m_program;
};

// Calls step every 10 ms until done() holds or ten seconds passed.
inline bool pumpUntil(const std::function<void()>& step, const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end) {
        step();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

inline size_t threadCount() {
    // ThreadSanitizer starts a thread of its own with the first thread
    // created; one short thread first keeps it out of the difference.
    static const bool warmed = [] {
        std::thread([] {}).join();
        return true;
    }();
    (void)warmed;
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) ++count;
    return count;
}

}  // namespace ImagingTest
