#include "fileinf/TiffNode.h"

#include <deque>

#include "fileinf/TiffTag.h"

namespace FileInf {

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
