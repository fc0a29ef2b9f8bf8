/*
 * Wraps a file descriptor and reports failures as false, 0 or -1, with a Windows error number in
 * m_lastError. The open and create methods take a descriptor from the platform layer and hand it
 * to adopt(), which sets up the shared state. Reads and writes pass m_position to positional
 * calls, so the position lives in this object and not in the descriptor. An object holds one file
 * at a time: it must be closed before it is opened again or its path is removed.
 */
#include "framework/File.h"

#include <utility>

#include "platform/FolderHandle.h"
#include "platform/LastError.h"
#include "platform/PosixFile.h"

namespace Files {

using Platform::Error::FileNotFound;
using Platform::Error::InvalidParameter;

File::File(std::string path) : m_path(std::move(path)) {}

File::~File() {
    // A borrowed descriptor stays open for its owner. Errors are lost here; commit() is the way to
    // learn whether the data was synced.
    if (m_fd >= 0 && m_owned) Platform::closeFile(m_fd);
}

// Returns false so that callers can record the error and leave in one statement.
bool File::fail(Platform::WinError code) {
    m_lastError = code;
    return false;
}

bool File::adopt(int fd, bool writable) {
    // Must run right after the platform call, before anything else can replace its last error. The
    // object stays closed.
    if (fd < 0) return fail(Platform::getLastError());
    m_fd = fd;
    m_owned = true;
    m_writable = writable;
    m_position = 0;
    m_lastError = 0;
    return true;
}

bool File::open(bool writable) {
    if (isOpen()) return fail(InvalidParameter);
    return adopt(Platform::openExistingFile(m_path, writable), writable);
}

void File::adviseSequentialReading() { Platform::adviseSequential(m_fd); }

bool File::create(bool exclusive) {
    if (isOpen()) return fail(InvalidParameter);
    return adopt(Platform::createFile(m_path, exclusive), true);
}

bool File::createNew(bool exclusive) {
    if (isOpen()) return fail(InvalidParameter);
    return adopt(Platform::createNewFile(m_path, exclusive), true);
}

bool File::createPrivate(bool exclusive) {
    if (isOpen()) return fail(InvalidParameter);
    return adopt(Platform::createNewFile(m_path, exclusive, true), true);
}

bool File::createNewIn(const Platform::FolderHandle& folder, const std::string& name, bool exclusive) {
    if (isOpen()) return fail(InvalidParameter);
    return adopt(folder.createNewFile(name, exclusive), true);
}

// Borrows a descriptor that the caller keeps and must close. It counts as writable, and the
// position starts at 0 whatever the descriptor's own offset is.
bool File::attach(int fd) {
    if (isOpen() || fd < 0) return fail(InvalidParameter);
    adopt(fd, true);
    // After adopt(), which has just marked the descriptor as owned.
    m_owned = false;
    return true;
}

bool File::remove() {
    if (isOpen()) return fail(InvalidParameter);
    if (!Platform::deleteFile(m_path)) return fail(Platform::getLastError());
    m_lastError = 0;
    return true;
}

void File::close() {
    if (!isOpen()) {
        // Closing a file that is not open changes nothing but the error number.
        m_lastError = FileNotFound;
        return;
    }
    if (m_owned) Platform::closeFile(m_fd);
    m_fd = -1;
    m_lastError = 0;
}

bool File::flushAsAtClose() {
    if (!isOpen()) return fail(InvalidParameter);
    const bool ok = Platform::flushAsAtClose(m_fd);
    m_lastError = ok ? 0 : Platform::getLastError();
    return ok;
}

bool File::commit() {
    // A borrowed descriptor is refused, because committing closes it.
    if (!isOpen() || !m_owned) return fail(InvalidParameter);
    const bool ok = Platform::syncAndCloseFile(m_fd);
    // Dropped on failure too: the descriptor has been handed over to be closed and must not be
    // closed a second time.
    m_fd = -1;
    m_lastError = ok ? 0 : Platform::getLastError();
    return ok;
}

// A result of 0 can also come without a failure, so callers tell the two apart by m_lastError.
uint32_t File::read(void* buffer, uint32_t count) {
    if (!isOpen()) {
        m_lastError = InvalidParameter;
        return 0;
    }
    uint32_t done = 0;
    if (!Platform::readFileAt(m_fd, m_position, buffer, count, done)) {
        // A failure reports 0 bytes, so it must consume none either: moving past
        // the part read before the error would lose it on a retry.
        m_lastError = Platform::getLastError();
        return 0;
    }
    m_position += done;
    m_lastError = 0;
    return done;
}

uint32_t File::write(const void* buffer, uint32_t count) {
    if (!isOpen()) {
        m_lastError = InvalidParameter;
        return 0;
    }
    if (!m_writable) {
        m_lastError = Platform::Error::AccessDenied;
        return 0;
    }
    uint32_t done = 0;
    const bool ok = Platform::writeFileAt(m_fd, m_position, buffer, count, done);
    // Advances by what was written even on failure, so a retry continues behind the part that
    // reached the file.
    m_position += done;
    // A write that fails part-way reports what reached the file and keeps the
    // error, so the caller sees both.
    m_lastError = ok ? 0 : Platform::getLastError();
    return done;
}

int64_t File::tell() {
    if (!isOpen()) {
        m_lastError = InvalidParameter;
        return -1;
    }
    m_lastError = 0;
    return static_cast<int64_t>(m_position);
}

int64_t File::getSize() {
    if (!isOpen()) {
        m_lastError = InvalidParameter;
        return -1;
    }
    uint64_t size = 0;
    if (!Platform::getFileSizeOf(m_fd, size)) {
        m_lastError = Platform::getLastError();
        return -1;
    }
    m_lastError = 0;
    return static_cast<int64_t>(size);
}

// Moves m_position without touching the file. With a size of 100, soEnd and -30 give 70, while
// soBegin and -1 are refused and leave the position as it was. The upper limit is tested by
// subtraction, because adding first could overflow a signed integer.
int64_t File::seek(int64_t offset, int32_t origin) {
    if (!isOpen()) {
        m_lastError = InvalidParameter;
        return -1;
    }
    int64_t base = 0;
    switch (origin) {
        case soBegin:
            base = 0;
            break;
        case soCurrent:
            base = static_cast<int64_t>(m_position);
            break;
        case soEnd: {
            const int64_t size = getSize();
            // getSize() has already recorded the error.
            if (size < 0) return -1;
            base = size;
            break;
        }
        default:
            m_lastError = InvalidParameter;
            return -1;
    }
    // A position before the start is refused; one past the end is allowed.
    if ((offset < 0 && base + offset < 0) || (offset > 0 && base > INT64_MAX - offset)) {
        m_lastError = InvalidParameter;
        return -1;
    }
    m_position = static_cast<uint64_t>(base + offset);
    m_lastError = 0;
    return static_cast<int64_t>(m_position);
}

bool File::setSize(uint64_t size) {
    if (!isOpen()) return fail(InvalidParameter);
    // Larger sizes would not fit the signed results of tell() and getSize().
    if (size > static_cast<uint64_t>(INT64_MAX)) return fail(InvalidParameter);
    m_position = size;
    if (!Platform::setFileSizeOf(m_fd, size)) return fail(Platform::getLastError());
    m_lastError = 0;
    return true;
}

}  // namespace Files
