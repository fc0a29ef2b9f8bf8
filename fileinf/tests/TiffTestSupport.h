#pragma once
// Shared pieces of the TIFF and JPEG tests: a parser over plain bytes, a log
// recorder, corpus lookup and procedural views for data far larger than memory.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "MemoryDataView.h"
#include "fileinf/TiffParser.h"
#include "framework/Log.h"
#include "framework/LogDispatcher.h"
#include "testsupport/Corpus.h"

namespace TiffTest {

// A memory view with 512-byte blocks that serves any read inside the data.
inline std::unique_ptr<FileInfTest::MemoryDataView> memoryView(const std::vector<uint8_t>& bytes) {
    return std::make_unique<FileInfTest::MemoryDataView>(bytes, 512, 65536, false);
}

// A view and a TiffParser over it, parsed on construction.
struct ParsedTiff {
    explicit ParsedTiff(const std::vector<uint8_t>& bytes, uint64_t headerOffset = 0)
        : view(memoryView(bytes)), parser(view.get(), headerOffset), result(parser.parse()) {}
    std::unique_ptr<FileInfTest::MemoryDataView> view;
    FileInf::TiffParser parser;
    int result;
};

// Records every log entry while it lives.
class LogRecorder : public Log::LogDispatcher {
public:
    LogRecorder() : m_previous(Log::getDispatcher()) { Log::setDispatcher(this); }
    ~LogRecorder() override { Log::setDispatcher(m_previous); }

    std::vector<std::string> texts;
    std::vector<LogLevel> levels;

    int countContaining(const std::string& part) const {
        return int(std::count_if(texts.begin(), texts.end(),
                                 [&](const std::string& text) { return text.find(part) != std::string::npos; }));
    }

protected:
    void write(const LogEntry& entry) override {
        texts.push_back(entry.getText());
        levels.push_back(entry.getLevel());
    }

private:
    Log::LogDispatcher* m_previous;
};

inline std::filesystem::path corpusFile(const std::string& name) { return TestSupport::corpusSample(name); }

inline std::vector<uint8_t> readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A view of `size` bytes that holds nothing: a generator writes each requested
// range into a scratch buffer. For media of gigabytes in tests.
class ProceduralView : public Utils::DataView {
public:
    using Generator = std::function<void(uint64_t offset, uint8_t* out, uint32_t length)>;

    ProceduralView(uint64_t size, Generator generator) : m_size(size), m_generator(std::move(generator)) {}

    uint32_t getBlockSize() const override { return 512; }
    uint64_t getBlockCount() const override { return (m_size + 511) / 512; }
    uint32_t getMaxDataLength() const override { return 65536; }
    uint64_t alignOffset(uint64_t offset) const override { return offset / 65536 * 65536; }
    const uint8_t* getData(uint64_t offset, uint32_t length) override {
        ++reads;
        if (length == 0 || length > 1u << 24 || offset >= getSize() || length > getSize() - offset) return nullptr;
        m_buffer.resize(length);
        m_generator(offset, m_buffer.data(), length);
        return m_buffer.data();
    }

    uint64_t reads = 0;

private:
    uint64_t m_size;
    Generator m_generator;
    std::vector<uint8_t> m_buffer;
};

// Copies the part of `piece` (placed at `at`) that overlaps [offset, offset + length).
inline void overlay(const std::vector<uint8_t>& piece, uint64_t at, uint64_t offset, uint8_t* out, uint32_t length) {
    const uint64_t begin = std::max(offset, at);
    const uint64_t end = std::min(offset + length, at + piece.size());
    if (begin < end) std::memcpy(out + (begin - offset), piece.data() + (begin - at), end - begin);
}

}  // namespace TiffTest
