#pragma once
// A sysfs tree, a device-node folder and a mount table built in a temporary
// folder, for running the real device system over a machine the test describes.
// Device nodes are image files; a partition's node holds the bytes of its slice
// of the disk image, as the kernel's partition node would.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "TempDir.h"

namespace DevicesTest {

class FakeSysTree {
public:
    struct Disk {
        std::string name;        // "sdb"
        std::string parentPath;  // device folder below sys, e.g. "devices/pci0000:00/.../6:0:0:0"
        std::string dev;         // "8:16"
        uint64_t sectors = 0;    // 512-byte units
        uint32_t logicalBlockSize = 512;
        bool removable = false;
        bool readOnly = false;
        std::string subsystem = "scsi";  // of the parent device; empty for none
        std::map<std::string, std::string> identity = {};  // vendor, model, rev, ... of the parent
    };

    FakeSysTree() {
        std::filesystem::create_directories(sys() + "/class/block");
        std::filesystem::create_directories(dev());
    }

    std::string root() const { return m_dir.path(); }
    std::string sys() const { return m_dir.path() + "/sys"; }
    std::string dev() const { return m_dir.path() + "/dev"; }
    std::string mountInfo() const { return m_dir.path() + "/mountinfo"; }
    std::string udev() const { return m_dir.path() + "/udev"; }
    std::string node(const std::string& name) const { return dev() + "/" + name; }

    // A whole block device with `content` as its node (padded or cut to its size).
    std::string addDisk(const Disk& disk, std::vector<uint8_t> content) {
        const std::string dir = sys() + "/" + disk.parentPath + "/block/" + disk.name;
        blockFolder(dir, disk.name, disk.dev, disk.sectors, "disk", disk.readOnly);
        write(dir + "/removable", disk.removable ? "1\n" : "0\n");
        std::filesystem::create_directories(dir + "/queue");
        write(dir + "/queue/logical_block_size", std::to_string(disk.logicalBlockSize) + "\n");
        if (!disk.subsystem.empty()) {
            const std::string bus = sys() + "/bus/" + disk.subsystem;
            std::filesystem::create_directories(bus);
            const std::string parent = sys() + "/" + disk.parentPath;
            link(bus, parent + "/subsystem");
            link(parent, dir + "/device");
            for (const auto& [name, value] : disk.identity) write(parent + "/" + name, value + "\n");
        }
        classLink(disk.name, dir);
        content.resize(disk.sectors * 512);
        m_images[disk.name] = content;
        writeBytes(node(disk.name), content);
        m_folders[disk.name] = dir;
        return dir;
    }

    // A partition of a disk added before; `start` and `sectors` in 512-byte units.
    std::string addPartition(const std::string& diskName, const std::string& name, const std::string& devNumber,
                             uint32_t number, uint64_t start, uint64_t sectors) {
        const std::string dir = m_folders.at(diskName) + "/" + name;
        blockFolder(dir, name, devNumber, sectors, "partition", false);
        write(dir + "/partition", std::to_string(number) + "\n");
        write(dir + "/start", std::to_string(start) + "\n");
        classLink(name, dir);
        const std::vector<uint8_t>& image = m_images.at(diskName);
        std::vector<uint8_t> slice(image.begin() + static_cast<std::ptrdiff_t>(start * 512),
                                   image.begin() + static_cast<std::ptrdiff_t>((start + sectors) * 512));
        m_images[name] = slice;
        writeBytes(node(name), slice);
        m_folders[name] = dir;
        return dir;
    }

    // A mapped or RAID device over devices added before; its node is their bytes in order.
    std::string addMapped(const std::string& name, const std::string& devNumber,
                          const std::vector<std::string>& slaves) {
        const std::string dir = sys() + "/devices/virtual/block/" + name;
        std::vector<uint8_t> content;
        for (const std::string& slave : slaves) {
            const std::vector<uint8_t>& bytes = m_images.at(slave);
            content.insert(content.end(), bytes.begin(), bytes.end());
        }
        blockFolder(dir, name, devNumber, content.size() / 512, "disk", false);
        std::filesystem::create_directories(dir + "/queue");
        write(dir + "/queue/logical_block_size", "512\n");
        std::filesystem::create_directories(dir + "/slaves");
        for (const std::string& slave : slaves) {
            link(m_folders.at(slave), dir + "/slaves/" + slave);
            link(dir, m_folders.at(slave) + "/holders/" + name);
        }
        classLink(name, dir);
        m_images[name] = content;
        writeBytes(node(name), content);
        m_folders[name] = dir;
        return dir;
    }

    // A device that must not be listed (ram, zram, unused loop); `backingFile` makes a loop used.
    void addVirtualBlock(const std::string& name, const std::string& devNumber, uint64_t sectors,
                         bool backingFile = false, const std::string& backingPath = "/srv/image.bin") {
        const std::string dir = sys() + "/devices/virtual/block/" + name;
        blockFolder(dir, name, devNumber, sectors, "disk", false);
        write(dir + "/removable", "0\n");
        if (backingFile) {
            std::filesystem::create_directories(dir + "/loop");
            write(dir + "/loop/backing_file", backingPath + "\n");
        }
        classLink(name, dir);
        std::vector<uint8_t> content(sectors * 512);
        m_images[name] = content;
        writeBytes(node(name), content);
        m_folders[name] = dir;
    }

    const std::vector<uint8_t>& image(const std::string& name) const { return m_images.at(name); }
    std::string instance(const std::string& name) const { return m_folders.at(name).substr(sys().size()); }

    // A folder under the root to mount something on; returned as an absolute path.
    std::string mountFolder(const std::string& relative) const {
        const std::string path = root() + "/" + relative;
        std::filesystem::create_directories(path);
        return path;
    }

    void setMountInfo(const std::string& text) const { write(mountInfo(), text); }

    // Writes `text` to a file, creating its folder.
    static void write(const std::string& path, const std::string& text) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << text;
    }
    static void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    static void link(const std::string& target, const std::string& at) {
        std::filesystem::create_directories(std::filesystem::path(at).parent_path());
        std::filesystem::create_symlink(target, at);
    }

private:
    void blockFolder(const std::string& dir, const std::string& name, const std::string& devNumber,
                     uint64_t sectors, const char* type, bool readOnly) {
        std::filesystem::create_directories(dir + "/holders");
        const size_t colon = devNumber.find(':');
        write(dir + "/uevent", "MAJOR=" + devNumber.substr(0, colon) + "\nMINOR=" + devNumber.substr(colon + 1) +
                                   "\nDEVNAME=" + name + "\nDEVTYPE=" + type + "\n");
        write(dir + "/dev", devNumber + "\n");
        write(dir + "/size", std::to_string(sectors) + "\n");
        write(dir + "/ro", readOnly ? "1\n" : "0\n");
    }
    void classLink(const std::string& name, const std::string& dir) { link(dir, sys() + "/class/block/" + name); }

    TempDir m_dir;
    std::map<std::string, std::vector<uint8_t>> m_images;
    std::map<std::string, std::string> m_folders;
};

}  // namespace DevicesTest
