#pragma once
// The FileWriter kxscan hands out: keeps a CRC-32 and the byte count, and for the
// file sink also writes the bytes into the output folder. The data goes to a new
// file without a name (with the user's umask), or where the file system cannot
// make one, under a temporary name (created with O_EXCL, so nothing is
// replaced); finish() gives it its final name, keepPartial() a name that says
// it is partial (both never replace a file: a taken name gets "~N"), and
// discard() removes it. writeAt() writes bytes read at a later try into the
// file (a writer without a file cannot: its CRC is of the bytes as written). A run that is killed leaves at most temporary names.
#include <cstdint>
#include <memory>
#include <string>

#include "engine/FileWriter.h"
#include "platform/FileRename.h"

namespace KxScan {

class SinkWriter : public KX::FileWriter {
public:
    // No file, only the count (and the CRC when `hash`).
    explicit SinkWriter(bool hash);
    // A file named `name` in the open folder `folderFd` (shared with its
    // owner; shown as `folder` in messages). See isOpen and getLastError.
    SinkWriter(std::shared_ptr<const int> folderFd, std::string folder, std::string name);
    ~SinkWriter() override;
    SinkWriter(const SinkWriter&) = delete;
    SinkWriter& operator=(const SinkWriter&) = delete;

    // False when the output file could not be created.
    bool isOpen() const { return !m_file || m_pending.descriptor() >= 0; }
    // The errno of the failed create, write, close or rename (0: none).
    int getLastError() const { return m_error; }

    bool write(const uint8_t* data, uint32_t length) override;
    void discard() override;
    // False where the file could not be closed or named (getLastError).
    bool finish() override;
    bool keepPartial() override;
    bool canWriteAt() const override { return m_file; }
    bool writeAt(uint64_t offset, const uint8_t* data, uint32_t length) override;
    // Within the bytes written, for a writer with a file.
    bool truncate(uint64_t length) override;

    // True after finish() when every byte reached the file under its final name.
    bool isSaved() const { return m_saved; }
    // True after keepPartial() when the data is kept under a partial name.
    bool isKeptPartial() const { return m_keptPartial; }
    // True after keepPartial(), file or not: every byte was taken, the find is
    // not whole.
    bool tookPartial() const { return m_tookPartial; }
    uint32_t getCrc() const { return m_crc; }
    uint64_t getSize() const { return m_size; }
    // Where the data is (or was meant to go): folder/name, empty without a file.
    std::string getPath() const { return m_file ? m_folder + "/" + m_name : std::string(); }

private:
    // Names the file `wanted` (or its "~N" variants) and closes it; false with
    // the error set and nothing left behind.
    bool place(const std::string& wanted);
    // Writes the whole of `data` at `offset` of the file; the errno, 0 when written.
    int writeFile(uint64_t offset, const uint8_t* data, uint32_t length);

    bool m_file = false;
    bool m_hash = false;
    std::shared_ptr<const int> m_folderFd;
    std::string m_folder;
    std::string m_name;
    Platform::PendingFile m_pending;
    int m_error = 0;
    bool m_saved = false;
    bool m_keptPartial = false;
    bool m_tookPartial = false;
    uint32_t m_crc = 0;
    uint64_t m_size = 0;
};

}  // namespace KxScan
