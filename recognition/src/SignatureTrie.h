#pragma once
// The 256-way trie over the offset-0 signatures of the searched types. A node
// reached by the bytes b0..bd-1 lists the (type, signature) pairs whose
// pattern is exactly those bytes, in the order they were added. Walking the
// 32 bytes at a scan position from the root visits every matching pattern,
// shorter ones first. Nodes live in one array and link by index, so the walk
// allocates nothing.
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
    // Adds a pattern of 1 to 32 bytes; any number of pairs may share a node.
    void add(const uint8_t* bytes, uint32_t length, SignaturePair pair);
    // Call after the last add and before the first walk.
    void finish();

    // Calls visit(pair) for each pattern that is a prefix of data[0..length),
    // shortest first, pairs of one node in the order they were added.
    template <class Visit>
    void walk(const uint8_t* data, uint32_t length, Visit&& visit) const {
        uint32_t node = 0;
        for (uint32_t depth = 0;; ++depth) {
            const Node& n = m_nodes[node];
            for (uint32_t i = n.pairBegin; i < n.pairEnd; ++i) visit(m_pairs[i]);
            if (depth == length) return;
            const int32_t child = n.children[data[depth]];
            if (child < 0) return;
            node = uint32_t(child);
        }
    }

    uint32_t getNodeCount() const { return uint32_t(m_nodes.size()); }

private:
    struct Node {
        int32_t children[256];
        uint32_t pairBegin = 0;
        uint32_t pairEnd = 0;
    };
    struct PendingPair {
        uint32_t node;
        SignaturePair pair;
    };

    std::vector<Node> m_nodes;
    std::vector<PendingPair> m_added;  // in add order, until finish()
    std::vector<SignaturePair> m_pairs;  // grouped by node after finish()
};

}  // namespace ContentRecognition
