#pragma once
// A small volume made in a fresh folder and mounted for the object's lifetime
// (root only), for saving onto file systems that lack what the local one has:
// NTFS through its FUSE driver (ntfs-3g: no file without a name, no rename
// without replacing), FAT through FUSE (fusefat: neither, and no links) and
// FAT through the kernel (vfat over a loop device: no file without a name, no
// links). isMounted() is false when it could not be made or mounted; tests
// then skip.
#include <unistd.h>

#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "testsupport/LoopDevice.h"
#include "testsupport/ScratchFolder.h"
#include "testsupport/ShellCommand.h"

class VolumeMount {
public:
    enum class Kind { ntfsFuse, fatFuse, fatKernel };

    explicit VolumeMount(Kind kind) : m_kind(kind) {
        if (::geteuid() != 0 || m_folder.path().empty()) return;
        const std::string image = m_folder / "volume.img";
        std::filesystem::create_directories(path());
        const std::string at = ShellCommand::quote(path());
        const std::string made = ShellCommand::quote(image);
        switch (kind) {
            case Kind::ntfsFuse:
                m_mounted = run("truncate -s 8M " + made + " && mkntfs -F -Q -q " + made) &&
                            run("ntfs-3g " + made + " " + at);
                break;
            case Kind::fatFuse:
                m_mounted = run("truncate -s 8M " + made + " && mkfs.vfat " + made) &&
                            run("fusefat -o rw+ " + made + " " + at);
                break;
            case Kind::fatKernel:
                if (!run("truncate -s 8M " + made + " && mkfs.vfat " + made)) return;
                m_loop = std::make_unique<LoopDevice>(image);
                m_mounted = m_loop->ok() && run("mount -t vfat " + ShellCommand::quote(m_loop->node()) + " " + at);
                break;
        }
    }
    ~VolumeMount() {
        if (m_mounted) run("umount " + ShellCommand::quote(path()));
    }
    VolumeMount(const VolumeMount&) = delete;
    VolumeMount& operator=(const VolumeMount&) = delete;

    bool isMounted() const { return m_mounted; }
    std::string path() const { return m_folder / "volume"; }
    const char* name() const {
        switch (m_kind) {
            case Kind::ntfsFuse: return "NTFS through FUSE";
            case Kind::fatFuse: return "FAT through FUSE";
            case Kind::fatKernel: return "FAT through the kernel";
        }
        return "";
    }

private:
    static bool run(const std::string& command) {
        return ShellCommand::run("PATH=\"$PATH:/usr/sbin:/sbin\"; " + command + " >/dev/null 2>&1").exitCode == 0;
    }

    Kind m_kind;
    ScratchFolder m_folder;
    std::unique_ptr<LoopDevice> m_loop;  // declared after the folder: detached before it goes
    bool m_mounted = false;
};

// The save folders of a table of cases: a local one and one on each kind of
// volume above, mounted for the object's lifetime.
class SaveFolders {
public:
    struct Folder {
        const char* name;
        std::string path;
        bool local;
    };
    explicit SaveFolders(std::string local) : m_local(std::move(local)) {}

    // The local folder and each volume that could be mounted; the others are
    // told passed over (in words that do not mark the whole test skipped for
    // ctest, so a failure of the cases run still counts).
    std::vector<Folder> usable() const {
        std::vector<Folder> folders{{"local folder", m_local, true}};
        for (const VolumeMount* volume : {&m_ntfs, &m_fatFuse, &m_fatKernel}) {
            if (volume->isMounted())
                folders.push_back({volume->name(), volume->path(), false});
            else
                std::cout << "Passed over: " << volume->name() << " is not mountable here (needs root and its tools)\n";
        }
        return folders;
    }

private:
    std::string m_local;
    VolumeMount m_ntfs{VolumeMount::Kind::ntfsFuse};
    VolumeMount m_fatFuse{VolumeMount::Kind::fatFuse};
    VolumeMount m_fatKernel{VolumeMount::Kind::fatKernel};
};
