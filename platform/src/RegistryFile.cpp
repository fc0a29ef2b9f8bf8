/*
 * Keeps a registry key and its whole subtree in one binary file below an XDG configuration folder.
 * The constructor turns the root and the backslash-separated key path into a file path, and leaves
 * that path empty when the key path is unacceptable or no root folder is found; loading, storing
 * and moving aside then fail with InvalidParameter. Loading reads the file into memory and parses
 * it, while storing serializes the key and hands the bytes to the atomic writer. The serializer
 * and the parser must change together, since they define the same format from both sides.
 */
#include "platform/RegistryFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/AtomicFile.h"
#include "platform/FileRename.h"
#include "platform/LastError.h"

namespace Platform {

namespace {

constexpr char kMagic[] = "KXREGV01";
// Drops the terminating zero, which is not written to the file: 9 - 1 = 8 bytes.
constexpr size_t kMagicSize = sizeof kMagic - 1;
constexpr char kExtension[] = ".registry";

// Least significant byte first whatever the host's byte order: 0x01020304 is written as 04 03 02
// 01.
void appendU32(std::string& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

void appendBytes(std::string& out, const std::string& bytes) {
    appendU32(out, static_cast<uint32_t>(bytes.size()));
    out += bytes;
}

// Layout of a key: value count, then name, type and data of each value; subkey count, then each
// subkey's name followed by its own key in this same layout. Names and data carry a 4-byte length,
// so they may hold zero bytes. A key with one value "A" of 4 data bytes and no subkeys takes 4 + 5
// + 4 + 8 + 4 = 25 bytes.
void serialize(const RegistryKey& key, std::string& out) {
    const std::vector<std::string> values = key.getValueNames();
    appendU32(out, static_cast<uint32_t>(values.size()));
    for (const std::string& name : values) {
        // The name was just listed by this same key, so the lookup is dereferenced without a
        // check.
        const RegistryData& data = *key.queryValue(name);
        appendBytes(out, name);
        appendU32(out, data.type);
        appendBytes(out, data.bytes);
    }
    const std::vector<std::string> subkeys = key.getSubkeyNames();
    appendU32(out, static_cast<uint32_t>(subkeys.size()));
    for (const std::string& name : subkeys) {
        appendBytes(out, name);
        serialize(*key.openSubkey(name), out);
    }
}

// Reads the file's bytes with every length and count checked against what is
// left, so a damaged file can neither over-read nor make us allocate by a count.
class Parser {
public:
    // load() builds the parser before it checks the size, so the start is clamped; otherwise
    // left() would wrap around for a file shorter than the magic.
    Parser(const std::string& bytes, size_t start) : m_bytes(bytes), m_position(std::min(start, bytes.size())) {}

    // Reads what serialize() wrote and refuses duplicate names. A failure can leave the key half
    // filled, so the caller must discard it.
    bool key(RegistryKey& key, int depth) {
        // Bounds the recursion, and so the stack, that a file can cause. The top key has depth 0.
        if (depth > RegistryFile::kMaxDepth) return false;
        uint32_t count = 0;
        // The 12 bytes are name length, type and data length, with both texts empty. With 100
        // bytes left, a count above 8 is refused before the loop starts.
        if (!u32(count) || count > left() / 12) return false;  // a value takes at least 12 bytes
        for (uint32_t i = 0; i < count; ++i) {
            std::string name;
            uint32_t type = 0;
            std::string data;
            if (!text(name) || !u32(type) || !text(data) || key.queryValue(name)) return false;
            key.setValue(name, type, std::move(data));
        }
        // Here the 12 bytes are the name length and the subkey's own two counts.
        if (!u32(count) || count > left() / 12) return false;  // a subkey takes at least 12 bytes
        for (uint32_t i = 0; i < count; ++i) {
            std::string name;
            if (!text(name) || key.openSubkey(name)) return false;
            if (!this->key(key.createSubkey(name), depth + 1)) return false;
        }
        return true;
    }

    bool atEnd() const { return m_position == m_bytes.size(); }

private:
    size_t left() const { return m_bytes.size() - m_position; }

    // Each byte passes through uint8_t, since a signed char of 0x80 or more would otherwise spread
    // its sign into the higher bits.
    bool u32(uint32_t& value) {
        if (left() < 4) return false;
        value = 0;
        for (int i = 0; i < 4; ++i)
            value |= static_cast<uint32_t>(static_cast<uint8_t>(m_bytes[m_position + i])) << (8 * i);
        m_position += 4;
        return true;
    }

    bool text(std::string& out) {
        uint32_t length = 0;
        if (!u32(length) || length > left()) return false;
        out.assign(m_bytes, m_position, length);
        m_position += length;
        return true;
    }

    // Held by reference, so the bytes must outlive the parser.
    const std::string& m_bytes;
    // Never moves past the end of m_bytes, which the subtraction in left() relies on.
    size_t m_position;
};

// Only a regular file of at most kMaxFileSize bytes is read: a FIFO would
// block the read and a device could feed it without end. Anything else is
// RegistryCorrupt.
bool readWholeFile(const std::string& path, std::string& bytes) {
    // O_NONBLOCK lets the open of a FIFO return at once so that fstat can refuse it; O_NOCTTY
    // keeps a terminal from becoming the controlling one.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        // A missing key is FileNotFound, however many of its folders are missing.
        if (errno == ENOENT) setLastError(Error::FileNotFound);
        else setLastErrorFromErrno(errno, path.c_str());
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > RegistryFile::kMaxFileSize) {
        ::close(fd);
        setLastError(Error::RegistryCorrupt);
        return false;
    }
    bytes.clear();
    char buffer[64 * 1024];
    while (true) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // Saved first because close may overwrite errno.
            const int err = errno;
            ::close(fd);
            setLastErrorFromErrno(err, path.c_str());
            return false;
        }
        if (n == 0) break;
        bytes.append(buffer, static_cast<size_t>(n));
        if (bytes.size() > static_cast<size_t>(RegistryFile::kMaxFileSize)) {  // grew while being read
            ::close(fd);
            setLastError(Error::RegistryCorrupt);
            return false;
        }
    }
    ::close(fd);
    return true;
}

// Creates each missing level in turn: /home, /home/u, /home/u/.config. The empty prefix before a
// leading slash is skipped.
bool makeFolders(const std::string& folder) {
    std::string path;
    size_t start = 0;
    while (start < folder.size()) {
        size_t slash = folder.find('/', start);
        if (slash == std::string::npos) slash = folder.size();
        path = folder.substr(0, slash);
        start = slash + 1;
        if (path.empty()) continue;
        if (::mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) {
            setLastErrorFromErrno(errno, path.c_str());
            return false;
        }
    }
    // EEXIST is also the answer when a plain file has the name, so the end result is checked. stat
    // accepts a link that leads to a folder.
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        setLastError(Error::PathNotFound);
        return false;
    }
    return true;
}

// Skips empty and relative entries of a colon-separated list: "conf::/etc/xdg" gives "/etc/xdg". A
// null list gives an empty string.
std::string firstAbsoluteFolder(const char* list) {
    std::string rest = list ? list : "";
    while (!rest.empty()) {
        const auto colon = rest.find(':');
        std::string folder = rest.substr(0, colon);
        rest = colon == std::string::npos ? std::string() : rest.substr(colon + 1);
        if (!folder.empty() && folder[0] == '/') return folder;
    }
    return {};
}

}  // namespace

// Returns an empty string when neither XDG_CONFIG_HOME nor HOME yields an absolute path; the
// machine root always has its fallback.
std::string RegistryFile::rootFolder(RegistryRoot root) {
    std::string folder;
    if (root == RegistryRoot::LocalMachine) {
        folder = firstAbsoluteFolder(std::getenv("XDG_CONFIG_DIRS"));
        if (folder.empty()) folder = "/etc/xdg";
    } else {
        folder = firstAbsoluteFolder(std::getenv("XDG_CONFIG_HOME"));
        const char* home = std::getenv("HOME");
        if (folder.empty() && home && home[0] == '/') folder = std::string(home) + "/.config";
    }
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

// For the current user, "Software\App" becomes Software/App.registry below the root folder. An
// early return leaves m_path empty, which marks the object as unusable.
RegistryFile::RegistryFile(RegistryRoot root, const std::string& keyPath) : m_root(root) {
    std::string relative;
    size_t start = 0;
    // The <= gives an empty key path, or one ending in a separator, a last empty component, which
    // is then refused.
    while (start <= keyPath.size()) {
        size_t separator = keyPath.find('\\', start);
        if (separator == std::string::npos) separator = keyPath.size();
        const std::string component = keyPath.substr(start, separator - start);
        start = separator + 1;
        // Components become folder names: nothing may lead out of the root.
        if (component.empty() || component == "." || component == ".." ||
            component.find_first_of(std::string("/\0", 2)) != std::string::npos)
            return;
        relative += "/" + component;
    }
    const std::string folder = rootFolder(root);
    if (!folder.empty()) m_path = folder + relative + kExtension;
}

// Leaves the last error alone, and is simply false for an unusable path.
bool RegistryFile::exists() const {
    struct stat st {};
    return !m_path.empty() && ::stat(m_path.c_str(), &st) == 0;
}

// The key is emptied first, so after a failure the caller holds no old or half-read content.
bool RegistryFile::load(RegistryKey& key) const {
    key = RegistryKey();
    if (m_path.empty()) {
        setLastError(Error::InvalidParameter);
        return false;
    }
    std::string bytes;
    if (!readWholeFile(m_path, bytes)) return false;
    RegistryKey loaded;
    Parser parser(bytes, kMagicSize);
    // The order matters: the magic is compared before anything is parsed, and bytes left over
    // after the top key also count as damage.
    if (bytes.size() < kMagicSize || bytes.compare(0, kMagicSize, kMagic) != 0 || !parser.key(loaded, 0) ||
        !parser.atEnd()) {
        setLastError(Error::RegistryCorrupt);
        return false;
    }
    key = std::move(loaded);
    return true;
}

// An empty key makes a 16-byte file: the magic and two zero counts.
bool RegistryFile::create() const { return store(RegistryKey(), false); }

// The new base name, such as App.registry.damaged, is not one the constructor would build for App,
// so the key's own path becomes free.
bool RegistryFile::moveAside(std::string& keptAs) const {
    if (m_path.empty()) {
        setLastError(Error::InvalidParameter);
        return false;
    }
    return renameToFreeName(m_path, m_path + ".damaged", 999, keptAs);
}

bool RegistryFile::save(const RegistryKey& key) const { return store(key, true); }

bool RegistryFile::store(const RegistryKey& key, bool replace) const {
    if (m_path.empty()) {
        setLastError(Error::InvalidParameter);
        return false;
    }
    // m_path starts with an absolute folder, so rfind finds a slash.
    if (!makeFolders(m_path.substr(0, m_path.rfind('/')))) return false;
    std::string bytes = kMagic;
    serialize(key, bytes);
    // A user's settings are private; the machine-wide ones are for every user to read.
    const mode_t mode = m_root == RegistryRoot::CurrentUser ? 0600 : 0644;
    return writeFileAtomically(m_path, bytes.data(), bytes.size(), replace, mode);
}

}  // namespace Platform
