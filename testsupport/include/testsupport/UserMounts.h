#pragma once
// Mounts made as a user types them, in a folder of their own, taken away (in
// the reverse order) with the object. ontoVolume() makes every way a user has
// to write onto a mounted volume without naming it: relative paths, links on
// the way, bind mounts, FUSE volumes (fusefat, ntfs-3g, a one-file server, a
// view that opens by name per request and holds nothing) and loop devices of
// images lying on it, servers that keep a file of their own open or name their
// source in their environment (none of those told: names are no place a server
// is known to write), an overlay with relative folders, one whose
// upper folder's path no longer leads there, and other names of its own bytes
// (a loop device over its image, over its device node). Root only; a way whose tool is missing or refused is told passed
// over (in words that do not mark the whole test skipped for ctest).
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "testsupport/LoopDevice.h"
#include "testsupport/ServedImage.h"
#include "testsupport/ShellCommand.h"

class UserMounts {
public:
    struct Folder {
        std::string how;
        std::string path;  // a folder not made yet, in the way's mount
        // Whether the walk can show all of where its bytes go; where it
        // cannot, it says why (and the folder is still shown on the volume).
        bool told = true;
    };

    // How a view's server is started beside its source and mount point.
    struct ViewServer {
        std::string stateFile;             // a file of its own it keeps open
        bool sourceInEnvironment = false;  // its source named there, not in its arguments
    };

    // Mount points are made below `folder`, which must lie off the volume.
    explicit UserMounts(std::string folder) : m_folder(std::move(folder)) {
        std::error_code error;
        std::filesystem::create_directories(m_folder, error);
    }
    ~UserMounts() {
        for (auto it = m_points.rbegin(); it != m_points.rend(); ++it)
            ShellCommand::run("umount " + ShellCommand::quote(*it) + " >/dev/null 2>&1");
        // A view whose served file a loop device held is free once it is gone.
        m_loops.clear();
        for (auto it = m_points.rbegin(); it != m_points.rend(); ++it)
            ShellCommand::run("mountpoint -q " + ShellCommand::quote(*it) + " && umount " + ShellCommand::quote(*it) +
                              " >/dev/null 2>&1");
    }
    UserMounts(const UserMounts&) = delete;
    UserMounts& operator=(const UserMounts&) = delete;

    // Runs the shell line `command` in `cwd`, after making the folder
    // `point`; `point` when it then holds another mount, else "" (told
    // passed over as `how`).
    std::string typed(const std::string& how, const std::string& cwd, const std::string& command,
                      const std::string& point) {
        std::filesystem::create_directories(point);
        struct stat before {};
        ::stat(point.c_str(), &before);
        ShellCommand::run("cd " + ShellCommand::quote(cwd) + " && PATH=\"$PATH:/usr/sbin:/sbin\"; " + command +
                          " >/dev/null 2>&1");
        struct stat after {};
        if (::stat(point.c_str(), &after) != 0 || after.st_dev == before.st_dev) {
            std::cout << "Passed over: " << how << " (could not be mounted here)\n";
            return std::string();
        }
        m_points.push_back(point);
        return point;
    }

    // A new FAT (or NTFS) image file of 4 MiB at `path`; false when the
    // tools are missing.
    static bool makeImage(const std::string& path, bool ntfs = false) {
        const std::string quoted = ShellCommand::quote(path);
        return ShellCommand::run("PATH=\"$PATH:/usr/sbin:/sbin\"; truncate -s 4M " + quoted + " && " +
                                 (ntfs ? "mkntfs -F -Q -q " : "mkfs.vfat ") + quoted + " >/dev/null 2>&1")
                   .exitCode == 0;
    }

    // Starts the tests' view that holds nothing open (PASS_THROUGH_FS) of
    // `source` on `point`, both as typed in `cwd`; the mount point (`cwd` +
    // "/" + `point`) once it answers (its server started), "" otherwise. It
    // ends with its mount.
    std::string view(const std::string& how, const std::string& cwd, const std::string& source,
                     const std::string& point) {
        return view(how, cwd, source, point, ViewServer());
    }
    std::string view(const std::string& how, const std::string& cwd, const std::string& source,
                     const std::string& point, const ViewServer& server) {
        if (passThroughServer().empty()) {
            std::cout << "Passed over: " << how << " (no view helper)\n";
            return std::string();
        }
        const auto q = ShellCommand::quote;
        std::string environment;
        if (!server.stateFile.empty()) environment += "PASS_THROUGH_STATE=" + q(server.stateFile) + " ";
        if (server.sourceInEnvironment) environment += "PASS_THROUGH_SOURCE=" + q(source) + " ";
        return typed(how, cwd,
                     "(" + environment + q(passThroughServer()) + " " +
                         q(server.sourceInEnvironment ? std::string("-") : source) + " " + q(point) +
                         " </dev/null >/dev/null 2>&1 &); for i in $(seq 200); do mountpoint -q " + q(point) +
                         " && ls " + q(point) + " >/dev/null && break; sleep 0.05; done",
                     cwd + "/" + point);
    }

    // The tests' view that holds nothing open, where the test target is given
    // one (PASS_THROUGH_FS); empty otherwise.
    static std::string passThroughServer() {
#ifdef PASS_THROUGH_FS
        return PASS_THROUGH_FS;
#else
        return std::string();
#endif
    }

    // The tests' one-file FUSE server, where the test target is given one
    // (UNREADABLE_IMAGE_FS); empty otherwise.
    static std::string oneFileServer() {
#ifdef UNREADABLE_IMAGE_FS
        return UNREADABLE_IMAGE_FS;
#else
        return std::string();
#endif
    }

    // Every way onto the volume mounted at `volume`, whose file system lies
    // in `image` (attached to a loop device), that could be made here. Image
    // files are made on the volume for the FUSE and loop ways.
    std::vector<Folder> ontoVolume(const std::string& volume, const std::string& image) {
        const std::string fuseHelper = oneFileServer();
        namespace fs = std::filesystem;
        const auto q = ShellCommand::quote;
        std::vector<Folder> ways;
        const auto add = [&ways](const std::string& how, const std::string& point, bool told = true) {
            if (!point.empty()) ways.push_back({how, point + "/recovered", told});
        };
        ways.push_back({"the volume's own folder", volume + "/recovered"});
        std::error_code error;
        ways.push_back({"a relative path", fs::relative(volume + "/recovered", fs::current_path(), error).string()});
        fs::create_symlink(volume, m_folder + "/link", error);
        ways.push_back({"a link on the way", m_folder + "/link/DCIM/recovered"});

        fs::create_directories(volume + "/DCIM", error);
        add("a bind mount of a folder on it",
            typed("bind mount", "/", "mount --bind " + q(volume + "/DCIM") + " " + q(m_folder + "/bound"),
                  m_folder + "/bound"));
        // fusefat turns into a daemon whose working folder is "/": its
        // relative arguments no longer name the files it serves.
        if (makeImage(volume + "/fat1.img")) {
            const std::string relativeImage = fs::relative(volume + "/fat1.img", m_folder, error).string();
            const std::string relative = typed("fusefat with relative paths", m_folder,
                                               "fusefat -o rw+ " + q(relativeImage) + " fatrel", m_folder + "/fatrel");
            add("fusefat with relative paths", relative);
            if (!relative.empty())
                add("a bind mount of a fusefat mount",
                    typed("bind mount of fusefat", "/", "mount --bind " + q(relative) + " " + q(m_folder + "/fatbound"),
                          m_folder + "/fatbound"));
        }
        if (makeImage(volume + "/fat2.img")) {
            fs::create_directories(m_folder + "/points", error);
            fs::create_symlink(m_folder + "/points", m_folder + "/pointlink", error);
            const std::string point = typed("fusefat with a link in its mount point", "/",
                                            "fusefat -o rw+ " + q(volume + "/fat2.img") + " " +
                                                q(m_folder + "/pointlink/fat"),
                                            m_folder + "/points/fat");
            add("fusefat with a link in its mount point", point);
        }
        if (makeImage(volume + "/ntfs.img", true))
            add("ntfs-3g", typed("ntfs-3g", "/", "ntfs-3g " + q(volume + "/ntfs.img") + " " + q(m_folder + "/ntfs"),
                                 m_folder + "/ntfs"));
        if (makeImage(volume + "/fat3.img"))
            add("FAT through a loop device",
                typed("FAT through a loop device", "/",
                      "mount -o loop,ro " + q(volume + "/fat3.img") + " " + q(m_folder + "/fatloop"),
                      m_folder + "/fatloop"));
        add("its image through a second loop device", readOnlyLoopMount("its image through a second loop device",
                                                                        image, m_folder + "/again"));
        // Servers that hold nothing open: the volume's image served per
        // request by a name relative to the server's working folder, with a
        // loop device over the served file; a view of a folder on it. What
        // they name leads onto the volume, but names never show all of where
        // a server writes.
        const std::string imageFolder = fs::path(image).parent_path().string();
        fs::create_directories(m_folder + "/views", error);
        const std::string fileView = view("its image served per request", imageFolder,
                                          fs::path(image).filename().string(),
                                          fs::relative(m_folder + "/views/file", imageFolder, error).string());
        std::string perRequestLoop;
        if (!fileView.empty()) {
            perRequestLoop = readOnlyLoopMount("its image served per request",
                                               fileView + "/" + fs::path(image).filename().string(),
                                               m_folder + "/perrequest");
            add("its image served per request through a loop device", perRequestLoop, false);
        }
        add("a view of a folder on it, opening by name per request",
            view("a view of a folder on it", m_folder, fs::relative(volume + "/DCIM", m_folder, error).string(),
                 "views/folder"),
            false);
        // Servers that keep a file of their own open (off the volume), as
        // real ones keep a database or a journal: one held file is not the
        // only place they write.
        add("a view of a folder on it whose server keeps its own state file open",
            view("a view keeping a state file", m_folder, fs::relative(volume + "/DCIM", m_folder, error).string(),
                 "views/stateful", ViewServer{m_folder + "/views/stateful.db", false}),
            false);
        const std::string statefulFileView =
            view("its image served per request by a server keeping a state file", imageFolder,
                 fs::path(image).filename().string(),
                 fs::relative(m_folder + "/views/statefulfile", imageFolder, error).string(),
                 ViewServer{m_folder + "/views/statefulfile.db", false});
        if (!statefulFileView.empty()) {
            const std::string point = readOnlyLoopMount("its image served per request by a server keeping a state file",
                                                        statefulFileView + "/" + fs::path(image).filename().string(),
                                                        m_folder + "/statefulperrequest");
            add("its image served per request by a server keeping a state file, through a loop device", point, false);
            if (perRequestLoop.empty()) perRequestLoop = point;
        }
        // An overlay's upper layer is found by its size and counts, which
        // every mount of the volume's image shares: where one of those cannot
        // be told, neither can the overlay.
        const bool overlayTold = perRequestLoop.empty();
        // Named in the environment, the source shows the volume among where
        // the bytes go, but a server's environment names other folders too:
        // where the rest goes is not told.
        const std::string fromEnvironment =
            view("a view of a folder on it named in its server's environment", m_folder, volume + "/DCIM",
                 "views/environment", ViewServer{std::string(), true});
        if (!fromEnvironment.empty())
            ways.push_back({"a view of a folder on it named in its server's environment", fromEnvironment + "/recovered",
                            false});
        // An overlay whose folders were given relative to where it was mounted.
        fs::create_directories(m_folder + "/lower", error);
        fs::create_directories(volume + "/upper", error);
        fs::create_directories(volume + "/overlaywork", error);
        add("an overlay with relative folders",
            typed("an overlay with relative folders", m_folder,
                  "mount -t overlay overlay -o lowerdir=lower,upperdir=" +
                      fs::relative(volume + "/upper", m_folder, error).string() +
                      ",workdir=" + fs::relative(volume + "/overlaywork", m_folder, error).string() + " overlay",
                  m_folder + "/overlay"),
            overlayTold);
        // An overlay whose upper folder was given through a bind mount of a
        // folder on it, the bind taken away (lazily) since: the path as
        // written now leads off the volume.
        fs::create_directories(volume + "/layers/upper", error);
        fs::create_directories(volume + "/layers/work", error);
        const std::string layers = typed("a bind mount of the layers' folder", "/",
                                         "mount --bind " + q(volume + "/layers") + " " + q(m_folder + "/layers"),
                                         m_folder + "/layers");
        if (!layers.empty()) {
            const std::string overlay = typed(
                "an overlay whose upper folder's bind mount was taken away", "/",
                "mount -t overlay overlay -o lowerdir=" + m_folder + "/lower,upperdir=" + layers +
                    "/upper,workdir=" + layers + "/work " + q(m_folder + "/unboundoverlay") + " && umount -l " + q(layers),
                m_folder + "/unboundoverlay");
            add("an overlay whose upper folder's bind mount was taken away", overlay, overlayTold);
        }
        // Its own device node under a second loop device, as losetup takes a
        // partition's node.
        struct stat mounted {};
        if (::stat(volume.c_str(), &mounted) == 0) {
            const std::string number = std::to_string(major(mounted.st_dev)) + ":" + std::to_string(minor(mounted.st_dev));
            const std::string name = ShellCommand::run("sed -n 's/^DEVNAME=//p' /sys/dev/block/" + number + "/uevent").output;
            if (name.size() > 1)
                add("its device node through a second loop device",
                    readOnlyLoopMount("its device node through a second loop device",
                                      "/dev/" + name.substr(0, name.find('\n')), m_folder + "/nodeloop"));
        }
        // The volume's image served by a FUSE one-file server (the image's
        // own mount lies elsewhere), through a loop device of the served file.
        if (!fuseHelper.empty()) {
            m_served = std::make_unique<ServedImage>(fuseHelper, image, std::vector<std::string>{image, "0", "0"});
            if (!m_served->path().empty())
                add("its image served through FUSE and a second loop device",
                    readOnlyLoopMount("its image served through FUSE", m_served->path(), m_folder + "/served"));
            else
                std::cout << "Passed over: the FUSE one-file server (no FUSE here)\n";
        }
        return ways;
    }

private:
    std::string readOnlyLoopMount(const std::string& how, const std::string& image, const std::string& point) {
        auto loop = std::make_unique<LoopDevice>(image, 512, true);
        if (!loop->ok()) {
            std::cout << "Passed over: " << how << " (no loop device)\n";
            return std::string();
        }
        const std::string node = loop->node();
        m_loops.push_back(std::move(loop));
        return typed(how, "/", "mount -o ro " + ShellCommand::quote(node) + " " + ShellCommand::quote(point), point);
    }

    std::string m_folder;
    // Declared first, gone last: the loop devices of its file go before it.
    std::unique_ptr<ServedImage> m_served;
    std::vector<std::unique_ptr<LoopDevice>> m_loops;
    std::vector<std::string> m_points;
};
