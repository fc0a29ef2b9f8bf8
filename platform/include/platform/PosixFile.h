#pragma once
// Thin file calls over open/pread/pwrite/fstat/ftruncate. Every failing call
// sets the platform last error (Windows numbers) and returns -1 / false.
// Descriptors are opened close-on-exec.
//
// Share modes: Linux has no mandatory sharing, so "shared" and "exclusive" are
// emulated with advisory flock locks (shared / exclusive). They only hold
// between descriptors opened through these calls; other programs are not
// stopped. A conflict gives SharingViolation (32).
#include <cstdint>
#include <string>

namespace Platform {

// Opens an existing file; the share lock is a shared one. Never waits: a folder
// gives AccessDenied, a FIFO or socket NotSupported.
int openExistingFile(const std::string& path, bool writable);

// Creates or truncates a file for reading and writing. With `exclusive` the
// lock is exclusive and fails while any other of our descriptors holds the file.
// The file is truncated only after the lock is held.
int createFile(const std::string& path, bool exclusive);

// Creates a new file (O_EXCL): fails with AlreadyExists (183) when the name is taken.
int createNewFile(const std::string& path);
// The same, readable by others as the user's umask allows (0666 & ~umask), and
// with a share lock as createFile takes it; with `privateToUser` readable and
// writable by its owner alone (0600).
int createNewFile(const std::string& path, bool exclusive, bool privateToUser = false);
// The same for the name `name` inside the open folder `folderFd`, never
// through a link.
int createNewFileAt(int folderFd, const std::string& name, bool exclusive);

// The permission bits a new file gets from the user's umask (0666 & ~umask),
// read without changing the umask (other threads may create files meanwhile).
unsigned defaultFileMode();

void closeFile(int fd);
// Has the file's volume flush what was written, as a close does (a second
// descriptor of the file is closed), and keeps `fd` open. False with the last
// error set when that close failed: a volume that writes back at a close
// (network, FUSE) tells a failed write only there.
bool flushAsAtClose(int fd);

// Puts the file's data and size on the medium (fsync) and closes the
// descriptor, which is gone afterwards in every case. False with the last error
// set when either failed: a write-back error of earlier writes shows only here.
bool syncAndCloseFile(int fd);

// Puts the entry of `path` in its folder on the medium (fsync of the folder),
// so that a file just created survives a power cut under its name.
bool syncFolderEntry(const std::string& path);

// Reads up to `count` bytes at `offset`, looping over short reads and EINTR
// until `count` or the end of the file. `done` holds the bytes read, also on failure.
bool readFileAt(int fd, uint64_t offset, void* buffer, uint32_t count, uint32_t& done);

// Writes `count` bytes at `offset`, looping over short writes and EINTR.
// `done` holds the bytes written, also on failure (e.g. DiskFull part-way).
bool writeFileAt(int fd, uint64_t offset, const void* buffer, uint32_t count, uint32_t& done);

// Size of the file (or block device) behind `fd`.
bool getFileSizeOf(int fd, uint64_t& size);

// Sequential-access hint for the whole file; ignored where unsupported.
void adviseSequential(int fd);

// A block device's cache keeps blocks read before a file system mounted on it
// wrote there (file data goes past that cache): drops its clean cached blocks,
// so the reads that follow give the medium's bytes. Nothing for other files.
void forgetCachedDeviceBlocks(int fd);

// Turns the system's read-ahead off for reads through `fd` when it is a block
// device. Where a read-ahead window meets an area that cannot be read (a
// failing card, a loop device over a failing file), the system reads the
// window's pages again one by one, each a wait where the medium hangs, and
// queues the reads that follow behind them. Nothing for other files.
void readDeviceWithoutReadAhead(int fd);

// Sets the size; growing reserves the space first (posix_fallocate), so a full
// disk fails here with DiskFull. Falls back to a sparse ftruncate only where
// the file system cannot reserve.
bool setFileSizeOf(int fd, uint64_t size);

// Deletes a file; fails with SharingViolation while one of our descriptors
// holds it exclusively.
bool deleteFile(const std::string& path);

}  // namespace Platform
