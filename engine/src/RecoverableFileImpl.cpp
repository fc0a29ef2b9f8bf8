/*
 * Builds the two kinds of record, one for a file found by its content and one for a file found
 * through a file system. Each factory starts from a default record, so a field it does not set
 * keeps its default.
 */
#include "engine/RecoverableFileImpl.h"

#include <utility>

namespace KX {

RecoverableFileImpl RecoverableFileImpl::makeContentFind(uint64_t size, uint32_t fileType) {
    RecoverableFileImpl record;
    record.m_contentFind = true;
    // A content find is marked deleted in every case, and its name and path stay at their
    // defaults.
    record.m_deleted = true;
    record.m_size = size;
    record.m_fileType = fileType;
    return record;
}

RecoverableFileImpl RecoverableFileImpl::makeFileSystemFind(std::string name,
                                                            const char* fileSystemName,
                                                            std::string path, bool deleted,
                                                            uint64_t size) {
    RecoverableFileImpl record;
    record.m_contentFind = false;
    record.m_name = std::move(name);
    record.m_fileSystemName = fileSystemName;
    record.m_path = std::move(path);
    record.m_deleted = deleted;
    record.m_size = size;
    record.m_fileType = 0;
    return record;
}

}  // namespace KX
