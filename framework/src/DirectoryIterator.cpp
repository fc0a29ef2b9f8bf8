/*
 * Walks a folder one entry at a time, copying the attributes of the current entry into members.
 * The constructor already steps to the first entry, so callers test for validity before calling
 * next().
 */
#include "framework/DirectoryIterator.h"

#include "platform/PosixFileSystem.h"

namespace Files {

DirectoryIterator::DirectoryIterator(const std::string& folder)
    : m_listing(std::make_unique<Platform::DirectoryListing>(folder)), m_folder(folder) {
    // An empty folder gets no slash, which would turn it into the root.
    if (!m_folder.empty() && m_folder.back() != '/') m_folder += '/';
    next();
}

DirectoryIterator::~DirectoryIterator() = default;

void DirectoryIterator::next() {
    Platform::FileAttributes attributes;
    if (!m_listing || !m_listing->next(m_name, attributes)) {
        m_listing.reset();  // the listing is over: release it now
        m_name.clear();
        attributes = {};
    }
    m_size = attributes.size;
    m_lastWriteTime = attributes.lastWriteTime;
    m_creationTime = attributes.creationTime;
    m_lastAccessTime = attributes.lastAccessTime;
    m_isDirectory = attributes.isDirectory;
    m_isReparsePoint = attributes.isSymlink;
}

}  // namespace Files
