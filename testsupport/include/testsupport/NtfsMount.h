#pragma once
// An 8 MB NTFS volume, made by mkntfs in a fresh folder and mounted through
// its FUSE driver (ntfs-3g) for the object's lifetime (root only). It makes
// no file without a name, nor renames without replacing: the fallbacks for
// such file systems run there. isMounted() is false when it could not be made
// or mounted; tests then skip.
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "testsupport/ScratchFolder.h"

class NtfsMount {
public:
    NtfsMount() {
        if (::geteuid() != 0 || m_folder.path().empty()) return;
        const std::string image = m_folder / "ntfs.img";
        std::filesystem::create_directories(path());
        const std::string make =
            "truncate -s 8M " + image + " && mkntfs -F -Q -q " + image + " >/dev/null 2>&1";
        m_mounted = std::system(make.c_str()) == 0 &&
                    std::system(("ntfs-3g " + image + " " + path() + " 2>/dev/null").c_str()) == 0;
    }
    ~NtfsMount() {
        if (m_mounted) std::system(("umount " + path()).c_str());
    }
    NtfsMount(const NtfsMount&) = delete;
    NtfsMount& operator=(const NtfsMount&) = delete;

    bool isMounted() const { return m_mounted; }
    std::string path() const { return m_folder / "volume"; }

private:
    ScratchFolder m_folder;
    bool m_mounted = false;
};
