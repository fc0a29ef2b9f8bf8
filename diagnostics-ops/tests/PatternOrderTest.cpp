/*
 * Checks the orders in which a pass visits its units: sequential, butterfly and random. Each order
 * is reset with a count and then asked for one index at a time. The random one steps through a
 * prime modulus by a stride, which one test fixes and another draws from the seeded generator.
 */
#include <gtest/gtest.h>

#include <vector>

#include "diagnosticsops/PatternOrder.h"
#include "diagnosticsops/RandomPermutation.h"
#include "platform/CrtRandom.h"

namespace {

template <class Order>
std::vector<uint64_t> firstN(Order& order, uint64_t n) {
    order.reset(n);
    std::vector<uint64_t> result;
    for (uint64_t i = 0; i < n; ++i) result.push_back(order.next());
    return result;
}

TEST(PatternOrder, SequentialAndButterflyOfFive) {
    SequentialOrder sequential;
    ButterflyOrder butterfly;
    EXPECT_EQ(firstN(sequential, 5), (std::vector<uint64_t>{0, 1, 2, 3, 4}));
    // Butterfly takes the low and high ends in turn and closes in on the middle, so an odd count
    // ends on the middle index, here 2.
    EXPECT_EQ(firstN(butterfly, 5), (std::vector<uint64_t>{0, 4, 1, 3, 2}));
    EXPECT_EQ(firstN(butterfly, 4), (std::vector<uint64_t>{0, 3, 1, 2}));
    EXPECT_EQ(firstN(butterfly, 1), (std::vector<uint64_t>{0}));
}

TEST(RandomPermutation, StrideSevenOverFourUnits) {
    RandomPermutation permutation;
    permutation.resetWithStep(4, 7);
    EXPECT_EQ(permutation.getModulus(), 5u);
    std::vector<uint64_t> order;
    for (int i = 0; i < 4; ++i) order.push_back(permutation.next());
    // Adding 7 modulo 5 gives 2, 4, 1, 3, 0; 4 is no index of four units and is passed over.
    EXPECT_EQ(order, (std::vector<uint64_t>{2, 1, 3, 0}));
}

TEST(RandomPermutation, NextPrime) {
    // A prime is its own answer, but 2 and 3 give 5, and 1 stays 1. The last pair lies beyond 32
    // bits.
    const std::pair<uint64_t, uint64_t> cases[] = {
        {1, 1}, {2, 5}, {3, 5}, {4, 5}, {5, 5}, {6, 7}, {24, 29}, {25, 29}, {120, 127}, {1000, 1009},
        {4294967296ull, 4294967311ull}};
    for (const auto& [v, prime] : cases) EXPECT_EQ(RandomPermutation::nextPrime(v), prime) << v;
}

// Every index once, the last one 0, whatever the drawn stride; then the cycle again.
TEST(RandomPermutation, VisitsEveryIndexOnce) {
    const uint64_t counts[] = {1, 2, 3, 4, 5, 6, 7, 100, 255, 256, 1000, 65521, 200000};
    for (uint32_t seed : {1u, 77u, 12345u}) {
        Platform::crtSrand(seed);
        for (uint64_t n : counts) {
            RandomPermutation permutation;
            permutation.reset(n);
            // A stride that is a multiple of the modulus would never leave its position.
            ASSERT_NE(permutation.getStep() % permutation.getModulus(), 0u);
            std::vector<bool> seen(n, false);
            uint64_t last = 0;
            for (uint64_t i = 0; i < n; ++i) {
                last = permutation.next();
                // The range check must come before seen[last], which does not check its index.
                ASSERT_LT(last, n);
                ASSERT_FALSE(seen[last]) << "n=" << n << " index " << last << " twice";
                seen[last] = true;
            }
            EXPECT_EQ(last, 0u) << n;
            const uint64_t again = permutation.next();
            permutation.reset(n);
            EXPECT_LT(again, n);
        }
    }
}

}  // namespace
