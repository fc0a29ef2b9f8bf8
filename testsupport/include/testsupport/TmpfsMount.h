#pragma once
// A tmpfs of a fixed size mounted on a fresh folder for the object's lifetime
// (root only). isMounted() is false when the mount was refused; tests then skip.
#include <sys/mount.h>

#include <string>

#include "testsupport/ScratchFolder.h"

class TmpfsMount {
public:
    explicit TmpfsMount(unsigned long long bytes) {
        if (m_folder.path().empty()) return;
        const std::string options = "size=" + std::to_string(bytes) + ",mode=0777";
        m_mounted = ::mount("tmpfs", m_folder.path().c_str(), "tmpfs", 0, options.c_str()) == 0;
    }
    ~TmpfsMount() {
        if (m_mounted) ::umount2(m_folder.path().c_str(), MNT_DETACH);
    }
    TmpfsMount(const TmpfsMount&) = delete;
    TmpfsMount& operator=(const TmpfsMount&) = delete;

    bool isMounted() const { return m_mounted; }
    const std::string& path() const { return m_folder.path(); }

private:
    ScratchFolder m_folder;
    bool m_mounted = false;
};
