/*
 * Pins down the behaviour of ByteFifo, a byte queue kept as a row of chunks, and of the chunk type
 * beneath it. The first tests drive a single chunk, the next ones check queue operations where
 * data crosses chunk borders, and the last runs random operations beside a plain string. Chunk
 * counts and capacities are asserted along with the bytes, so a change of the growth or merging
 * policy fails here even if the data stays right.
 */
#include "framework/ByteFifo.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

namespace {

// Reads byte by byte through at, which neither removes data nor merges chunks, so a test can look
// at the queue without changing its layout.
std::string contents(ByteFifo& fifo) {
    std::string s(fifo.size(), '\0');
    for (uint32_t i = 0; i < fifo.size(); ++i) s[i] = static_cast<char>(*fifo.at(i));
    return s;
}

void appendText(ByteFifo& fifo, const std::string& text) {
    fifo.append(text.data(), static_cast<uint32_t>(text.size()));
}

TEST(ByteFifoChunkTest, ReserveMovesOrGrowsAndKeepsTheData) {
    ByteFifo::Chunk chunk(8);
    // reserve returns the place to write and already counts the bytes as part of the chunk, so
    // they must be filled in right away.
    std::memcpy(chunk.reserve(6), "abcdef", 6);
    chunk.consume(4);  // "ef" at offset 4
    std::memcpy(chunk.reserve(4), "ghij", 4);  // fits once moved to the front
    EXPECT_EQ(8u, chunk.capacity());
    EXPECT_EQ("efghij", std::string(reinterpret_cast<char*>(chunk.data()), chunk.length()));
    // Six bytes are held and five more make 11, too many for 8 even after a move, so the capacity
    // goes up by a factor of four to 32.
    std::memcpy(chunk.reserve(5), "klmno", 5);  // must grow
    EXPECT_EQ(32u, chunk.capacity());
    EXPECT_EQ("efghijklmno", std::string(reinterpret_cast<char*>(chunk.data()), chunk.length()));
    chunk.consume(chunk.length());
    EXPECT_TRUE(chunk.isEmpty());
    EXPECT_EQ(chunk.capacity(), static_cast<uint32_t>(chunk.reserve(32) - chunk.data() + 32))
        << "an emptied chunk starts again at the front";
}

TEST(ByteFifoChunkTest, GrowthStepsByFour) {
    struct Case {
        // Capacity is multiplied by four until the request fits, and an empty chunk starts at
        // 4096. For 70000 the steps are 4096, 16384, 65536, 262144. A request that already fits,
        // such as 50 in 100, changes nothing.
        uint32_t capacity, request, expected;
    } cases[] = {{4096, 70000, 262144}, {0, 1, 4096}, {0, 5000, 16384}, {100, 50, 100}, {4096, 4097, 16384}};
    for (const auto& c : cases) {
        ByteFifo::Chunk chunk(c.capacity);
        chunk.grow(c.request);
        EXPECT_EQ(c.expected, chunk.capacity()) << c.capacity << " -> " << c.request;
    }
    ByteFifo::Chunk exact("xy", 2);
    // Unlike grow, setCapacity takes the number as it is, without rounding up to a step, and keeps
    // the bytes already held.
    exact.setCapacity(70000);
    EXPECT_EQ(70000u, exact.capacity());
    EXPECT_EQ(0, std::memcmp(exact.data(), "xy", 2));
}

TEST(ByteFifoTest, AppendMakesExactChunksAndAppendSpaceFillsOne) {
    ByteFifo copies;
    // Each append gets a chunk of its own here, even though the two texts are short.
    appendText(copies, "0123456789");
    appendText(copies, "abcdefghij");
    EXPECT_EQ(2u, copies.chunkCount());
    EXPECT_EQ(20u, copies.size());

    ByteFifo spaces;
    // appendSpace counts the bytes at once and returns where to write them. The second call finds
    // room behind the first ten bytes in the same chunk of 4096.
    std::memcpy(spaces.appendSpace(10), "0123456789", 10);
    std::memcpy(spaces.appendSpace(10), "abcdefghij", 10);
    EXPECT_EQ(1u, spaces.chunkCount());
    EXPECT_EQ("0123456789abcdefghij", contents(spaces));
    spaces.appendSpace(5000);  // does not fit 4096: a chunk of its own
    EXPECT_EQ(2u, spaces.chunkCount());
    EXPECT_EQ(5020u, spaces.size());

    ByteFifo grown;
    appendText(grown, "xy");  // an exact 2-byte chunk grows to 4096 in place
    std::memcpy(grown.appendSpace(3), "zzz", 3);
    EXPECT_EQ(1u, grown.chunkCount());
    EXPECT_EQ("xyzzz", contents(grown));
}

TEST(ByteFifoTest, ViewBoundsAndMerging) {
    ByteFifo fifo;
    std::string all;
    for (char c : {'a', 'b', 'c'}) {
        appendText(fifo, std::string(4096, c));
        all += std::string(4096, c);
    }
    EXPECT_EQ(nullptr, fifo.view(0, 0));
    // Starts at the last byte but asks for two, so the range runs past the end. The result is
    // null, not a shortened view.
    EXPECT_EQ(nullptr, fifo.view(fifo.size() - 1, 2));
    ASSERT_NE(nullptr, fifo.view(fifo.size() - 1, 1));
    EXPECT_EQ('c', *fifo.view(fifo.size() - 1, 1));
    EXPECT_EQ(3u, fifo.chunkCount()) << "a one-byte view merges nothing";
    // A view must be one contiguous block, so asking for all 12288 bytes forces the three chunks
    // into one.
    const uint8_t* whole = fifo.view(0, fifo.size());
    ASSERT_NE(nullptr, whole);
    EXPECT_EQ(1u, fifo.chunkCount());
    EXPECT_EQ(all, std::string(reinterpret_cast<const char*>(whole), all.size()));
}

TEST(ByteFifoTest, ConsumeAndTruncate) {
    // Consuming one byte more than is held must act like consuming exactly everything: the queue
    // ends up empty, with no chunk left.
    for (uint32_t extra : {0u, 1u}) {
        ByteFifo fifo;
        appendText(fifo, "abc");
        appendText(fifo, "def");
        fifo.consume(fifo.size() + extra);
        EXPECT_TRUE(fifo.isEmpty());
        EXPECT_EQ(0u, fifo.chunkCount());
    }
    ByteFifo fifo;
    appendText(fifo, "abc");
    appendText(fifo, "def");
    appendText(fifo, "ghi");
    // Takes the whole first chunk and one byte of the second, so the queue now starts inside a
    // chunk.
    fifo.consume(4);
    EXPECT_EQ("efghi", contents(fifo));
    fifo.truncate(2);  // at a chunk boundary: an empty chunk may stay
    EXPECT_EQ("ef", contents(fifo));
    // The argument is the size to keep, so a number above the current size leaves the queue alone.
    fifo.truncate(10);
    EXPECT_EQ("ef", contents(fifo));
    // Appending behind the cut checks that a leftover empty chunk does not disturb the order of
    // the data.
    appendText(fifo, "jk");
    EXPECT_EQ("efjk", contents(fifo));
    // Crosses from the rest of the first text into the new one: e, f and j go, k stays.
    fifo.consume(3);
    EXPECT_EQ("k", contents(fifo));
}

TEST(ByteFifoTest, ReadLine) {
    // LF, CR and CR LF each end a line, and the ending is removed with it. Text without an ending
    // is not a line yet: readLine returns false and leaves the queue as it was.
    struct Case {
        std::string input;
        bool found;
        std::string line, rest;
    } cases[] = {
        {"abc", false, "", "abc"},
        {"abc\r\nd", true, "abc", "d"},
        {"abc\r", true, "abc", ""},
        {"\n", true, "", ""},
        {"a\n\nb", true, "a", "\nb"},
        {"\r\r\n", true, "", "\r\n"},
        {"", false, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.input));
        ByteFifo fifo;
        // One byte per chunk as well as all in one: line ends across chunks.
        for (bool split : {false, true}) {
            // The previous round may have left a rest behind, such as the d after the first line.
            fifo.clear();
            if (split)
                for (char ch : c.input) fifo.append(&ch, 1);
            else
                appendText(fifo, c.input);
            // A marker text, to prove that a failed readLine does not touch its argument.
            std::string line = "unchanged";
            EXPECT_EQ(c.found, fifo.readLine(line));
            EXPECT_EQ(c.found ? c.line : "unchanged", line);
            EXPECT_EQ(c.rest, contents(fifo));
        }
    }
    // A CR whose LF arrives later: the LF then ends an empty line.
    ByteFifo fifo;
    // A CR at the end of the data completes the line at once, without waiting to see whether an LF
    // follows.
    appendText(fifo, "abc\r");
    std::string line;
    ASSERT_TRUE(fifo.readLine(line));
    appendText(fifo, "\n");
    ASSERT_TRUE(fifo.readLine(line));
    EXPECT_EQ("", line);
}

TEST(ByteFifoTest, ReadCopiesAndRemovesFromTheFront) {
    ByteFifo fifo;
    appendText(fifo, "abc");
    appendText(fifo, "defg");
    char buffer[8] = {};
    // Five bytes span both chunks: abc and then de. The zeroed buffer supplies the terminator that
    // the string comparison needs.
    EXPECT_EQ(5u, fifo.read(buffer, 5));
    EXPECT_STREQ("abcde", buffer);
    // Asking for more than is left returns the two bytes there are. Only these are compared, as
    // the buffer still holds older bytes behind them.
    EXPECT_EQ(2u, fifo.read(buffer, 8));
    EXPECT_EQ(0, std::memcmp(buffer, "fg", 2));
    EXPECT_EQ(0u, fifo.read(buffer, 8));
}

// Random operations against a plain string model; catches bookkeeping slips
// (size, empty chunks, merges) that single cases miss.
TEST(ByteFifoTest, MatchesAStringModelUnderRandomOperations) {
    // The fixed seed repeats the same sequence on every run, so a reported step number can be
    // reached again.
    std::mt19937 rng(12345);
    ByteFifo fifo;
    std::string model;
    auto rnd = [&](uint32_t n) { return static_cast<uint32_t>(rng() % n); };
    // A running counter shared by both ways of adding data. Neighbouring bytes differ, so data
    // shifted by a few places shows up in the comparisons.
    char next = 0;
    for (int step = 0; step < 20000; ++step) {
        switch (rnd(6)) {
            case 0: {
                // Lengths from 0 to 8999 cover empty appends as well as pieces well above 4096.
                std::string piece(rnd(9000), '\0');
                for (auto& ch : piece) ch = next++;
                appendText(fifo, piece);
                model += piece;
                break;
            }
            case 1: {
                const uint32_t n = rnd(6000);
                uint8_t* space = fifo.appendSpace(n);
                // Queue and model get the same byte; next advances only in the second half, after
                // both have used it.
                for (uint32_t i = 0; i < n; ++i) space[i] = static_cast<uint8_t>(next), model += next++;
                break;
            }
            case 2: {
                // Reaches up to nine past the current size, so overshooting is tested too, most
                // often when little data is left.
                const uint32_t n = rnd(static_cast<uint32_t>(model.size()) + 10);
                fifo.consume(n);
                model.erase(0, n);
                break;
            }
            case 3: {
                const uint32_t n = rnd(static_cast<uint32_t>(model.size()) + 10);
                fifo.truncate(n);
                // The guard matters because resize would pad the model with zeros, whereas
                // truncate must never lengthen the queue.
                if (n < model.size()) model.resize(n);
                break;
            }
            case 4: {
                // An empty model would make the next line divide by zero inside rnd.
                if (model.empty()) break;
                const uint32_t off = rnd(static_cast<uint32_t>(model.size()));
                // Keeps the range nonempty and inside the data: with 10 bytes and offset 7, n is 1
                // to 3. Null would therefore be an error.
                const uint32_t n = 1 + rnd(static_cast<uint32_t>(model.size()) - off);
                const uint8_t* p = fifo.view(off, n);
                ASSERT_NE(nullptr, p);
                ASSERT_EQ(0, std::memcmp(p, model.data() + off, n)) << "step " << step;
                break;
            }
            case 5: {
                std::string out(rnd(3000), '\0');
                // The read may ask for more than is held, or for nothing; n must then be the
                // smaller of the two sizes.
                const uint32_t n = fifo.read(out.data(), static_cast<uint32_t>(out.size()));
                ASSERT_EQ(model.substr(0, n), out.substr(0, n));
                ASSERT_EQ(std::min(out.size(), model.size()), n);
                model.erase(0, n);
                break;
            }
        }
        // The size is compared after every step, so a bookkeeping slip is caught at the operation
        // that caused it.
        ASSERT_EQ(model.size(), fifo.size()) << "step " << step;
    }
    // The full content is compared once at the end; until then, views and reads check only the
    // parts they touch.
    ASSERT_EQ(model, contents(fifo));
}

}  // namespace
