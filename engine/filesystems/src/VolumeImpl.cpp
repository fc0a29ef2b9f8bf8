#include "filesystems/VolumeImpl.h"

#include "framework/Log.h"

namespace FileSystems {

VolumeImpl::VolumeImpl(const FileSystemInfo& fileSystem)
    : m_fileSystem(fileSystem), m_handle(std::make_unique<Handle>(Handle{this})) {}

VolumeImpl::~VolumeImpl() = default;

void VolumeImpl::addDetachedDirectory(std::unique_ptr<VolumeObjectImpl> directory) {
    m_detached.push_back(std::move(directory));
}

void VolumeImpl::dump() const {
    KX_LOG(Log::llDebug) << "      ==== Volume dump begin ====";
    if (m_root) {
        KX_LOG(Log::llDebug) << "      Volume root directory:";
        m_root->dump(1);
    }
    for (size_t i = 0; i < m_detached.size(); ++i) {
        KX_LOG(Log::llDebug) << "      Detached directory " << i;
        m_detached[i]->dump(1);
    }
    KX_LOG(Log::llDebug) << "      ==== Volume dump end ====";
}

}  // namespace FileSystems
