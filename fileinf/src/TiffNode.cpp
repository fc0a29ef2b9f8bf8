#include "fileinf/TiffNode.h"

#include <deque>
#include <new>

#include "fileinf/TiffTag.h"

namespace FileInf {

namespace {

// Freed nodes by size class (16-byte steps), reused by the next node of the
// class on the same thread. A list keeps at most maxKept blocks.
class NodePool {
public:
    NodePool() = default;
    NodePool(const NodePool&) = delete;
    NodePool& operator=(const NodePool&) = delete;
    ~NodePool() {
        m_open = false;
        for (List& list : m_lists)
            while (list.head) {
                Block* next = list.head->next;
                ::operator delete(list.head);
                list.head = next;
            }
    }

    void* take(std::size_t size) {
        const std::size_t c = sizeClass(size);
        if (c >= classes) return ::operator new(size);
        List& list = m_lists[c];
        if (!list.head) return ::operator new((c + 1) * granule);
        Block* block = list.head;
        list.head = block->next;
        --list.count;
        return block;
    }

    void give(void* node, std::size_t size) noexcept {
        const std::size_t c = sizeClass(size);
        if (!m_open || c >= classes || m_lists[c].count >= maxKept) {
            ::operator delete(node);
            return;
        }
        List& list = m_lists[c];
        list.head = new (node) Block{list.head};
        ++list.count;
    }

private:
    static constexpr std::size_t granule = 16;
    static constexpr std::size_t classes = 16;
    static constexpr std::size_t maxKept = 4096;
    struct Block {
        Block* next;
    };
    struct List {
        Block* head = nullptr;
        std::size_t count = 0;
    };
    static std::size_t sizeClass(std::size_t size) { return size == 0 ? 0 : (size - 1) / granule; }

    List m_lists[classes];
    bool m_open = true;
};

// AddressSanitizer sees a reused block as live: its builds keep the general
// allocator, so that a node used after its deletion is still caught.
#if defined(__SANITIZE_ADDRESS__)
#define KX_NODE_POOL 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KX_NODE_POOL 0
#endif
#endif
#ifndef KX_NODE_POOL
#define KX_NODE_POOL 1
#endif

#if KX_NODE_POOL
thread_local NodePool nodePool;
#endif

}  // namespace

#if KX_NODE_POOL
void* TiffNode::operator new(std::size_t size) { return nodePool.take(size); }

void TiffNode::operator delete(void* node, std::size_t size) noexcept { nodePool.give(node, size); }
#else
void* TiffNode::operator new(std::size_t size) { return ::operator new(size); }

void TiffNode::operator delete(void* node, std::size_t) noexcept { ::operator delete(node); }
#endif

TiffNode::TiffNode(TiffNodeKind kind, uint32_t byteOrder, TiffNode* parent)
    : m_kind(kind), m_byteOrder(byteOrder), m_parent(parent) {}

TiffNode::~TiffNode() = default;

uint64_t TiffNode::getBaseOffset() const {
    uint64_t base = 0;
    for (const TiffNode* node = this; node;) {
        base += node->m_baseOffset;
        // A nested root has no parent; its enclosing tag carries on the sum so
        // that a structure nested twice still lands on the right bytes.
        node = node->m_parent ? node->m_parent : node->m_enclosing;
    }
    return base;
}

TiffIFD* TiffNode::addIFD(std::unique_ptr<TiffIFD> ifd) {
    m_ifds.push_back(std::move(ifd));
    return m_ifds.back().get();
}

TiffFile* TiffNode::addFile(std::unique_ptr<TiffFile> file) {
    file->m_enclosing = this;
    m_files.push_back(std::move(file));
    return m_files.back().get();
}

void TiffNode::reserveTags(size_t count) { m_tags.reserve(m_tags.size() + count); }

TiffTag* TiffNode::addTag(std::unique_ptr<TiffTag> tag) {
    m_tags.push_back(std::move(tag));
    return m_tags.back().get();
}

TiffTag* TiffNode::findTag(uint16_t id, bool recursive) const {
    for (const auto& tag : m_tags) {
        if (tag->getId() == id) return tag.get();
        if (recursive)
            if (TiffTag* hit = tag->findTag(id, true)) return hit;
    }
    if (m_kind == tnkIFD && !recursive) return nullptr;
    for (const auto& ifd : m_ifds)
        if (TiffTag* hit = ifd->findTag(id, recursive)) return hit;
    for (const auto& file : m_files)
        if (TiffTag* hit = file->findTag(id, recursive)) return hit;
    return nullptr;
}

namespace {

bool isStandardPointer(uint16_t id) {
    return id == 330 || id == 34665 || id == 34853 || id == 40965;
}

}  // namespace

void TiffNode::collectIFDs(std::vector<TiffIFD*>& list) const {
    std::deque<const TiffNode*> pending{this};
    while (!pending.empty()) {
        const TiffNode* node = pending.front();
        pending.pop_front();
        for (const auto& ifd : node->m_ifds) {
            list.push_back(ifd.get());
            pending.push_back(ifd.get());
        }
        for (const auto& file : node->m_files) pending.push_back(file.get());
        for (const auto& tag : node->m_tags) {
            // Most tags hold nothing to visit.
            if (tag->m_ifds.empty() && tag->m_files.empty() && tag->m_tags.empty()) continue;
            // Maker notes and embedded JPEGs hold their own images; their
            // IFDs do not describe this file's data.
            const bool hasChildren = !tag->m_ifds.empty() || !tag->m_files.empty();
            if (hasChildren && tag->getType() != 13 && !isStandardPointer(tag->getId())) continue;
            pending.push_back(tag.get());
        }
    }
}

}  // namespace FileInf
