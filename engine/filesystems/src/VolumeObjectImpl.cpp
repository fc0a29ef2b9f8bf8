#include "filesystems/VolumeObjectImpl.h"

#include <sstream>
#include <utility>

#include "framework/Log.h"

namespace FileSystems {

VolumeObjectImpl::VolumeObjectImpl(VolumeImpl* volume, bool directory)
    : m_volume(volume), m_handle(std::make_unique<Handle>(Handle{this})), m_directory(directory) {}

VolumeObjectImpl::~VolumeObjectImpl() {
    // Tear the subtree down through a work list: recursion would go one stack
    // frame per nesting level, and a crafted medium controls that depth.
    std::vector<std::unique_ptr<VolumeObjectImpl>> pending = std::move(m_children);
    while (!pending.empty()) {
        std::unique_ptr<VolumeObjectImpl> node = std::move(pending.back());
        pending.pop_back();
        for (auto& child : node->m_children) pending.push_back(std::move(child));
        node->m_children.clear();
    }
}

VolumeObjectImpl* VolumeObjectImpl::addChild(std::unique_ptr<VolumeObjectImpl> child) {
    child->m_parent = this;
    m_children.push_back(std::move(child));
    return m_children.back().get();
}

void VolumeObjectImpl::adoptChildren(VolumeObjectImpl& other) {
    if (&other == this) return;
    entriesPassedOver += other.entriesPassedOver;
    other.entriesPassedOver = 0;
    sectorsUnreadable += other.sectorsUnreadable;
    other.sectorsUnreadable = 0;
    tailNotRead = tailNotRead || other.tailNotRead;
    other.tailNotRead = false;
    if (tailWhy == FolderTail::read) tailWhy = other.tailWhy;
    other.tailWhy = FolderTail::read;
    if (tailReadAs == 0) tailReadAs = other.tailReadAs;
    other.tailReadAs = 0;
    for (auto& child : other.m_children) {
        child->m_parent = this;
        m_children.push_back(std::move(child));
    }
    other.m_children.clear();
}

std::unique_ptr<VolumeObjectImpl> VolumeObjectImpl::removeChild(VolumeObjectImpl* child) {
    for (auto it = m_children.begin(); it != m_children.end(); ++it) {
        if (it->get() != child) continue;
        std::unique_ptr<VolumeObjectImpl> taken = std::move(*it);
        m_children.erase(it);
        taken->m_parent = nullptr;
        return taken;
    }
    return nullptr;
}

void VolumeObjectImpl::describe(std::ostream& out) const {
    // A chain of duplicates is written without recursion as well.
    const VolumeObjectImpl* node = this;
    size_t open = 0;
    for (;;) {
        out << '\'' << node->name << '\'';
        if (!node->secondName.empty()) out << "/'" << node->secondName << '\'';
        out << " Size " << node->Size << " Type " << (node->m_directory ? "D" : "F") << " Deleted "
            << (node->Deleted ? "true" : "false") << " Score " << node->Score << " ContainerSector "
            << node->containerPosition / 512 << " DataSector " << node->dataPosition / 512;
        if (!node->duplicateOf || open > 64) break;
        out << " [Duplicate of ";
        ++open;
        node = node->duplicateOf;
    }
    for (size_t i = 0; i < open; ++i) out << ']';
}

std::string VolumeObjectImpl::describe() const {
    std::ostringstream out;
    describe(out);
    return out.str();
}

void VolumeObjectImpl::dump(uint32_t depth) const {
    // Depth-first through an explicit stack, children in order.
    std::vector<std::pair<const VolumeObjectImpl*, uint32_t>> stack{{this, depth}};
    while (!stack.empty()) {
        auto [node, level] = stack.back();
        stack.pop_back();
        KX_LOG(Log::llDebug) << std::string(size_t(level) * 2, ' ') << node->describe();
        for (auto it = node->m_children.rbegin(); it != node->m_children.rend(); ++it)
            stack.emplace_back(it->get(), level + 1);
    }
}

}  // namespace FileSystems
