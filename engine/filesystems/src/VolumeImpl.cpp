#include "filesystems/VolumeImpl.h"

#include <deque>

#include "DebugLog.h"
#include "framework/Log.h"

namespace FileSystems {

VolumeImpl::VolumeImpl(const FileSystemInfo& fileSystem)
    : m_fileSystem(fileSystem), m_handle(std::make_unique<Handle>(Handle{this})) {}

VolumeImpl::~VolumeImpl() = default;

void VolumeImpl::addDetachedDirectory(std::unique_ptr<VolumeObjectImpl> directory) {
    m_detached.push_back(std::move(directory));
}

void VolumeImpl::dump() const {
    if (!debugLogOn()) return;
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

void VolumeImpl::forEachNode(const std::function<void(const VolumeObjectImpl&)>& visit) const {
    std::deque<const VolumeObjectImpl*> work;
    if (m_root) work.push_back(m_root.get());
    for (const auto& detached : m_detached) work.push_back(detached.get());
    while (!work.empty()) {
        const VolumeObjectImpl* node = work.front();
        work.pop_front();
        visit(*node);
        for (const auto& child : node->getChildren()) work.push_back(child.get());
    }
}

void VolumeImpl::forEachFile(const std::function<void(const VolumeObjectImpl&)>& visit) const {
    forEachNode([&](const VolumeObjectImpl& node) {
        if (node.isFile()) visit(node);
    });
}

void VolumeImpl::forEachDirectory(const std::function<void(const VolumeObjectImpl&)>& visit) const {
    forEachNode([&](const VolumeObjectImpl& node) {
        if (node.isDirectory()) visit(node);
    });
}

}  // namespace FileSystems
