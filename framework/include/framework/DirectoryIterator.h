#pragma once
// One folder listing, entry by entry, in the system's order (including "."
// and ".."). A folder that cannot be listed gives an empty iterator at once.
// Used by one thread; the destructor ends the listing.
#include <cstdint>
#include <memory>
#include <string>

namespace Platform {
class DirectoryListing;
}

namespace Files {

class DirectoryIterator {
public:
    // `folder` is listed; getFolder() is it with a trailing "/" added (an empty
    // path stays empty and lists the current folder).
    explicit DirectoryIterator(const std::string& folder);
    ~DirectoryIterator();
    DirectoryIterator(const DirectoryIterator&) = delete;
    DirectoryIterator& operator=(const DirectoryIterator&) = delete;

    // Moves to the next entry; after the last one the iterator is empty.
    void next();
    bool isValid() const { return !m_name.empty(); }

    const std::string& getName() const { return m_name; }
    std::string getPath() const { return m_folder + m_name; }
    const std::string& getFolder() const { return m_folder; }
    uint64_t getSize() const { return m_size; }
    // Microseconds since 1970-01-01 UTC; 0 when unknown.
    uint64_t getLastWriteTime() const { return m_lastWriteTime; }
    uint64_t getCreationTime() const { return m_creationTime; }
    uint64_t getLastAccessTime() const { return m_lastAccessTime; }
    // A symbolic link shows its target's kind and is marked a reparse point.
    bool isDirectory() const { return m_isDirectory; }
    bool isReparsePoint() const { return m_isReparsePoint; }
    bool isFile() const { return isValid() && !m_isDirectory; }

private:
    std::unique_ptr<Platform::DirectoryListing> m_listing;
    std::string m_folder;
    std::string m_name;
    uint64_t m_size = 0;
    uint64_t m_lastWriteTime = 0;
    uint64_t m_creationTime = 0;
    uint64_t m_lastAccessTime = 0;
    bool m_isDirectory = false;
    bool m_isReparsePoint = false;
};

}  // namespace Files
