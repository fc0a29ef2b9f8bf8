#include "ScanHandler.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <memory>

#include "SinkWriter.h"
#include "engine/Kestrix.h"
#include "engine/RecoverableFile.h"
#include "framework/ErrorMap.h"
#include "platform/WinError.h"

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

}  // namespace

ScanHandler::ScanHandler(Sink sink, std::string outDir) : m_sink(sink), m_outDir(std::move(outDir)) {}

bool ScanHandler::handleProgress(uint64_t, uint64_t, uint64_t, uint64_t) { return true; }

bool ScanHandler::handleDefect(uint64_t, uint32_t blockCount) {
    ++m_defects;
    m_defectBlocks += blockCount;
    return true;
}

bool ScanHandler::handleBlocksRead(uint64_t firstBlock, uint32_t blockCount) {
    m_blocksRead.add(firstBlock, blockCount);
    return true;
}

bool ScanHandler::handleFileRecoverable(const KX::RecoverableFile& file, KX::FileWriter*& writer) {
    ++m_offered;
    std::unique_ptr<SinkWriter> sink;
    if (m_sink != Sink::files) {
        sink = std::make_unique<SinkWriter>(std::string(), m_sink == Sink::hash);
    } else if (file.isFileSystemFind()) {
        std::string folder;
        if (!makeFolders(m_outDir, file.getPath(), folder)) {
            std::fprintf(stderr, "kxscan: cannot create a folder under %s\n", folder.c_str());
            ++m_unsaved;
            return true;
        }
        // Two entries of one name (a live and a deleted one), or a file already
        // there, both keep their data: the later one gets a numbered name.
        const std::string name = safeComponent(file.getName());
        std::string path = folder + "/" + name;
        for (uint32_t n = 1;; ++n) {
            sink = std::make_unique<SinkWriter>(path, false);
            if (sink->isOpen() || sink->getLastError() != Platform::Error::AlreadyExists) break;
            path = folder + "/" + name + "~" + std::to_string(n);
        }
        if (!sink->isOpen()) {
            reportUnsaved(*sink, file.getSize());
            return true;
        }
    } else {
        // Numbers already taken in the folder (an earlier run's finds, the
        // user's own files) are skipped, never replaced.
        const char* extension = KX::getFileTypeExtension(file.getFileType());
        for (;;) {
            char name[64];
            std::snprintf(name, sizeof name, "/File%06u.%s", m_nextNumber++, *extension ? extension : "bin");
            sink = std::make_unique<SinkWriter>(m_outDir + name, false);
            if (sink->isOpen() || sink->getLastError() != Platform::Error::AlreadyExists) break;
        }
        if (!sink->isOpen()) {
            reportUnsaved(*sink, file.getSize());
            return true;  // go on with the scan; the exit status tells
        }
    }
    writer = sink.release();
    return true;
}

bool ScanHandler::handleFileRecoveryCompleted(const KX::RecoverableFile& file, KX::FileWriter* writer) {
    std::unique_ptr<SinkWriter> sink(static_cast<SinkWriter*>(writer));
    if (sink->getSize() != file.getSize() || (m_sink == Sink::files && !sink->isSaved())) {
        ++m_canceled;
        reportUnsaved(*sink, file.getSize());
    } else {
        ++m_completed;
        m_bytesWritten += sink->getSize();
        if (m_sink == Sink::hash) m_hashes.emplace_back(sink->getCrc(), sink->getSize());
    }
    return true;
}

bool ScanHandler::handleFileRecoveryCanceled(const KX::RecoverableFile& file, KX::FileWriter* writer) {
    std::unique_ptr<SinkWriter> sink(static_cast<SinkWriter*>(writer));
    ++m_canceled;
    reportUnsaved(*sink, file.getSize());
    return true;
}

void ScanHandler::reportUnsaved(const SinkWriter& sink, uint64_t size) {
    ++m_unsaved;
    const std::string name = sink.getPath().empty() ? "a find" : sink.getPath();
    const std::string why = sink.getLastError() ? Utils::getOSErrorText(sink.getLastError())
                                                : "its data could not be read";
    std::fprintf(stderr, "kxscan: %s (%llu bytes) was not saved: %s\n", name.c_str(),
                 (unsigned long long)size, why.c_str());
}

}  // namespace KxScan
