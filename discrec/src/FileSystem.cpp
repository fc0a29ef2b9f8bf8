/*
 * Builds an ISO image of files within the room of the medium. The block budget is set first, while
 * the image is empty; addFile() then checks each file against it, puts the file in the libisofs
 * tree and counts its blocks; createResultImage() turns the tree into a source for the recorder
 * and closes the image to more files. File contents are not held here, only paths and stamps, so
 * the files must stay in place until the write is over.
 */
#include "discrec/FileSystem.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "IsoParts.h"
#include "discrec/Recorder.h"
#include "framework/LogEntry.h"

namespace DiscRec {

namespace {

// Begins with one empty piece, so back() is valid from the first character. Separators at an end
// or side by side leave empty pieces, as "/a" gives "" and "a", and addFile() refuses those.
std::vector<std::string> splitImagePath(const std::string& path) {
    std::vector<std::string> pieces(1);
    for (char c : path) {
        if (c == '/' || c == '\\')
            pieces.emplace_back();
        else
            pieces.back() += c;
    }
    return pieces;
}

ResultCode openFailure(int error) {
    switch (error) {
    case ENOENT:
    case ENOTDIR: return resNotFound;
    case EACCES:
    case EPERM: return resAccessDenied;
    default: return resUnhandledOSError;
    }
}

}  // namespace

struct FileSystem::Impl {
    IsoImage* image = nullptr;
    std::vector<SourceStamp> sources;
    bool finished = false;
    ~Impl() {
        if (image) iso_image_unref(image);
    }
};

FileSystem::FileSystem() : m_impl(std::make_unique<Impl>()) {
    if (!startIsoLibrary()) {
        KX_LOG(Log::llError) << "iso_init failed";
        return;
    }
    if (iso_image_new("KX5", &m_impl->image) < 0) {
        KX_LOG(Log::llError) << "iso_image_new failed";
        // Left null, the image makes the other methods fail or report no room.
        m_impl->image = nullptr;
    }
}

FileSystem::~FileSystem() = default;

ResultCode FileSystem::chooseImageDefaults(Device& recorder) {
    if (m_itemCount != 0) return resNotEmpty;
    return setMediaBlocks(recorder.getFreeSectorCount());
}

ResultCode FileSystem::setMediaBlocks(int64_t freeBlocks) {
    if (!m_impl->image) return resUnhandledOSError;
    // The budget cannot change under files already counted against it.
    if (m_itemCount != 0) return resNotEmpty;
    m_mediaBlocks = freeBlocks > 0 ? freeBlocks : 0;
    return resOK;
}

uint32_t FileSystem::getFreeMediaBlocks() const {
    if (!m_impl->image || static_cast<int64_t>(m_usedBlocks) >= m_mediaBlocks) return 0;
    const int64_t left = m_mediaBlocks - static_cast<int64_t>(m_usedBlocks);
    return left > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(left);
}

ResultCode FileSystem::addFile(const std::string& sourcePath, const std::string& imagePath) {
    if (!m_impl->image || m_impl->finished) return resUnhandledOSError;
    if (imagePath.empty()) return resInvalidParameter;
    const std::vector<std::string> pieces = splitImagePath(imagePath);
    for (const std::string& piece : pieces)
        if (piece.empty()) return resInvalidParameter;

    // The file must be readable now; its size is taken from the open file.
    const int fd = ::open(sourcePath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // Kept before logging, which may change errno.
        const int error = errno;
        KX_LOG(Log::llError) << "OpenFile " << sourcePath << ": " << std::strerror(error);
        return openFailure(error);
    }
    ::close(fd);
    SourceStamp stamp;
    // open() also succeeds on a folder, so the kind of file is checked apart.
    if (!stampFile(sourcePath, stamp)) {
        KX_LOG(Log::llError) << "OpenFile " << sourcePath << ": not a regular file";
        return resInvalidParameter;
    }

    // Which folders exist already, and whether the name is free.
    IsoDir* folder = iso_image_get_root(m_impl->image);
    size_t existing = 0;
    // Walks down the folders that exist and stops at the first missing one; `existing` counts
    // those found and `folder` is the last of them, where new ones will hang.
    for (; existing + 1 < pieces.size(); ++existing) {
        IsoNode* node = nullptr;
        if (iso_dir_get_node(folder, pieces[existing].c_str(), &node) != 1) break;
        if (iso_node_get_type(node) != LIBISO_DIR) return resInvalidParameter;
        folder = reinterpret_cast<IsoDir*>(node);
    }
    if (existing + 1 == pieces.size()) {
        IsoNode* node = nullptr;
        if (iso_dir_get_node(folder, pieces.back().c_str(), &node) == 1) return resAlreadyExists;
    }

    // Rounded up to whole 2048-byte blocks: 5000 bytes give 7047 / 2048 = 3, an empty file 0.
    const uint64_t blocks = (static_cast<uint64_t>(stamp.size) + 2047) / 2048;
    // For a/b/c.txt with only a present, 3 - 1 - 1 = 1 folder is new.
    const uint64_t newFolders = pieces.size() - 1 - existing;
    const uint64_t needed = m_usedBlocks + newFolders * kFolderBlocks + kFileBlocks + blocks;
    // Checked before the tree is touched, so a refused file leaves no folders and no used blocks
    // behind.
    if (static_cast<int64_t>(needed) > m_mediaBlocks) {
        KX_LOG(Log::llDebug) << "Not adding " << sourcePath << " size " << blocks << " EC "
                             << m_itemCount << " FB " << m_mediaBlocks << " UB " << m_usedBlocks
                             << " NS " << needed;
        return resOutOfSpace;
    }

    for (size_t i = existing; i + 1 < pieces.size(); ++i) {
        IsoDir* created = nullptr;
        const int r = iso_tree_add_new_dir(folder, pieces[i].c_str(), &created);
        if (r < 0) {
            KX_LOG(Log::llError) << "AddDirectory failed: " << iso_error_to_msg(r);
            // libisofs defines its codes as unsigned hex numbers; the casts make them comparable
            // with the negative r.
            return r == int(ISO_WRONG_ARG_VALUE) || r == int(ISO_RR_NAME_TOO_LONG) ? resInvalidParameter
                                                                            : resUnhandledOSError;
        }
        folder = created;
        // Counted one by one, so the totals still match the tree if a later step fails.
        ++m_itemCount;
        m_usedBlocks += kFolderBlocks;
    }
    // The node keeps the path; the data is read while the image is written.
    IsoNode* node = nullptr;
    const int r = iso_tree_add_new_node(m_impl->image, folder, pieces.back().c_str(),
                                        sourcePath.c_str(), &node);
    if (r < 0) {
        KX_LOG(Log::llError) << "AddFile failed: " << iso_error_to_msg(r);
        return r == int(ISO_RR_NAME_TOO_LONG) || r == int(ISO_WRONG_ARG_VALUE) ? resInvalidParameter
                                                                      : resUnhandledOSError;
    }
    ++m_itemCount;
    m_usedBlocks += kFileBlocks + blocks;
    m_impl->sources.push_back(stamp);
    KX_LOG(Log::llDebug) << "Added " << imagePath << " - used blocks " << m_usedBlocks
                         << " free sectors " << getFreeMediaBlocks();
    return resOK;
}

ResultCode FileSystem::createResultImage(std::unique_ptr<ResultImage>& result) {
    if (!m_impl->image || m_impl->finished) return resUnhandledOSError;
    IsoWriteOpts* options = nullptr;
    if (iso_write_opts_new(&options, 0) < 0) return resUnhandledOSError;
    // Rock Ridge and Joliet carry the long names that plain ISO 9660 cannot.
    iso_write_opts_set_rockridge(options, 1);
    iso_write_opts_set_joliet(options, 1);
    iso_write_opts_set_always_gmt(options, 1);
    auto impl = std::make_unique<ResultImage::Impl>();
    const int r = iso_image_create_burn_source(m_impl->image, options, &impl->source);
    iso_write_opts_free(options);
    if (r < 0 || !impl->source) {
        impl->source = nullptr;
        KX_LOG(Log::llError) << "CreateResultImage failed: " << iso_error_to_msg(r);
        return resUnhandledOSError;
    }
    // Set only on success: a failed call leaves the image open, while after a good one addFile()
    // and a second call are refused.
    m_impl->finished = true;
    impl->image = m_impl->image;
    // The result holds its own reference, so it can outlive this object.
    iso_image_ref(impl->image);
    impl->sizeBytes = static_cast<uint64_t>(impl->source->get_size(impl->source));
    impl->sources = m_impl->sources;
    KX_LOG(Log::llDebug) << "Created FSIR, total blocks " << (impl->sizeBytes + 2047) / 2048;
    result = std::make_unique<ResultImage>(std::move(impl));
    return resOK;
}

}  // namespace DiscRec
