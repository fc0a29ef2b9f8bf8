// libburn side of the back end. libburn's and libisofs's burn_source types
// have the same layout but are declared apart; this file sees libburn's only
// and receives the image's source as an untyped pointer.
#include "discrec/LibburnBackend.h"

#include <sys/stat.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>

#include <libburn/libburn.h>

#include "IsoVolumeName.h"
#include "discrec/RecordingEvent.h"
#include "discrec/ResultImage.h"
#include "framework/CriticalSection.h"
#include "framework/LogEntry.h"

namespace DiscRec {

using namespace burn;
using namespace std::chrono_literals;

namespace {

// One drive, held for the object's lifetime.
class GrabbedDrive {
public:
    explicit GrabbedDrive(const std::string& address) {
        char adr[BURN_DRIVE_ADR_LEN] = {};
        if (address.size() >= sizeof adr) return;
        std::memcpy(adr, address.data(), address.size());
        if (burn_drive_scan_and_grab(&m_info, adr, 1) != 1 || !m_info) {
            m_info = nullptr;
            return;
        }
        m_drive = m_info[0].drive;
        // A pseudo-drive answers at once; a real one may need to spin up.
        for (int i = 0; i < 20 && burn_disc_get_status(m_drive) == BURN_DISC_UNREADY; ++i)
            std::this_thread::sleep_for(5ms);
    }
    ~GrabbedDrive() {
        if (m_drive) burn_drive_release(m_drive, m_eject ? 1 : 0);
        if (m_info) burn_drive_info_free(m_info);
    }
    GrabbedDrive(const GrabbedDrive&) = delete;
    GrabbedDrive& operator=(const GrabbedDrive&) = delete;

    burn_drive* drive() const { return m_drive; }
    const burn_drive_info* info() const { return m_info; }
    void ejectOnRelease() { m_eject = true; }

private:
    burn_drive_info* m_info = nullptr;
    burn_drive* m_drive = nullptr;
    bool m_eject = false;
};

int32_t currentProfile(burn_drive* drive) {
    int profile = 0;
    char name[80] = {};
    if (burn_disc_get_profile(drive, &profile, name) != 1) return 0;
    return profile;
}

// The volume name of the disc's last session, read through the drive.
std::string volumeNameOf(burn_drive* drive) {
    const burn_disc_status status = burn_disc_get_status(drive);
    // Overwritable media (DVD+RW, BD-RE, files) count as blank while holding a file system.
    if (status != BURN_DISC_BLANK && status != BURN_DISC_FULL && status != BURN_DISC_APPENDABLE) return std::string();
    int sessionStart = 0;
    if (burn_disc_get_msc1(drive, &sessionStart) != 1) sessionStart = 0;
    const auto read = [drive](int64_t lba, unsigned char* block) {
        off_t count = 0;
        // Flag 2: a block that cannot be read is no error message of the library.
        return burn_read_data(drive, static_cast<off_t>(lba) * 2048, reinterpret_cast<char*>(block), 2048, &count,
                              2) == 1 &&
               count == 2048;
    };
    return readIsoVolumeName(read, sessionStart);
}

WriteAction actionOf(burn_drive_status status) {
    switch (status) {
    case BURN_DRIVE_FORMATTING: return waFormatting;
    case BURN_DRIVE_WRITING:
    case BURN_DRIVE_WRITING_SYNC: return waWriting;
    case BURN_DRIVE_WRITING_LEADIN:
    case BURN_DRIVE_WRITING_PREGAP: return waCalibrating;
    case BURN_DRIVE_WRITING_LEADOUT:
    case BURN_DRIVE_CLOSING_TRACK:
    case BURN_DRIVE_CLOSING_SESSION: return waFinalizing;
    default: return waInitializing;
    }
}

// A source that hands another one's sectors on no faster than a recorder of
// the given speed writes them (0: as fast as they are read), and tells whether
// a write has read from it; libburn reads it sector by sector on its writer
// thread. It takes no reference to the source it reads.
struct PacedSource {
    burn_source* inner = nullptr;
    int kilobytesPerSecond = 0;
    std::chrono::steady_clock::time_point start;
    uint64_t bytes = 0;
    std::atomic<bool> read{false};
};

int pacedRead(burn_source* source, unsigned char* buffer, int size) {
    auto* paced = static_cast<PacedSource*>(source->data);
    burn_source* inner = paced->inner;
    paced->read = true;
    if (paced->bytes == 0) paced->start = std::chrono::steady_clock::now();
    const int got = inner->read != nullptr ? inner->read(inner, buffer, size) : inner->read_xt(inner, buffer, size);
    if (got > 0 && paced->kilobytesPerSecond > 0) {
        paced->bytes += static_cast<uint64_t>(got);
        // k = 1000 bytes: bytes * 1000 / k per second is the due time in microseconds.
        std::this_thread::sleep_until(paced->start +
                                      std::chrono::microseconds(paced->bytes * 1000 / uint64_t(paced->kilobytesPerSecond)));
    }
    return got;
}

off_t pacedGetSize(burn_source* source) {
    burn_source* inner = static_cast<PacedSource*>(source->data)->inner;
    return inner->get_size(inner);
}

int pacedSetSize(burn_source* source, off_t size) {
    burn_source* inner = static_cast<PacedSource*>(source->data)->inner;
    return inner->set_size(inner, size);
}

// A cancelled write stops the source it reads, too.
int pacedCancel(burn_source* source) {
    burn_source* inner = static_cast<PacedSource*>(source->data)->inner;
    return inner->version >= 1 && inner->cancel != nullptr ? inner->cancel(inner) : 1;
}

void pacedFree(burn_source* source) {
    delete static_cast<PacedSource*>(source->data);
    source->data = nullptr;
}

// With one reference, released by burn_source_free (which frees the struct with free()).
burn_source* newPacedSource(burn_source* inner, int kilobytesPerSecond) {
    auto* source = static_cast<burn_source*>(std::calloc(1, sizeof(burn_source)));
    if (source == nullptr) return nullptr;
    source->refcount = 1;
    source->version = 1;
    source->read_xt = pacedRead;
    source->cancel = pacedCancel;
    source->get_size = pacedGetSize;
    source->set_size = pacedSetSize;
    source->free_data = pacedFree;
    auto* paced = new PacedSource;
    paced->inner = inner;
    paced->kilobytesPerSecond = kilobytesPerSecond;
    source->data = paced;
    return source;
}

// Whether the drive has begun a write or holds the progress of one.
bool writeBegun(burn_drive* drive) {
    burn_progress progress{};
    return burn_drive_get_status(drive, &progress) != BURN_DRIVE_IDLE || progress.sectors > 0;
}

// Starts the write of `source`; false when the library refused it. The
// library refuses a write while its thread of an earlier write still runs
// (write() waits for that thread of its own drive, not for another drive's):
// asked again then. A short write may have ended before its drive is looked
// at: having read the source, it began.
bool startWrite(burn_drive* drive, burn_write_opts* options, burn_disc* disc, const PacedSource& source) {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    for (;;) {
        burn_disc_write(options, disc);
        if (writeBegun(drive) || source.read) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(50ms);
    }
}

}  // namespace

struct LibburnBackend::Impl {
    CriticalSection lock;
    int started = 0;  // 0 not tried, 1 running, -1 failed
    std::vector<std::string> pseudoDrives;
    int pseudoDriveSpeed = 0;  // k/s, 0 unlimited
    std::vector<std::string> lastScan;
    std::set<std::string> writing;  // drives held by a running write
    bool scanning = false;           // a bus scan runs on libburn's thread

    // Under `lock`. Polls the running bus scan (starting one if none runs) for
    // up to `polls` times 2 ms; true once it has ended and `lastScan` holds its
    // drives. While it runs, no other call may touch libburn's drives.
    bool pollScan(int polls) {
        burn_drive_info* infos = nullptr;
        unsigned int count = 0;
        int done = 0;
        scanning = true;
        for (int i = 0; polls < 0 || i < polls; ++i) {
            if ((done = burn_drive_scan(&infos, &count)) != 0) break;
            std::this_thread::sleep_for(2ms);
        }
        if (done == 0) return false;
        keepScan(done, infos, count);
        return true;
    }

    // Under `lock`: keeps the drives of a bus scan that ended with `done`.
    void keepScan(int done, burn_drive_info* infos, unsigned int count) {
        scanning = false;
        std::vector<std::string> found;
        if (done > 0 && infos) {
            for (unsigned int i = 0; i < count; ++i) {
                char adr[BURN_DRIVE_ADR_LEN] = {};
                if (burn_drive_get_adr(&infos[i], adr) > 0) found.emplace_back(adr);
                burn_drive_info_forget(&infos[i], 0);
            }
            burn_drive_info_free(infos);
        } else if (done < 0) {
            KX_LOG(Log::llError) << "burn_drive_scan failed";
        }
        lastScan = std::move(found);
    }

    // Under `lock`, with no drive held: waits (at most 10 s) until libburn's
    // thread of an ended write has gone. That thread runs on after the drive
    // shows idle (half a second after a cancel or a failure) and uses the
    // library's state: the library must not be ended, nor a drive grabbed,
    // until it is gone. The library refuses a bus scan while it runs; the scan
    // it takes then is kept as any other.
    void waitForWriteThread() {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        for (;;) {
            burn_drive_info* infos = nullptr;
            unsigned int count = 0;
            const int done = burn_drive_scan(&infos, &count);
            if (done > 0) keepScan(done, infos, count);
            if (done == 0) scanning = true;  // ended by the next call
            if (done >= 0) return;
            if (std::chrono::steady_clock::now() >= deadline) {
                KX_LOG(Log::llError) << "libburn's write thread did not end";
                return;
            }
            std::this_thread::sleep_for(10ms);
        }
    }

    // Under `lock`: waits for a bus scan left running by listDrives().
    void endScan() {
        if (scanning) pollScan(-1);
    }

    // Under `lock`.
    bool start() {
        if (started == 0) {
            started = burn_initialize() == 1 ? 1 : -1;
            if (started == 1) {
                // Messages go to our log through the results, not to stderr.
                burn_msgs_set_severities(const_cast<char*>("NEVER"), const_cast<char*>("NEVER"),
                                         const_cast<char*>("libburn: "));
            } else {
                KX_LOG(Log::llError) << "burn_initialize failed";
            }
        }
        return started == 1;
    }

    // Under `lock`: started, and no bus scan runs.
    bool startIdle() {
        if (!start()) return false;
        endScan();
        return true;
    }
};

LibburnBackend& LibburnBackend::instance() {
    static LibburnBackend backend;
    return backend;
}

LibburnBackend::LibburnBackend() : m_impl(std::make_unique<Impl>()) {}

LibburnBackend::~LibburnBackend() {
    std::lock_guard guard(m_impl->lock);
    if (m_impl->started != 1) return;
    m_impl->endScan();
    burn_finish();
}

void LibburnBackend::setPseudoDrives(std::vector<std::string> addresses, int kilobytesPerSecond) {
    std::lock_guard guard(m_impl->lock);
    m_impl->pseudoDrives = std::move(addresses);
    m_impl->pseudoDriveSpeed = std::max(0, kilobytesPerSecond);
}

bool LibburnBackend::addPseudoDrive(const std::string& address) {
    if (address.compare(0, 6, "stdio:") != 0) return false;
    std::lock_guard guard(m_impl->lock);
    auto& pseudo = m_impl->pseudoDrives;
    if (std::find(pseudo.begin(), pseudo.end(), address) == pseudo.end()) pseudo.push_back(address);
    return true;
}

bool LibburnBackend::isAvailable() {
    std::lock_guard guard(m_impl->lock);
    return m_impl->start();
}

std::vector<std::string> LibburnBackend::listDrives() {
    std::lock_guard guard(m_impl->lock);
    if (!m_impl->start()) return {};
    // The bus scan fails while a drive is held: keep the last list meanwhile,
    // and while a scan runs longer than the caller waits.
    if (m_impl->writing.empty()) m_impl->pollScan(1000);
    std::vector<std::string> result = m_impl->lastScan;
    for (const std::string& pseudo : m_impl->pseudoDrives)
        if (std::find(result.begin(), result.end(), pseudo) == result.end()) result.push_back(pseudo);
    return result;
}

bool LibburnBackend::describeDrive(const std::string& address, DriveDescription& out) {
    std::lock_guard guard(m_impl->lock);
    if (!m_impl->startIdle() || m_impl->writing.count(address)) return false;
    GrabbedDrive grabbed(address);
    if (!grabbed.drive()) return false;
    out.vendorId = grabbed.info()->vendor;
    out.productId = grabbed.info()->product;
    out.productRevision = grabbed.info()->revision;
    out.profiles.clear();
    int count = 0;
    int profiles[64] = {};
    char current[64] = {};
    burn_drive_get_all_profiles(grabbed.drive(), &count, profiles, current);
    for (int i = 0; i < count && i < 64; ++i) out.profiles.push_back(profiles[i]);
    // A pseudo-drive lists no profiles; it has its own while a medium (file) is there.
    if (out.profiles.empty()) {
        const int32_t profile = currentProfile(grabbed.drive());
        if (profile != 0) out.profiles.push_back(profile);
    }
    out.volumeName = volumeNameOf(grabbed.drive());
    return true;
}

namespace {

// A pseudo-drive address naming a regular file that holds bytes.
bool isFileWithBytes(const std::string& address) {
    if (address.compare(0, 6, "stdio:") != 0 || address.size() == 6) return false;
    struct stat info {};
    return ::stat(address.c_str() + 6, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0;
}

}  // namespace

MediaLoadState LibburnBackend::getMediaLoadState(const std::string& address) {
    std::lock_guard guard(m_impl->lock);
    if (!m_impl->startIdle()) return Unknown;
    if (m_impl->writing.count(address)) return Busy;
    GrabbedDrive grabbed(address);
    if (!grabbed.drive()) return Unknown;
    if (burn_drive_get_status(grabbed.drive(), nullptr) != BURN_DRIVE_IDLE) return Busy;
    switch (burn_disc_get_status(grabbed.drive())) {
    case BURN_DISC_UNREADY: return BecomingReady;
    case BURN_DISC_BLANK:
        // libburn calls a pseudo-drive's file blank whatever it holds: one
        // with bytes in it (a disc burnt there) is written.
        return isFileWithBytes(address) ? LoadedNotBlank : LoadedBlank;
    case BURN_DISC_EMPTY: return NoMedia;
    case BURN_DISC_APPENDABLE:
    case BURN_DISC_FULL: return LoadedNotBlank;
    case BURN_DISC_UNSUITABLE: return IncompatibleMedia;
    default: return Unknown;
    }
}

MediaType LibburnBackend::getMediaType(const std::string& address) {
    std::lock_guard guard(m_impl->lock);
    if (!m_impl->startIdle() || m_impl->writing.count(address)) return mtUnsupported;
    GrabbedDrive grabbed(address);
    if (!grabbed.drive()) return mtUnsupported;
    return mediaTypeFromProfile(currentProfile(grabbed.drive()));
}

int64_t LibburnBackend::getFreeSectorCount(const std::string& address) {
    std::lock_guard guard(m_impl->lock);
    if (!m_impl->startIdle() || m_impl->writing.count(address)) return 0;
    GrabbedDrive grabbed(address);
    if (!grabbed.drive()) return 0;
    burn_write_opts* options = burn_write_opts_new(grabbed.drive());
    const off_t bytes = burn_disc_available_space(grabbed.drive(), options);
    burn_write_opts_free(options);
    return bytes > 0 ? static_cast<int64_t>(bytes / 2048) : 0;
}

ResultCode LibburnBackend::ejectMedia(const std::string& address) {
    std::lock_guard guard(m_impl->lock);
    if (!m_impl->startIdle()) return resNotReady;
    if (m_impl->writing.count(address)) return resBusy;
    GrabbedDrive grabbed(address);
    if (!grabbed.drive()) return resNotFound;
    grabbed.ejectOnRelease();
    return resOK;
}

ResultCode LibburnBackend::closeTray(const std::string& address) {
    std::lock_guard guard(m_impl->lock);
    if (!m_impl->startIdle()) return resNotReady;
    if (m_impl->writing.count(address)) return resBusy;
    // Grabbing loads the tray.
    GrabbedDrive grabbed(address);
    return grabbed.drive() ? resOK : resNotFound;
}

ResultCode LibburnBackend::write(const std::string& address, const ResultImage& image,
                                 RecordingEventHandler* handler) {
    std::unique_ptr<GrabbedDrive> grabbed;
    int speed = 0;
    {
        std::lock_guard guard(m_impl->lock);
        if (!m_impl->startIdle()) return resNotReady;
        if (m_impl->writing.count(address)) return resBusy;
        grabbed = std::make_unique<GrabbedDrive>(address);
        if (!grabbed->drive()) return resNotFound;
        m_impl->writing.insert(address);
        const auto& pseudo = m_impl->pseudoDrives;
        if (std::find(pseudo.begin(), pseudo.end(), address) != pseudo.end()) speed = m_impl->pseudoDriveSpeed;
    }
    burn_drive* drive = grabbed->drive();

    burn_write_opts* options = burn_write_opts_new(drive);
    burn_disc* disc = burn_disc_create();
    burn_session* session = burn_session_create();
    burn_track* track = burn_track_create();
    burn_disc_add_session(disc, session, BURN_POS_END);
    burn_track_define_data(track, 0, 0, 1, BURN_MODE1);
    // The two libraries' burn_source structs are one layout (libisofs copies it).
    burn_source* source = static_cast<burn_source*>(image.getBurnSource());
    burn_source* paced = newPacedSource(source, speed);
    burn_track_set_source(track, paced != nullptr ? paced : source);
    const PacedSource unwatched;
    const PacedSource& watched = paced != nullptr ? *static_cast<PacedSource*>(paced->data) : unwatched;
    if (paced != nullptr) burn_source_free(paced);  // the track holds it
    burn_session_add_track(session, track, BURN_POS_END);
    burn_write_opts_set_perform_opc(options, 0);
    burn_write_opts_set_multi(options, 0);  // close the medium
    burn_write_opts_set_underrun_proof(options, 1);

    ResultCode result = resOK;
    char reasons[BURN_REASONS_LEN] = {};
    if (burn_write_opts_auto_write_type(options, disc, reasons, 0) == BURN_WRITE_NONE) {
        KX_LOG(Log::llError) << "No write type for " << address << ": " << reasons;
        result = resNotSupported;
    } else {
        const bool started = startWrite(drive, options, disc, watched);
        while (burn_drive_get_status(drive, nullptr) == BURN_DRIVE_SPAWNING)
            std::this_thread::sleep_for(2ms);
        RecordingEvent last{-1, -1.0f};
        bool cancelled = false;
        for (;;) {
            burn_progress progress{};
            const burn_drive_status status = burn_drive_get_status(drive, &progress);
            if (status == BURN_DRIVE_IDLE) break;
            // The library takes a cancel only while data goes to the medium:
            // asked before, it is asked again once the writing has begun.
            if (!cancelled && handler && handler->isStopRequested() &&
                (status == BURN_DRIVE_WRITING || status == BURN_DRIVE_WRITING_SYNC)) {
                KX_LOG(Log::llDebug) << "Cancelling the write to " << address;
                burn_drive_cancel(drive);
                cancelled = true;
            }
            RecordingEvent event;
            event.action = actionOf(status);
            if (event.action == waWriting && progress.sectors > 0) {
                event.fraction = std::clamp(static_cast<float>(progress.sector) /
                                                static_cast<float>(progress.sectors),
                                            0.0f, 1.0f);
            }
            if (handler && (event.action != last.action || event.fraction != last.fraction))
                handler->onRecordingProgress(event);
            last = event;
            std::this_thread::sleep_for(20ms);
        }
        if (!started) {
            // The library answers "wrote well" for a write it refused to start.
            KX_LOG(Log::llError) << "The write to " << address << " did not start";
            result = resBusy;
        } else if (burn_drive_wrote_well(drive) != 1) {
            // A cancel that came after the last block leaves a whole medium.
            result = cancelled ? resCancelled : resIOError;
            if (!cancelled) KX_LOG(Log::llError) << "Write to " << address << " failed";
        } else if (handler) {
            handler->onRecordingProgress(RecordingEvent{waWriting, 1.0f});
            handler->onRecordingProgress(RecordingEvent{waCompleted, 1.0f});
        }
    }
    std::lock_guard guard(m_impl->lock);
    grabbed.reset();
    // Another write holds its drive and keeps the library busy; its own end waits.
    if (m_impl->writing.size() == 1) m_impl->waitForWriteThread();
    burn_write_opts_free(options);
    burn_track_free(track);
    burn_session_free(session);
    burn_disc_free(disc);
    m_impl->writing.erase(address);
    return result;
}

}  // namespace DiscRec
