#include "SignatureTrie.h"

#include <algorithm>

namespace ContentRecognition {

namespace {
void resetNode(int32_t (&children)[256]) { std::fill(std::begin(children), std::end(children), -1); }
}  // namespace

SignatureTrie::SignatureTrie() { clear(); }

void SignatureTrie::clear() {
    m_nodes.clear();
    m_added.clear();
    m_pairs.clear();
    m_nodes.emplace_back();
    resetNode(m_nodes.back().children);
}

void SignatureTrie::add(const uint8_t* bytes, uint32_t length, SignaturePair pair) {
    uint32_t node = 0;
    for (uint32_t i = 0; i < length; ++i) {
        int32_t child = m_nodes[node].children[bytes[i]];
        if (child < 0) {
            child = int32_t(m_nodes.size());
            m_nodes[node].children[bytes[i]] = child;
            m_nodes.emplace_back();
            resetNode(m_nodes.back().children);
        }
        node = uint32_t(child);
    }
    m_added.push_back(PendingPair{node, pair});
}

void SignatureTrie::finish() {
    // Group the pairs by node, keeping their order of addition within a node.
    std::stable_sort(m_added.begin(), m_added.end(),
                     [](const PendingPair& a, const PendingPair& b) { return a.node < b.node; });
    m_pairs.clear();
    m_pairs.reserve(m_added.size());
    for (Node& node : m_nodes) node.pairBegin = node.pairEnd = 0;
    for (const PendingPair& added : m_added) {
        Node& node = m_nodes[added.node];
        if (node.pairBegin == node.pairEnd) node.pairBegin = node.pairEnd = uint32_t(m_pairs.size());
        m_pairs.push_back(added.pair);
        ++node.pairEnd;
    }
    m_added.clear();
}

}  // namespace ContentRecognition
