#pragma once
// The FileWriter kxscan hands out: keeps a CRC-32 and the byte count, and for the
// file sink also writes the bytes into a file (removed again on discard).
#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/FileWriter.h"

namespace KxScan {

class SinkWriter : public KX::FileWriter {
public:
    // An empty path: no file, only the count (and the CRC when `hash`).
    SinkWriter(std::string path, bool hash);
    ~SinkWriter() override;

    // False when the output file cannot be created.
    bool isOpen() const { return m_path.empty() || m_file != nullptr; }

    bool write(const uint8_t* data, uint32_t length) override;
    void discard() override;
    void finish() override;

    uint32_t getCrc() const { return m_crc; }
    uint64_t getSize() const { return m_size; }
    const std::string& getPath() const { return m_path; }

private:
    void close();

    std::string m_path;
    bool m_hash;
    std::FILE* m_file = nullptr;
    uint32_t m_crc = 0;
    uint64_t m_size = 0;
};

}  // namespace KxScan
