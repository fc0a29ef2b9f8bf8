#pragma once
// The trie over the offset-0 signatures of the searched types. A node reached
// by the bytes b0..bd-1 lists the (type, signature) pairs whose pattern is
// exactly those bytes, in the order they were added. Walking the 32 bytes at a
// scan position from the root visits every matching pattern, shorter ones
// first.
//
// The walk runs at every scan position, so its layout is kept small: the root
// dispatches on the first byte through a full table (on most data the walk
// ends there), deeper nodes list their few edges sorted by byte. Everything
// lives in flat arrays linked by index, so the walk allocates nothing and the
// whole trie stays in the cache.
#include <cstdint>
#include <vector>

namespace ContentRecognition {

struct SignaturePair {
    uint32_t typeIndex;
    uint32_t signatureIndex;
};

class SignatureTrie {
public:
    SignatureTrie();

    void clear();
    // Adds a pattern of 1 to 32 bytes (an empty one is ignored); any number of
    // pairs may share a node.
    void add(const uint8_t* bytes, uint32_t length, SignaturePair pair);
    // Call after the last add and before the first walk.
    void finish();

    // Calls visit(pair) for each pattern that is a prefix of data[0..length),
    // shortest first, pairs of one node in the order they were added.
    template <class Visit>
    void walk(const uint8_t* data, uint32_t length, Visit&& visit) const {
        if (length == 0) return;  // the root holds no pairs
        uint32_t node = m_rootChildren[data[0]];
        for (uint32_t depth = 1; node != noNode; ++depth) {
            const Node& n = m_nodes[node];
            for (uint32_t i = n.pairBegin; i < n.pairEnd; ++i) visit(m_pairs[i]);
            if (depth == length) return;
            node = findChild(n, data[depth]);
        }
    }

    uint32_t getNodeCount() const { return uint32_t(m_nodes.size()) + 1; }

private:
    static constexpr uint32_t noNode = ~uint32_t(0);

    // A node below the root: its pairs in m_pairs, its edges in m_edgeBytes
    // (ascending) and m_edgeTargets.
    struct Node {
        uint32_t pairBegin = 0;
        uint32_t pairEnd = 0;
        uint32_t edgeBegin = 0;
        uint32_t edgeEnd = 0;
    };
    // A node while patterns are added: one child slot per byte value.
    struct WideNode {
        uint32_t children[256];
    };
    struct PendingPair {
        uint32_t node;
        SignaturePair pair;
    };

    uint32_t findChild(const Node& node, uint8_t byte) const {
        for (uint32_t e = node.edgeBegin; e < node.edgeEnd; ++e) {
            if (m_edgeBytes[e] < byte) continue;
            return m_edgeBytes[e] == byte ? m_edgeTargets[e] : noNode;
        }
        return noNode;
    }

    uint32_t m_rootChildren[256];
    std::vector<Node> m_nodes;  // node i + 1 of the build is m_nodes[i]
    std::vector<uint8_t> m_edgeBytes;
    std::vector<uint32_t> m_edgeTargets;
    std::vector<SignaturePair> m_pairs;  // grouped by node after finish()

    std::vector<WideNode> m_building;      // until finish(); [0] is the root
    std::vector<PendingPair> m_added;      // in add order, until finish()
};

}  // namespace ContentRecognition
