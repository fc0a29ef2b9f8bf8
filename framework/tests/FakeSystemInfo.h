/*
 * Installs itself as the global system information on construction and puts the earlier object
 * back on destruction, so it acts for as long as it is in scope. Nested instances must end in
 * reverse order. Tests steer the answers through the public members.
 */
#pragma once
// Replaces the platform's system information for one test: fixed OS and
// computer facts, optional failures; everything else from the real object.
#include "platform/LastError.h"
#include "platform/SystemInfo.h"

class FakeSystemInfo : public Platform::SystemInfo {
public:
    // m_real is declared first and so binds to the current object before setSystemInfo replaces
    // it. In the other order it could refer to this object, and forwarded calls would recurse.
    FakeSystemInfo() : m_real(Platform::systemInfo()), m_previous(Platform::setSystemInfo(this)) {}
    ~FakeSystemInfo() override { Platform::setSystemInfo(m_previous); }
    FakeSystemInfo(const FakeSystemInfo&) = delete;
    FakeSystemInfo& operator=(const FakeSystemInfo&) = delete;

    bool executablePath(std::string& path) override {
        if (failExecutable) return fail();
        return m_real.executablePath(path);
    }
    bool currentFolder(std::string& path) override {
        if (failCurrentFolder) return fail();
        return m_real.currentFolder(path);
    }
    std::string computerName() override { return "TESTPC"; }
    std::string localAppDataFolder() override { return m_real.localAppDataFolder(); }
    Platform::OSVersion osVersion() override { return os; }

    bool failExecutable = false;
    bool failCurrentFolder = false;
    Platform::OSVersion os;

private:
    static bool fail() {
        Platform::setLastError(Platform::Error::AccessDenied);
        return false;
    }

    Platform::SystemInfo& m_real;
    Platform::SystemInfo* m_previous;
};
