/*
 * Checks how Utils::copyStream moves bytes between two streams: the size of its requests, the
 * point where it stops and the count it returns. Two in-memory streams record the request sizes so
 * that the tests can compare them exactly. The last two tests make the same call with real
 * Files::File objects, where the error left behind matters too.
 */
#include "framework/CopyStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "framework/File.h"
#include "framework/SequentialInStream.h"
#include "framework/SequentialOutStream.h"
#include "testsupport/ScratchFolder.h"

namespace {

// Serves `data`, recording the size of every request.
class RecordingInput : public Utils::SequentialInStream {
public:
    explicit RecordingInput(std::string data) : m_data(std::move(data)) {}
    bool hasMoreData() override { return m_pos < m_data.size(); }
    // A request beyond the end is cut to what is left: of 6000 bytes, a second request for 4096
    // gets 1904.
    uint32_t read(void* buffer, uint32_t count) override {
        requests.push_back(count);
        const auto n = static_cast<uint32_t>(std::min<size_t>(count, m_data.size() - m_pos));
        std::memcpy(buffer, m_data.data() + m_pos, n);
        m_pos += n;
        return n;
    }
    uint32_t skip(uint32_t) override { return 0; }
    std::vector<uint32_t> requests;

private:
    std::string m_data;
    size_t m_pos = 0;
};

// Accepts `room` bytes, then writes only what still fits (a disk filling up).
class FillingOutput : public Utils::SequentialOutStream {
public:
    explicit FillingOutput(size_t room) : m_room(room) {}
    uint32_t write(const void* buffer, uint32_t count) override {
        writes.push_back(count);
        // The subtraction is unsigned and relies on data never outgrowing m_room, which holds
        // because every append is cut to the room left.
        const auto n = static_cast<uint32_t>(std::min<size_t>(count, m_room - data.size()));
        data.append(static_cast<const char*>(buffer), n);
        return n;
    }
    bool isWritable() override { return writable; }
    std::string data;
    std::vector<uint32_t> writes;
    bool writable = true;

private:
    size_t m_room;
};

std::string pattern(size_t n) {
    std::string s(n, '\0');
    // The i / 251 term keeps the bytes from repeating every 256 positions. 4096 bytes further on
    // the value differs by 16 or 17, so a piece written twice or out of place fails the
    // comparison.
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(i * 7 + i / 251);
    return s;
}

TEST(CopyStreamTest, CopiesInPiecesAndStopsAtTheEndOfTheInput) {
    RecordingInput input(pattern(6000));
    FillingOutput output(1 << 20);
    EXPECT_EQ(6000u, Utils::copyStream(output, input, 10000));
    // The second read comes back short with 1904 bytes, and no third request may follow, although
    // 4000 of the 10000 bytes are still wanted.
    EXPECT_EQ((std::vector<uint32_t>{4096, 4096}), input.requests);
    EXPECT_EQ((std::vector<uint32_t>{4096, 1904}), output.writes);
    EXPECT_EQ(pattern(6000), output.data);
}

TEST(CopyStreamTest, NothingToDo) {
    RecordingInput input(pattern(100));
    FillingOutput output(1000);
    EXPECT_EQ(0u, Utils::copyStream(output, input, 0));
    EXPECT_TRUE(input.requests.empty());

    output.writable = false;
    EXPECT_EQ(0u, Utils::copyStream(output, input, 100));
    EXPECT_TRUE(input.requests.empty()) << "an unwritable output reads nothing";
}

TEST(CopyStreamTest, AFailingWriteStopsTheCopyAndCountsOnlyWhatWasWritten) {
    RecordingInput input(pattern(20000));
    FillingOutput output(5000);
    // The first piece of 4096 fits and leaves room for 904, so the second write returns 904 and
    // the total is 5000.
    EXPECT_EQ(5000u, Utils::copyStream(output, input, 20000))
        << "a full output must not pass for a complete copy";
    EXPECT_EQ(2u, output.writes.size()) << "no further writes after the short one";
    EXPECT_EQ(pattern(5000), output.data);
}

TEST(CopyStreamTest, FileToFullDeviceKeepsTheDiskFullError) {
    ScratchFolder folder;
    Files::File source(folder.write("src.bin", pattern(10000)));
    ASSERT_TRUE(source.open(false));
    Files::File full("/dev/full");
    if (!full.open(true)) GTEST_SKIP() << "no /dev/full";
    EXPECT_EQ(0u, Utils::copyStream(full, source, 10000));
    // The cause of the failed write must still be readable from the target after copyStream has
    // returned.
    EXPECT_EQ(112u, full.getLastError());
}

TEST(CopyStreamTest, FileToFile) {
    ScratchFolder folder;
    Files::File source(folder.write("src.bin", pattern(9000)));
    Files::File target(folder / "dst.bin");
    ASSERT_TRUE(source.open(false));
    ASSERT_TRUE(target.create(false));
    // With pieces of 4096 this takes three rounds: 4096, 4096 and 808 bytes.
    EXPECT_EQ(9000u, Utils::copyStream(target, source, 9000));
    target.close();
    EXPECT_EQ(pattern(9000), ScratchFolder::read(folder / "dst.bin"));
}

}  // namespace
