#pragma once
// The tests' FUSE view whose driver refuses a step of a save (PASS_THROUGH_FS
// with PASS_THROUGH_FAULT, see testsupport/src/PassThroughFs.cpp) of the
// folder `source`, mounted on `point` while the object lives. ok() is false
// (with why()) where the test target has no such server or it could not be
// mounted.
#include <filesystem>
#include <string>

#include "testsupport/ShellCommand.h"

class RefusingVolume {
public:
    // `mode`: "refuse-size", "drop-after-refused-size",
    // "refuse-size-unreadable" or "fail-close".
    RefusingVolume(const std::string& mode, const std::string& source, const std::string& point) : m_path(point) {
#ifndef PASS_THROUGH_FS
        (void)mode;
        (void)source;
        m_why = "built without libfuse3-dev";
#else
        std::filesystem::create_directories(source);
        std::filesystem::create_directories(point);
        const auto q = ShellCommand::quote;
        ShellCommand::run("(PASS_THROUGH_FAULT=" + q(mode) + " " + q(PASS_THROUGH_FS) + " " + q(source) + " " +
                          q(point) + " </dev/null >/dev/null 2>&1 &); for i in $(seq 200); do mountpoint -q " +
                          q(point) + " && break; sleep 0.05; done");
        m_mounted = ShellCommand::run("mountpoint -q " + q(point)).exitCode == 0;
        if (!m_mounted) m_why = "the refusing view could not be mounted (no /dev/fuse?)";
#endif
    }
    ~RefusingVolume() {
        if (m_mounted) ShellCommand::run("fusermount3 -u -z " + ShellCommand::quote(m_path) + " >/dev/null 2>&1");
    }
    RefusingVolume(const RefusingVolume&) = delete;
    RefusingVolume& operator=(const RefusingVolume&) = delete;

    bool ok() const { return m_mounted; }
    const std::string& why() const { return m_why; }
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
    std::string m_why;
    bool m_mounted = false;
};
