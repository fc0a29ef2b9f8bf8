#pragma once
// The engine's sink for one find: writes into a pre-sized work file from its
// start. The writer owns the file until releaseFile(); a writer destroyed or
// discarded while it still holds the file deletes the work file from disk.
// Used by one thread at a time (the engine's writer thread, then the scan thread).
#include <cstdint>
#include <memory>
#include <string>

#include "engine/FileWriter.h"

namespace Files {
class File;
}

namespace KXApp {

class FileWriter : public KX::FileWriter {
public:
    // Records the file's path and length and seeks it to offset 0.
    explicit FileWriter(std::unique_ptr<Files::File> file);
    ~FileWriter() override;
    FileWriter(const FileWriter&) = delete;
    FileWriter& operator=(const FileWriter&) = delete;

    bool write(const uint8_t* data, uint32_t length) override;
    // Closes and deletes the work file, if still held.
    void discard() override;
    // Has the work file's volume flush it as at a close, checked; the file
    // stays open. False (with the reason logged) when that failed: what the
    // work file holds is not known.
    bool finish() override;
    // The find is not whole (unreadable blocks hold zeros, or it is cut
    // short): the file is kept like a finished one, and marked.
    bool keepPartial() override {
        m_keptPartial = finish();
        return m_keptPartial;
    }
    bool isKeptPartial() const { return m_keptPartial; }
    // Bytes read at a later try, into what was written; the position stays.
    bool canWriteAt() const override { return m_file != nullptr; }
    bool writeAt(uint64_t offset, const uint8_t* data, uint32_t length) override;
    // Within what was written; the position moves to the new end.
    bool truncate(uint64_t length) override;

    // Hands the open file over; the writer holds none afterwards.
    std::unique_ptr<Files::File> releaseFile();
    const std::string& getPath() const { return m_path; }
    // The file's length when the writer was made.
    uint64_t getSize() const { return m_size; }

private:
    std::unique_ptr<Files::File> m_file;
    std::string m_path;
    uint64_t m_size = 0;
    bool m_keptPartial = false;
};

}  // namespace KXApp
