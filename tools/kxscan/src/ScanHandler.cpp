#include "ScanHandler.h"

#include <cstdio>
#include <memory>

#include "SinkWriter.h"
#include "engine/Kestrix.h"
#include "engine/RecoverableFile.h"
#include "framework/ErrorMap.h"
#include "platform/WinError.h"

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
    std::unique_ptr<SinkWriter> sink;
    if (m_sink != Sink::files) {
        sink = std::make_unique<SinkWriter>(std::string(), m_sink == Sink::hash);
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
