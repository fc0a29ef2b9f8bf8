#include "diagnosticsops/OperationFormat.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "diagnosticsops/PartitionType.h"
#include "diagnosticsops/QZMDevice.h"
#include "diagnosticsops/VolumeDismounter.h"
#include "framework/ErrorMap.h"
#include "framework/LogEntry.h"
#include "framework/ProcessRunner.h"
#include "framework/TextUtils.h"
#include "framework/TranslationVariables.h"
#include "platform/DirectDevice.h"

namespace {

// The makers live in the administrators' folders, which a desktop user's PATH
// may lack.
std::string findProgram(const std::string& name) {
    std::string folders = std::getenv("PATH") ? std::getenv("PATH") : "";
    folders += ":/usr/sbin:/sbin:/usr/bin:/bin";
    size_t start = 0;
    while (start <= folders.size()) {
        const size_t end = std::min(folders.find(':', start), folders.size());
        const std::string folder = folders.substr(start, end - start);
        if (!folder.empty()) {
            std::error_code ec;
            const std::filesystem::path candidate = std::filesystem::path(folder) / name;
            if (std::filesystem::is_regular_file(candidate, ec)) return candidate.string();
        }
        start = end + 1;
    }
    return {};
}

// The name a person knows for blkid's TYPE.
std::string fileSystemName(const std::string& type) {
    return type == "vfat" ? "FAT" : type == "ntfs" ? "NTFS" : type == "exfat" ? "exFAT" : type;
}

}  // namespace

OperationFormat::OperationFormat(std::string deviceIdentifier)
    : OperationIO(std::move(deviceIdentifier), okRepairFormat) {}

OperationFormat::~OperationFormat() {
    // Nothing is learnt any more for a format that goes, and a probe still
    // waiting for the card is left to end on its own.
    m_learnWhenStopped = false;
    finalize();
    std::lock_guard lock(m_stoppedLock);
    if (m_flush) m_flush->terminateWithin(0);
    if (m_probe) m_probe->terminateWithin(0);
    if (m_startReader) m_startReader->terminateWithin(0);
}

void OperationFormat::exportProperties(Translation::Variables& variables) {
    OperationIO::exportProperties(variables);
    Translation::setVariable("OperationFileSystem", variables, getFileSystemName(m_fileSystem));
    Translation::setVariable("OperationQuickFormat", variables, m_quick ? "true" : "false");
    Translation::setVariable("OperationToolName", variables, buildCommand("", 0).front());
    Translation::setVariable("OperationToolMessage", variables, getToolMessage());
    if (const uint32_t exitCode = m_toolExitCode) Translation::setVariableValue(variables, "OperationToolExitCode", exitCode);
    if (const uint32_t bits = m_madeFatBits) Translation::setVariable("OperationFatType", variables, "FAT" + std::to_string(bits));
    std::lock_guard lock(m_stoppedLock);
    // Cancelled, the run is told ended before finalize() has stopped the
    // maker: what the volume holds is not known yet, or nothing was written.
    std::string outcome = m_stoppedOutcome;
    if (outcome.empty() && getStatus().result == resCancelled) outcome = m_makerStarted ? "writing" : "untouched";
    if (!outcome.empty()) Translation::setVariable("OperationStoppedVolume", variables, outcome);
    if (!m_stoppedFileSystem.empty())
        Translation::setVariable("OperationStoppedFileSystem", variables, m_stoppedFileSystem);
    if (!m_earlierFileSystem.empty())
        Translation::setVariable("OperationEarlierFileSystem", variables, m_earlierFileSystem);
}

bool OperationFormat::takeLateChange() {
    std::lock_guard lock(m_stoppedLock);
    if (m_flush) {
        if (m_flush->isRunning()) return false;
        // Every write the maker left reached the card: what it holds now is
        // what blkid reads, not the system's cache of it.
        m_flush.reset();
        if (!startProbe()) {
            m_stoppedOutcome = "unknown";
            return true;
        }
        m_startReader = startStartReader();
        return false;
    }
    if (!m_probe || m_probe->isRunning()) return false;
    if (m_startReader && m_startReader->isRunning()) return false;
    // blkid: 0 a file system found, 2 none; anything else tells nothing.
    const uint32_t exitCode = m_probe->getExitCode();
    std::string type, uuid, line;
    while (m_probe->readStdoutLine(line)) {
        line = Utils::trim(line, " \t\r\n");
        if (line.rfind("TYPE=", 0) == 0) type = line.substr(5);
        if (line.rfind("UUID=", 0) == 0) uuid = line.substr(5);
    }
    m_probe.reset();
    const StartNow start = compareStart();
    const Devices::VolumePlace& before = getRecordedVolumePlace();
    if (exitCode == 2 || (exitCode == 0 && type.empty())) {
        m_stoppedOutcome = start == StartNow::Same ? "none" : start == StartNow::Changed ? "overwritten" : "notCompared";
        if (start == StartNow::Changed && before.fileSystemKnown) m_earlierFileSystem = fileSystemName(before.fileSystemType);
    } else if (exitCode != 0) {
        m_stoppedOutcome = "unknown";
    } else {
        // Without a record of the file system before, an unchanged start
        // (where its boot sector lies) tells it is the one held before.
        const bool earlier = before.fileSystemKnown
                                 ? before.fileSystemType == type && before.fileSystemUuid == uuid
                                 : start == StartNow::Same;
        m_stoppedOutcome = earlier ? "earlier" : "new";
        m_stoppedFileSystem = fileSystemName(type);
    }
    KX_LOG(Log::llInfo) << "Format of " << m_node << " stopped: the volume holds " << m_stoppedOutcome << " "
                        << m_stoppedFileSystem;
    return true;
}

OperationFormat::StartNow OperationFormat::compareStart() {
    std::string now;
    if (m_startReader && m_startReader->getExitCode() == 0) {
        char buffer[8192];
        while (now.size() <= kStartBytes) {
            const uint32_t got = m_startReader->readStdout(sizeof buffer, buffer);
            if (got == 0) break;
            now.append(buffer, got);
        }
    }
    m_startReader.reset();
    // Compared only in full: a read cut short tells nothing of the rest.
    const uint64_t expected = std::min<uint64_t>(kStartBytes, m_volumeBytes);
    if (m_startBefore.size() != expected || now.size() != expected) return StartNow::NotCompared;
    return now == m_startBefore ? StartNow::Same : StartNow::Changed;
}

std::unique_ptr<ProcessRunner> OperationFormat::startStartReader() const {
    auto reader = std::make_unique<ProcessRunner>();
    const std::string program = findProgram("head");
    reader->setProgram(program);
    reader->addArgument("-c");
    reader->addArgument(std::to_string(std::min<uint64_t>(kStartBytes, m_volumeBytes)));
    reader->addArgument(m_node);
    if (program.empty() || !reader->start()) return nullptr;
    return reader;
}

std::string OperationFormat::readStart() const {
    const uint64_t wanted = std::min<uint64_t>(kStartBytes, m_volumeBytes);
    const int fd = ::open(m_node.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    std::string bytes(wanted, '\0');
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got = ::pread(fd, &bytes[done], bytes.size() - done, static_cast<off_t>(done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += static_cast<size_t>(got);
    }
    ::close(fd);
    if (done != bytes.size()) return {};
    return bytes;
}

void OperationFormat::learnStoppedVolume() {
    // `sync NODE` ends once the node's cached writes are on the card; the
    // probe starts after it (takeLateChange).
    auto flush = std::make_unique<ProcessRunner>();
    const std::string program = findProgram("sync");
    flush->setProgram(program);
    flush->addArgument(m_node);
    std::lock_guard lock(m_stoppedLock);
    m_stoppedOutcome = "writing";
    m_stoppedFileSystem.clear();
    m_earlierFileSystem.clear();
    if (program.empty() || !flush->start()) {
        m_stoppedOutcome = "unknown";
        return;
    }
    m_flush = std::move(flush);
}

bool OperationFormat::startProbe() {
    auto probe = std::make_unique<ProcessRunner>();
    const std::string program = findProgram("blkid");
    probe->setProgram(program);
    for (const char* argument : {"-p", "-o", "export"}) probe->addArgument(argument);
    probe->addArgument(m_node);
    if (program.empty() || !probe->start()) return false;
    m_probe = std::move(probe);
    return true;
}

uint32_t OperationFormat::getFatBits(uint64_t volumeBytes, uint32_t sectorBytes) {
    if (volumeBytes > kFat32Threshold) return 32;
    if (volumeBytes < (16u << 20)) return 12;
    // mkfs.fat starts FAT16 at 4 sectors per cluster and refuses fewer than
    // about 4085 clusters. Estimated low (one reserved sector, 512 root
    // entries, two FATs, a cluster lost to alignment), with a margin: a
    // volume near the limit gets FAT12, which it always holds.
    constexpr uint64_t kSectorsPerCluster = 4;
    constexpr uint64_t kFat16MinimumClusters = 4085 + 16;
    const uint64_t sector = std::max<uint32_t>(sectorBytes, 512);
    const uint64_t sectors = volumeBytes / sector;
    const uint64_t rootSectors = (512 * 32 + sector - 1) / sector;
    const uint64_t fatSectors = ((sectors / kSectorsPerCluster + 2) * 2 + sector - 1) / sector;
    const uint64_t overhead = 1 + rootSectors + 2 * fatSectors + kSectorsPerCluster;
    const uint64_t clusters = sectors > overhead ? (sectors - overhead) / kSectorsPerCluster : 0;
    return clusters >= kFat16MinimumClusters ? 16 : 12;
}

std::string OperationFormat::getToolMessage() {
    std::lock_guard lock(m_messageLock);
    return m_toolMessage;
}

std::string OperationFormat::getFileSystemName(int32_t fileSystem) {
    switch (fileSystem) {
    case ffsFAT: return "FAT";
    case ffsNTFS: return "NTFS";
    default: return "";
    }
}

uint8_t OperationFormat::getPartitionType(uint64_t volumeBytes, uint32_t sectorBytes) const {
    if (m_fileSystem == ffsNTFS) return PartitionType::kNtfs;
    const uint32_t bits = getFatBits(volumeBytes, sectorBytes);
    return bits == 32 ? PartitionType::kFat32 : bits == 16 ? PartitionType::kFat16 : PartitionType::kFat12;
}

std::vector<std::string> OperationFormat::buildCommand(const std::string& node, uint64_t volumeBytes,
                                                       uint32_t sectorBytes) const {
    if (m_fileSystem == ffsNTFS) {
        // -F: the node may be a whole device rather than a partition.
        std::vector<std::string> command{"mkfs.ntfs", "-F"};
        if (m_quick) command.push_back("-Q");
        command.push_back(node);
        return command;
    }
    std::vector<std::string> command{"mkfs.fat", "-F"};
    command.push_back(std::to_string(getFatBits(volumeBytes, sectorBytes)));
    if (!m_quick) command.push_back("-c");
    command.push_back(node);
    return command;
}

ResultCode OperationFormat::initialize(QZMDevice& device) {
    m_device = &device;
    m_makerStarted = false;
    m_toolExitCode = 0;
    m_madeFatBits = 0;
    m_makerPercent = -1;
    if (device.getDeviceClass() != Devices::dcLogical) return resInvalidParameter;
    m_node = device.getDevicePath();
    if (m_node.empty()) return resInvalidParameter;
    m_volumeBytes = static_cast<uint64_t>(device.getBlockSize()) * device.getBlockCount();
    // An unwritable or missing node fails here with its own error rather than
    // as an exit code of the maker.
    Platform::DirectDevice probe;
    const Platform::WinError error = probe.open(m_node, true, false);
    if (error != 0) {
        KX_LOG(Log::llWarning) << "Format: cannot open " << m_node << " for writing: " << error;
        return Utils::mapOSError(error);
    }
    // The maker formats in the node's logical sectors (a file: 512 bytes).
    m_sectorBytes = 512;
    m_statPath.clear();
    struct stat info {};
    if (::stat(m_node.c_str(), &info) == 0 && S_ISBLK(info.st_mode)) {
        m_statPath = "/sys/dev/block/" + std::to_string(major(info.st_rdev)) + ":" + std::to_string(minor(info.st_rdev)) +
                     "/stat";
        m_sectorBytes = probe.getAlignment();
    }
    return resOK;
}

bool OperationFormat::startChild(OperationStatus& status) {
    if (!m_dismounter) m_dismounter = std::make_shared<VolumeDismounter>();
    const ResultCode dismounted = m_dismounter->dismount(m_node);
    if (dismounted != resOK) {
        status.result = dismounted;
        setStatus(status);
        return false;
    }
    // Cancelled while the volume was unmounted: the maker never starts.
    if (isCancelRequested()) {
        status.result = resCancelled;
        setStatus(status);
        return false;
    }
    std::vector<std::string> command = buildCommand(m_node, m_volumeBytes, m_sectorBytes);
    const std::string program = findProgram(command.front());
    if (program.empty()) {
        KX_LOG(Log::llWarning) << "Format: " << command.front() << " is not installed";
        status.result = resInvalidParameter;
        setStatus(status);
        return false;
    }
    m_runner = std::make_unique<ProcessRunner>();
    m_runner->setProgram(program);
    for (size_t i = 1; i < command.size(); ++i) m_runner->addArgument(command[i]);
    KX_LOG(Log::llDebug) << "Format: " << m_runner->getCommandLine();
    {
        // What a stopped maker left is told against this.
        std::string start = readStart();
        std::lock_guard lock(m_stoppedLock);
        m_startBefore = std::move(start);
    }
    // The read of a slow card's start may take seconds: a cancel during it
    // starts no maker either.
    if (isCancelRequested()) {
        status.result = resCancelled;
        setStatus(status);
        return false;
    }
    // From here on the volume may be written: a cancel no longer leaves it untouched.
    m_makerStarted = true;
    if (!m_runner->start()) {
        status.result = resInternalError;
        setStatus(status);
        return false;
    }
    status.state = osRunning;
    setStatus(status);
    startTiming();
    m_writtenAtStart = readBytesWritten();
    return true;
}

ResultCode OperationFormat::writePartitionType(uint8_t type) { return PartitionType::setForVolume(m_node, type); }

uint64_t OperationFormat::readBytesWritten() const {
    if (m_statPath.empty()) return 0;
    std::ifstream in(m_statPath);
    // The seventh field: 512-byte sectors written so far.
    uint64_t field = 0;
    for (int i = 0; i < 7 && in >> field; ++i) {
    }
    return in ? field * 512u : 0;
}

void OperationFormat::takeProgress(const std::string& chunk) {
    const std::string text = Utils::trim(chunk, " \t");
    if (text.empty()) return;
    KX_LOG(Log::llDebug) << "stdout: " << text;
    // "37 percent" (a number and a blank first) or "... 37%" (a percentage last).
    std::string word;
    const size_t blank = text.find(' ');
    if (text.back() == '%') {
        const size_t before = text.find_last_of(" \t:");
        const size_t start = before == std::string::npos ? 0 : before + 1;
        word = text.substr(start, text.size() - 1 - start);
    } else if (blank != std::string::npos) {
        word = text.substr(0, blank);
    } else {
        return;
    }
    if (word.empty()) return;
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(word.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || value < 0 || value > 100) return;
    m_makerPercent = static_cast<int32_t>(value);
}

void OperationFormat::showProgress(OperationStatus& status) const {
    if (m_makerPercent < 0) return;
    // The maker's count runs ahead of the card while the system caches its
    // writes: no more than the card took is shown, and the operation is done
    // only when the maker is.
    uint64_t bytes = m_volumeBytes * static_cast<uint64_t>(std::min(m_makerPercent, 99)) / 100u;
    if (!m_statPath.empty()) {
        const uint64_t written = readBytesWritten();
        bytes = std::min(bytes, written > m_writtenAtStart ? written - m_writtenAtStart : 0);
    }
    status.ioByteCount = bytes;
    status.progress =
        m_volumeBytes != 0 ? static_cast<float>(static_cast<double>(bytes) / static_cast<double>(m_volumeBytes)) : 0.0f;
}

void OperationFormat::readOutput() {
    // A maker redraws its percentage in place (backspaces, carriage returns):
    // each chunk between those and line ends counts as it comes.
    char buffer[4096];
    for (;;) {
        const uint32_t got = m_runner->readStdout(sizeof buffer, buffer);
        if (got == 0) break;
        for (uint32_t i = 0; i < got; ++i) {
            const char c = buffer[i];
            if (c == '\n' || c == '\r' || c == '\b') {
                takeProgress(m_pendingOutput);
                m_pendingOutput.clear();
            } else if (m_pendingOutput.size() < 4096) {
                m_pendingOutput += c;
            }
        }
    }
}

bool OperationFormat::step(Platform::DirectDevice&) {
    OperationStatus status = getStatus();
    if (!m_runner && !startChild(status)) return false;
    // Wait on the child rather than spinning: the worker calls again at once.
    const bool finished = m_runner->waitFor(kPollMilliseconds);
    if (finished) stopTiming();
    readOutput();
    status.elapsed = getElapsedMicroseconds();
    std::string line;
    while (m_runner->readStderrLine(line)) {
        KX_LOG(Log::llDebug) << "stderr: " << line;
        const std::string trimmed = Utils::trim(line, " \t\r\n");
        if (trimmed.empty()) continue;
        std::lock_guard lock(m_messageLock);
        m_toolMessage = trimmed;
    }
    if (finished) {
        takeProgress(m_pendingOutput);
        m_pendingOutput.clear();
    }
    showProgress(status);
    if (finished) {
        const uint32_t exitCode = m_runner->getExitCode();
        if (exitCode != 0) {
            KX_LOG(Log::llWarning) << "Format of " << m_node << " failed: exit code " << exitCode;
            // The maker refused or failed: its own words say why, not a
            // read or write error of the card.
            m_toolExitCode = exitCode;
            status.result = resInvalidParameter;
        } else {
            // The maker made the FAT it was told to (-F).
            if (m_fileSystem == ffsFAT) m_madeFatBits = getFatBits(m_volumeBytes, m_sectorBytes);
            status.progress = 1.0f;
            status.ioByteCount = m_volumeBytes;
            // Cancelled as the maker ended: the type byte is not written, and
            // what the volume holds is learnt from the card (finalize).
            status.result = isCancelRequested()
                                ? resCancelled
                                : writePartitionType(getPartitionType(m_volumeBytes, m_sectorBytes));
        }
    }
    setStatus(status);
    return !finished;
}

void OperationFormat::finalize() {
    bool stopped = false;
    if (m_runner) {
        stopped = m_runner->isRunning();
        // A maker stopped while the card still takes what it wrote is left to
        // end on its own: the run (and a logout) does not wait for the card.
        if (!m_runner->terminateWithin(kStopMilliseconds))
            KX_LOG(Log::llWarning) << "Format of " << m_node << " stopped; the card still takes what the maker wrote";
        m_runner.reset();
    }
    // A cancel that came as or after the maker ended (its type byte under
    // way, or the run seeing the cancel first) tells what the card holds too.
    const bool cancelled = m_makerStarted && getStatus().result == resCancelled;
    if ((stopped || cancelled) && m_learnWhenStopped) learnStoppedVolume();
    m_pendingOutput.clear();
    m_makerPercent = -1;
    m_device = nullptr;
}
