/*
 * Holds a finished disc image together with the stamps of the files it was made from, and releases
 * the libisofs and burn source objects behind it. A stamp records a file's device, inode, size and
 * modification time; verifySources takes new stamps and compares them to find files that changed
 * since. Contents are not compared, so a change that leaves all four values alike goes unnoticed.
 */
#include "discrec/ResultImage.h"

#include <sys/stat.h>

#include <cstdlib>
#include <mutex>

#include "IsoParts.h"

namespace DiscRec {

bool startIsoLibrary() {
    // The static makes the library start once even with several threads calling; a failed start is
    // remembered too and not tried again.
    static const bool started = [] {
        if (iso_init() < 0) return false;
        iso_set_msgs_severities(const_cast<char*>("NEVER"), const_cast<char*>("NEVER"),
                                const_cast<char*>("libisofs: "));
        return true;
    }();
    return started;
}

// Follows symbolic links and accepts regular files only. On failure the stamp is left as it was.
bool stampFile(const std::string& path, SourceStamp& stamp) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    stamp.path = path;
    stamp.device = info.st_dev;
    stamp.inode = info.st_ino;
    stamp.size = info.st_size;
    stamp.modifiedNs = static_cast<int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    return true;
}

ResultImage::Impl::~Impl() {
    if (source) {
        // Stops the image's writer thread when the data was not read to its end,
        // then drops our reference as libburn's burn_source_free would.
        if (source->version >= 1 && source->cancel) source->cancel(source);
        // The structure is freed only with the last reference; another holder keeps it alive.
        if (--source->refcount <= 0) {
            if (source->free_data) source->free_data(source);
            std::free(source);
        }
    }
    if (image) iso_image_unref(image);
}

ResultImage::ResultImage(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

// Defined here because deleting m_impl needs the complete Impl type.
ResultImage::~ResultImage() = default;

uint64_t ResultImage::getSizeBytes() const { return m_impl->sizeBytes; }

// Rounds up to whole blocks of 2048 bytes: 2048 bytes give 1, 2049 give 2 and 0 give 0.
uint32_t ResultImage::getTotalBlocks() const {
    return static_cast<uint32_t>((m_impl->sizeBytes + 2047) / 2048);
}

void* ResultImage::getBurnSource() const { return m_impl->source; }

// Stops at the first file that differs and names it in path; path is untouched when all match. A
// file that is gone, or no longer a regular one, gives resNotFound, a changed one resIOError.
ResultCode ResultImage::verifySources(std::string& path) const {
    for (const SourceStamp& added : m_impl->sources) {
        SourceStamp now;
        if (!stampFile(added.path, now)) {
            path = added.path;
            return resNotFound;
        }
        if (now.device != added.device || now.inode != added.inode || now.size != added.size ||
            now.modifiedNs != added.modifiedNs) {
            path = added.path;
            return resIOError;
        }
    }
    return resOK;
}

}  // namespace DiscRec
