#pragma once
// The shared sample corpus (KX_CORPUS_DIR, defined for every test executable).
// Every test that reads it starts with KX_SKIP_WITHOUT_CORPUS(), so that a
// machine without the corpus skips them all with the same message instead of
// failing some and passing others on empty input.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace TestSupport {

inline std::filesystem::path corpusSample(const std::string& name) {
    return std::filesystem::path(KX_CORPUS_DIR) / "format-samples" / name;
}

// The bytes of a sample; empty when it cannot be read.
inline std::vector<uint8_t> corpusBytes(const std::string& name) {
    std::ifstream in(corpusSample(name), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    const std::string text = bytes.str();
    return std::vector<uint8_t>(text.begin(), text.end());
}

inline bool corpusPresent() { return std::filesystem::is_directory(corpusSample("")); }

}  // namespace TestSupport

#define KX_SKIP_WITHOUT_CORPUS()                                                                          \
    if (!TestSupport::corpusPresent())                                                                    \
    GTEST_SKIP() << "the sample corpus is missing at " << TestSupport::corpusSample("").string()          \
                 << " (see README: tests that need it are skipped)"
