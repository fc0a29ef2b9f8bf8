/*
 * Checks that a failed resize leaves a PageBuffer's size and content alone, and that a move
 * empties the source.
 */
#include "devop/PageBuffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <new>

using DevOp::PageBuffer;

namespace {

TEST(PageBuffer, FailedAllocationThrowsAndKeepsTheBuffer) {
    PageBuffer buffer(100);
    buffer.data()[99] = 0x5A;
    EXPECT_THROW(buffer.resize(SIZE_MAX), std::bad_alloc);
    EXPECT_EQ(buffer.size(), 100u);
    ASSERT_NE(buffer.data(), nullptr);
    EXPECT_EQ(buffer.data()[99], 0x5A);

    // Rounding this size up to a multiple of 4096 would wrap to 0, so it must throw instead.
    EXPECT_THROW(PageBuffer(SIZE_MAX - 10), std::bad_alloc);
}

TEST(PageBuffer, MoveHandsOverTheMemory) {
    PageBuffer a(10);
    a.data()[0] = 1;
    PageBuffer b(std::move(a));
    EXPECT_EQ(a.data(), nullptr);
    EXPECT_EQ(a.size(), 0u);
    EXPECT_EQ(b.size(), 10u);
    EXPECT_EQ(b.data()[0], 1);
}

}  // namespace
