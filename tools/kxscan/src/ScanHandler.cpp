#include "ScanHandler.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include "SinkWriter.h"
#include "engine/Kestrix.h"
#include "engine/RecoverableFile.h"

namespace KxScan {

namespace {

// One path component as the medium gave it, made harmless: no separators, no
// "." or "..", never empty.
std::string safeComponent(std::string name) {
    for (char& c : name)
        if (c == '/' || c == '\0') c = '_';
    if (name.empty() || name == "." || name == "..") name = "_" + name;
    return name;
}

// Creates the folders of `relative` ("a/b/") under `base`; false on failure.
bool makeFolders(const std::string& base, const std::string& relative, std::string& folder) {
    folder = base;
    size_t start = 0;
    while (start < relative.size()) {
        size_t slash = relative.find('/', start);
        if (slash == std::string::npos) slash = relative.size();
        folder += "/" + safeComponent(relative.substr(start, slash - start));
        if (::mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) return false;
        start = slash + 1;
    }
    return true;
}

bool exists(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace

ScanHandler::ScanHandler(Sink sink, std::string outDir) : m_sink(sink), m_outDir(std::move(outDir)) {}

bool ScanHandler::handleProgress(uint64_t, uint64_t, uint64_t, uint64_t) { return true; }

bool ScanHandler::handleDefect(uint64_t, uint32_t blockCount) {
    ++m_defects;
    m_defectBlocks += blockCount;
    return true;
}

bool ScanHandler::handleBlocksRead(uint64_t, uint32_t blockCount) {
    m_blocksRead += blockCount;
    return true;
}

bool ScanHandler::handleFileRecoverable(const KX::RecoverableFile& file, KX::FileWriter*& writer) {
    ++m_offered;
    std::string path;
    if (m_sink == Sink::files && file.isFileSystemFind()) {
        std::string folder;
        if (!makeFolders(m_outDir, file.getPath(), folder)) {
            std::fprintf(stderr, "kxscan: cannot create a folder under %s\n", folder.c_str());
            return true;
        }
        // Two entries of one name (a live and a deleted one) both keep their
        // data: the later one gets a numbered name, nothing is overwritten.
        const std::string name = safeComponent(file.getName());
        path = folder + "/" + name;
        for (uint32_t n = 1; exists(path); ++n) path = folder + "/" + name + "~" + std::to_string(n);
    } else if (m_sink == Sink::files) {
        const char* extension = KX::getFileTypeExtension(file.getFileType());
        char name[64];
        std::snprintf(name, sizeof name, "/File%06u.%s", m_nextNumber++, *extension ? extension : "bin");
        path = m_outDir + name;
    }
    auto* sink = new SinkWriter(path, m_sink == Sink::hash);
    if (!sink->isOpen()) {
        std::fprintf(stderr, "kxscan: cannot create %s\n", path.c_str());
        delete sink;
        return true;  // skip this find, go on with the scan
    }
    writer = sink;
    return true;
}

bool ScanHandler::handleFileRecoveryCompleted(const KX::RecoverableFile& file, KX::FileWriter* writer) {
    auto* sink = static_cast<SinkWriter*>(writer);
    if (sink->getSize() != file.getSize()) {
        // The output could not be completed (the file could not be closed).
        ++m_canceled;
    } else {
        ++m_completed;
        m_bytesWritten += sink->getSize();
        if (m_sink == Sink::hash) m_hashes.emplace_back(sink->getCrc(), sink->getSize());
    }
    delete sink;
    return true;
}

bool ScanHandler::handleFileRecoveryCanceled(const KX::RecoverableFile&, KX::FileWriter* writer) {
    ++m_canceled;
    delete static_cast<SinkWriter*>(writer);
    return true;
}

}  // namespace KxScan
