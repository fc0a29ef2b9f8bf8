#pragma once
// The application's sink for the data of one accepted find. The engine's writer
// thread calls write() for consecutive windows of the file's data, in order and
// without gaps (a find its check, made again, proves longer gets the windows
// after its copy, after any writeAt), then one of finish() (every byte was
// taken), keepPartial() (every byte was taken, but the find is not whole: some
// blocks could not be read and hold zeros, or the file was cut short) or
// discard() (data was unavailable, a write failed, or the pass was cancelled).
// A finish() or keepPartial() that answers false (the output's flush or close
// failed: what it holds is not known) is followed by discard(), and the find
// comes back canceled.
//
// Ownership: the application creates the writer in
// EventHandler::handleFileRecoverable and gets it back in
// handleFileRecoveryCompleted / handleFileRecoveryCanceled, where it deletes it.
// One thread at a time uses a writer: the writer thread until the job comes back,
// then the pass thread.
#include <cstdint>

namespace KX {

class FileWriter {
public:
    virtual ~FileWriter() = default;
    // True when all `length` bytes were taken; false ends this file (discard),
    // not the pass.
    virtual bool write(const uint8_t* data, uint32_t length) = 0;
    virtual void discard() = 0;
    // True when the output holds every byte taken, its flush and close
    // checked.
    virtual bool finish() = 0;
    // As finish(), for a find kept as partial. The default keeps nothing
    // (discard() follows): only a writer that can mark its output as partial
    // keeps it.
    virtual bool keepPartial() { return false; }
    // After the last write() and before the final call: writes `length` bytes
    // again at `offset` of the data (blocks that read as zeros and were read at a
    // later try). False when not written (the default: the writer cannot; see
    // canWriteAt). A failed writeAt leaves the find as it was written.
    virtual bool canWriteAt() const { return false; }
    virtual bool writeAt(uint64_t offset, const uint8_t* data, uint32_t length) {
        (void)offset;
        (void)data;
        (void)length;
        return false;
    }
    // After the last write() and before the final call: the find ends at
    // `length` bytes after all (its content, checked again over blocks read
    // at a later try, ends there), the bytes past it go. False when not done
    // (the default: the writer cannot); the find then stays as written.
    virtual bool truncate(uint64_t length) {
        (void)length;
        return false;
    }
};

}  // namespace KX
