#pragma once
// A disk file as a random-access stream.
//
// Every operation first checks the state; in the wrong state it stores
// InvalidParameter (87) and fails without touching the system, except close()
// on a closed file, which stores FileNotFound (2). A failed open/create leaves
// the file closed. Nothing throws.
//
// Reads and writes go to the object's own position (positional I/O), so two
// File objects on one path never disturb each other's position. Reads and
// writes loop over short transfers. A read that fails part-way returns 0 and
// leaves the position where it was; a write that fails part-way returns the
// bytes that did reach the file (the position moves past them) and keeps the
// error (e.g. DiskFull, 112).
//
// Sharing: files opened here may be shared with read, write and delete by other
// handles; create(true) asks for no sharing at all. Linux has no mandatory share
// modes, so this is emulated with advisory locks and holds only between File
// objects (of this or another of our processes): other programs are not stopped.
//
// One thread at a time; the destructor closes an open file.
#include <cstdint>
#include <string>

#include "framework/RandomAccessStream.h"

namespace Platform {
class FolderHandle;
}

namespace Files {

class File : public Utils::RandomAccessStream {
public:
    // `path` is the native (UTF-8) path, kept unchanged.
    explicit File(std::string path);
    ~File() override;

    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Opens an existing file for reading, or reading and writing.
    bool open(bool writable);
    // Creates the file or truncates an existing one; always writable.
    // `exclusive` refuses every other File handle on it while open.
    bool create(bool exclusive);
    // Creates the file only when no file of that name exists (AlreadyExists,
    // 183, otherwise), so nobody's file is ever replaced; always writable.
    bool createNew(bool exclusive);
    // createNew for a file only its owner may read or write (0600).
    bool createPrivate(bool exclusive);
    // createNew of the name `name` inside the open folder `folder`, never
    // through a link; the object's path only names the file in messages.
    bool createNewIn(const Platform::FolderHandle& folder, const std::string& name, bool exclusive);
    // Writes into `fd`, a new file open for writing that its maker keeps
    // owning (a pending one, named when whole): close() and the destructor
    // only let go of it.
    bool attach(int fd);
    // Deletes the file; fails with 87 while this object has it open, with
    // SharingViolation (32) while another File holds it exclusively.
    bool remove();
    void close();
    // Puts what was written on the medium (fsync) and closes the file, which is
    // closed afterwards in every case. False with the error kept when either
    // failed: a write-back error of earlier writes (112, 1117) shows only here.
    bool commit();
    // Has the volume flush what was written, as a close does, and keeps the
    // file open: false with the error kept when it failed (a network or FUSE
    // volume tells a failed write there).
    bool flushAsAtClose();
    bool isOpen() const { return m_fd >= 0; }

    const std::string& getPath() const { return m_path; }
    // The open descriptor (-1 when closed), for calls this class does not make;
    // it stays the file's.
    int getDescriptor() const { return m_fd; }

    // Tells the system the file will be read front to back (larger read-ahead,
    // pages dropped sooner). A hint only: nothing fails when it is refused.
    void adviseSequentialReading();

    // Utils::SequentialInStream
    uint32_t read(void* buffer, uint32_t count) override;
    // Utils::SequentialOutStream
    uint32_t write(const void* buffer, uint32_t count) override;
    bool isWritable() override { return m_writable; }
    // Utils::RandomAccessStream
    int64_t tell() override;
    int64_t getSize() override;
    int64_t seek(int64_t offset, int32_t origin) override;
    // Reserves the space when growing, so a full disk fails here (112) rather
    // than at a later write.
    bool setSize(uint64_t size) override;
    Platform::WinError getLastError() override { return m_lastError; }

private:
    bool fail(Platform::WinError code);
    // Takes a descriptor just opened (or fails with the platform's last error when -1).
    bool adopt(int fd, bool writable);

    Platform::WinError m_lastError = 0;
    bool m_writable = false;
    std::string m_path;
    int m_fd = -1;
    bool m_owned = true;
    uint64_t m_position = 0;
};

}  // namespace Files
