/*
 * Turns byte patterns into the compact trie that walk() reads, in two stages. add() threads each
 * pattern through wide nodes and notes its pair apart; finish() then flattens nodes, edges and
 * pairs into index-linked arrays and drops the wide form. clear() starts a build with a lone root,
 * and has to run before patterns are added after a finish().
 */
#include "SignatureTrie.h"

#include <algorithm>

namespace ContentRecognition {

namespace {
constexpr uint32_t none = ~uint32_t(0);
}

SignatureTrie::SignatureTrie() { clear(); }

void SignatureTrie::clear() {
    std::fill(std::begin(m_rootChildren), std::end(m_rootChildren), noNode);
    m_nodes.clear();
    m_edgeBytes.clear();
    m_edgeTargets.clear();
    m_pairs.clear();
    m_added.clear();
    m_building.clear();
    m_building.emplace_back();
    std::fill(std::begin(m_building.back().children), std::end(m_building.back().children), none);
}

void SignatureTrie::add(const uint8_t* bytes, uint32_t length, SignaturePair pair) {
    if (length == 0) return;  // matches nowhere; the root holds no pairs
    uint32_t node = 0;
    for (uint32_t i = 0; i < length; ++i) {
        uint32_t child = m_building[node].children[bytes[i]];
        if (child == none) {
            // Nodes are reached by index because emplace_back() may move them all: a reference
            // kept across it would dangle.
            child = uint32_t(m_building.size());
            m_building[node].children[bytes[i]] = child;
            m_building.emplace_back();
            std::fill(std::begin(m_building.back().children), std::end(m_building.back().children),
                      none);
        }
        node = child;
    }
    m_added.push_back(PendingPair{node, pair});
}

// Patterns AB and AC, added in that order, build nodes 1 (A), 2 (AB) and 3 (AC); here they become
// m_nodes 0, 1 and 2, and A lists the edges B to 1 and C to 2.
void SignatureTrie::finish() {
    // Built node i (i > 0) becomes m_nodes[i - 1]; the root becomes the table.
    const uint32_t count = uint32_t(m_building.size());
    m_nodes.assign(count - 1, Node{});
    m_edgeBytes.clear();
    m_edgeTargets.clear();
    for (uint32_t b = 0; b < 256; ++b) {
        const uint32_t child = m_building[0].children[b];
        m_rootChildren[b] = child == none ? noNode : child - 1;
    }
    for (uint32_t i = 1; i < count; ++i) {
        Node& node = m_nodes[i - 1];
        node.edgeBegin = uint32_t(m_edgeBytes.size());
        // Going up by byte value leaves the edges sorted, which lets findChild() stop at the first
        // byte not below the one sought.
        for (uint32_t b = 0; b < 256; ++b) {
            const uint32_t child = m_building[i].children[b];
            if (child == none) continue;
            m_edgeBytes.push_back(uint8_t(b));
            m_edgeTargets.push_back(child - 1);
        }
        node.edgeEnd = uint32_t(m_edgeBytes.size());
    }

    // Group the pairs by node, keeping their order of addition within a node.
    // Patterns are never empty, so no pair sits at the root.
    std::stable_sort(m_added.begin(), m_added.end(),
                     [](const PendingPair& a, const PendingPair& b) { return a.node < b.node; });
    m_pairs.clear();
    m_pairs.reserve(m_added.size());
    for (const PendingPair& added : m_added) {
        Node& node = m_nodes[added.node - 1];
        // An empty range marks the node's first pair; the sort has put its others right behind, so
        // counting pairEnd up covers them.
        if (node.pairBegin == node.pairEnd) node.pairBegin = node.pairEnd = uint32_t(m_pairs.size());
        m_pairs.push_back(added.pair);
        ++node.pairEnd;
    }
    m_added.clear();
    m_building.clear();
    m_building.shrink_to_fit();
}

}  // namespace ContentRecognition
