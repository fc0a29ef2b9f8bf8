#pragma once
// An image file served through a FUSE helper of the tests on a fresh folder
// for the object's lifetime. The helper is started with the given arguments
// and the folder last, and serves the image under its own name there. path()
// is empty when the mount could not be made (no helper, no /dev/fuse, no
// right to mount); tests then skip.
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "testsupport/ScratchFolder.h"
#include "testsupport/ShellCommand.h"

extern char** environ;

class ServedImage {
public:
    ServedImage(const std::string& helper, const std::string& image, const std::vector<std::string>& arguments) {
        if (helper.empty() || m_folder.path().empty() || ::access("/dev/fuse", R_OK | W_OK) != 0) return;
        // The bare folder's device, taken before the server can mount on it.
        struct stat folder {};
        if (::stat(m_folder.path().c_str(), &folder) != 0) return;
        std::vector<char*> argv{const_cast<char*>(helper.c_str())};
        for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(const_cast<char*>(m_folder.path().c_str()));
        argv.push_back(nullptr);
        if (::posix_spawn(&m_server, helper.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
            m_server = -1;
            return;
        }
        const std::string served = m_folder.path() + image.substr(image.rfind('/'));
        // Mounted once the file shows on a device other than the bare folder's.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (std::chrono::steady_clock::now() < deadline) {
            struct stat file {};
            if (::stat(served.c_str(), &file) == 0 && file.st_dev != folder.st_dev) {
                m_path = served;
                return;
            }
            if (::waitpid(m_server, nullptr, WNOHANG) == m_server) {
                m_server = -1;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    ~ServedImage() {
        if (m_server < 0) return;
        ShellCommand::run("fusermount3 -u " + ShellCommand::quote(m_folder.path()) + " 2>/dev/null");
        // The server ends with its mount; one that did not mount is stopped.
        for (int tries = 0; tries < 250 && ::waitpid(m_server, nullptr, WNOHANG) != m_server; ++tries) {
            if (tries == 100) ::kill(m_server, SIGTERM);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    ServedImage(const ServedImage&) = delete;
    ServedImage& operator=(const ServedImage&) = delete;

    // The served file: the image's name in the mounted folder.
    const std::string& path() const { return m_path; }
    // Sends `signal` to the serving helper; false when none serves.
    bool signalServer(int signal) const { return !m_path.empty() && ::kill(m_server, signal) == 0; }

private:
    ScratchFolder m_folder;
    pid_t m_server = -1;
    std::string m_path;
};
