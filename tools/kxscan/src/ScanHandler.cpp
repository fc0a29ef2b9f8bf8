#include "ScanHandler.h"

#include <cstdio>

#include "SinkWriter.h"
#include "engine/Kestrix.h"
#include "engine/RecoverableFile.h"

namespace KxScan {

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
    if (m_sink == Sink::files) {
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
