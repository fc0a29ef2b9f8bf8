#pragma once
// The FileWriter kxscan hands out: keeps a CRC-32 and the byte count, and for the
// file sink also writes the bytes into a new file. The file is created with
// O_EXCL, so an existing file is never replaced, and a discard removes only the
// file this writer created.
#include <cstdint>
#include <string>

#include "engine/FileWriter.h"

namespace KxScan {

class SinkWriter : public KX::FileWriter {
public:
    // An empty path: no file, only the count (and the CRC when `hash`).
    // Otherwise creates the file; see isOpen and getLastError.
    SinkWriter(std::string path, bool hash);
    ~SinkWriter() override;
    SinkWriter(const SinkWriter&) = delete;
    SinkWriter& operator=(const SinkWriter&) = delete;

    // False when the output file could not be created.
    bool isOpen() const { return m_path.empty() || m_fd >= 0; }
    // The system error of the failed create, write or close (0: none).
    uint32_t getLastError() const { return m_error; }

    bool write(const uint8_t* data, uint32_t length) override;
    void discard() override;
    void finish() override;

    // True after finish() when every byte reached the file.
    bool isSaved() const { return m_saved; }
    uint32_t getCrc() const { return m_crc; }
    uint64_t getSize() const { return m_size; }
    const std::string& getPath() const { return m_path; }

private:
    bool close();

    std::string m_path;
    bool m_hash;
    int m_fd = -1;
    uint32_t m_error = 0;
    bool m_saved = false;
    uint32_t m_crc = 0;
    uint64_t m_size = 0;
};

}  // namespace KxScan
