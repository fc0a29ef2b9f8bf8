#pragma once
// An image file served through FUSE (the unreadable_image_fs helper) on a
// fresh folder for the object's lifetime, with `length` bytes from `first`
// that cannot be read (EIO), as a failing card's blocks. path() is empty when
// the mount could not be made (no helper, no /dev/fuse, no right to mount);
// tests then skip.
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "testsupport/ScratchFolder.h"
#include "testsupport/ShellCommand.h"

extern char** environ;

class UnreadableImage {
public:
    UnreadableImage(const std::string& helper, const std::string& image, uint64_t first, uint64_t length) {
        if (helper.empty() || m_folder.path().empty() || ::access("/dev/fuse", R_OK | W_OK) != 0) return;
        // The bare folder's device, taken before the server can mount on it.
        struct stat folder {};
        if (::stat(m_folder.path().c_str(), &folder) != 0) return;
        const std::string firstText = std::to_string(first);
        const std::string lengthText = std::to_string(length);
        char* arguments[] = {const_cast<char*>(helper.c_str()), const_cast<char*>(image.c_str()),
                             const_cast<char*>(firstText.c_str()), const_cast<char*>(lengthText.c_str()),
                             const_cast<char*>(m_folder.path().c_str()), nullptr};
        if (::posix_spawn(&m_server, helper.c_str(), nullptr, nullptr, arguments, environ) != 0) {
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
    ~UnreadableImage() {
        if (m_server < 0) return;
        ShellCommand::run("fusermount3 -u " + ShellCommand::quote(m_folder.path()) + " 2>/dev/null");
        // The server ends with its mount; one that did not mount is stopped.
        for (int tries = 0; tries < 250 && ::waitpid(m_server, nullptr, WNOHANG) != m_server; ++tries) {
            if (tries == 100) ::kill(m_server, SIGTERM);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    UnreadableImage(const UnreadableImage&) = delete;
    UnreadableImage& operator=(const UnreadableImage&) = delete;

    // The served file: the image's name in the mounted folder.
    const std::string& path() const { return m_path; }

private:
    ScratchFolder m_folder;
    pid_t m_server = -1;
    std::string m_path;
};
