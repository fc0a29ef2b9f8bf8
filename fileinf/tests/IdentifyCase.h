#pragma once
// One row of a table of identification cases: data, the FileType expected
// and element texts expected (an empty text: the element is absent).
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "fileinf/FileInfo.h"
#include "fileinf/FileTypes.h"
#include "fileinf/Identify.h"

namespace FileInfTest {

using Texts = std::vector<std::pair<FileInfoElement, std::string>>;

struct IdentifyCase {
    std::string name;
    std::vector<uint8_t> data;
    uint32_t type;
    Texts texts;
};

inline std::unique_ptr<FileInfo> identifyBytes(const std::vector<uint8_t>& bytes) {
    return FileInf::identifyBuffer(bytes.data(), uint32_t(bytes.size()));
}

inline void expectIdentified(const IdentifyCase& c) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<FileInfo> info = identifyBytes(c.data);
    EXPECT_EQ(info->getFileType(), c.type) << FileInf::getFileTypeName(info->getFileType());
    for (const auto& [element, text] : c.texts)
        EXPECT_EQ(info->getElementText(element), text) << FileInf::getFileInfoElementName(element);
}

}  // namespace FileInfTest
