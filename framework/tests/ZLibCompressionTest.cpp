/*
 * Checks the two stream classes against zlib itself and the system's gzip program, so an error
 * shared by both classes can't hide itself. Repeatable input comes from sampleData; zlibStream
 * makes the streams the decompressor is fed, while gunzip and gunzipPartial decode what the
 * compressor emits. Both classes are driven alike: write, flush and finish add to an output queue,
 * which readAll drains. Besides the bytes, the tests pin the result codes and the queue length
 * after a failure, after the end of a stream and on short input.
 */
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "testsupport/ScratchFolder.h"
#include "framework/ZLibCompressor.h"
#include "framework/ZLibDecompressor.h"

namespace {

using Bytes = std::string;

// Mixed content: repetitive text (long matches) and noise (stored-like
// blocks), large enough for many 4096-byte passes.
Bytes sampleData(size_t size) {
    Bytes data;
    // A fixed seed makes every call yield the same bytes, so a test can call this twice and
    // compare, and a shorter sample is a prefix of a longer one.
    std::mt19937 random(1234);
    while (data.size() < size) {
        data += "The quick brown fox jumps over the lazy dog. ";
        for (int i = 0; i < 300; ++i)
            data += static_cast<char>(random());
    }
    // Each round adds 345 bytes (45 of text, 300 of noise), so the loop overshoots: for 5000 it
    // stops at 5175 after 15 rounds, and the excess is cut here.
    data.resize(size);
    return data;
}

// Makes a zlib-wrapped stream: two header bytes, deflate data and a four-byte checksum. The damage
// tests count on these positions. Level 0 gives stored blocks, without compression.
Bytes zlibStream(const Bytes& data, int level = 9) {
    // compress2 reads this as the room available and overwrites it with the length used. It must
    // start at compressBound, the worst case, since noise can come out longer than it went in.
    uLongf size = compressBound(data.size());
    Bytes out(size, '\0');
    EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                        reinterpret_cast<const Bytef*>(data.data()), data.size(), level),
              Z_OK);
    out.resize(size);
    return out;
}

// Drains whatever is queued at the moment, in reads of up to 1000 bytes, so larger output also
// exercises partial reads. It can be called again after further writes to get what they added.
template <class Stream>
Bytes readAll(Stream& stream) {
    Bytes out;
    char buffer[1000];
    uint32_t count = 0;
    while (stream.available() > 0) {
        EXPECT_EQ(stream.read(buffer, sizeof buffer, count), resOK);
        // A failing read leaves available() above zero perhaps for good; stopping on an empty read
        // keeps the loop from running forever.
        if (count == 0)
            break;
        out.append(buffer, count);
    }
    return out;
}

// Decodes with the system's gzip program, as a user's tools would.
Bytes gunzip(const Bytes& compressed) {
    ScratchFolder folder;
    const std::string path = folder.write("out.gz", compressed);
    Bytes out;
    if (FILE* pipe = ::popen(("gzip -dc '" + path + "' 2>/dev/null").c_str(), "r")) {
        char buffer[4096];
        size_t n;
        // Reads to the end before closing the pipe; closing early could kill gzip in mid-write and
        // make its exit status look like a bad stream.
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            out.append(buffer, n);
        // gzip checks the length and checksum in the trailer and exits with a non-zero status on a
        // mismatch, so this covers the trailer as well as the data.
        EXPECT_EQ(::pclose(pipe), 0) << "gzip refused the stream";
    }
    return out;
}

// Decodes gzip data as far as it goes, without needing the trailer.
Bytes gunzipPartial(const Bytes& compressed) {
    z_stream stream{};
    // 15 is the largest window, 32 KiB, and the added 16 makes zlib expect a gzip wrapper instead
    // of its own.
    EXPECT_EQ(inflateInit2(&stream, 15 + 16), Z_OK);
    // Twenty times the input is ample here because the sample is mostly noise and hardly shrinks;
    // very repetitive data would need more room.
    Bytes out(compressed.size() * 20 + 1000, '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    stream.avail_in = static_cast<uInt>(compressed.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    // The result isn't checked: without the trailer inflate can't report the end of the stream,
    // yet it has delivered what it could decode.
    inflate(&stream, Z_SYNC_FLUSH);
    // avail_out is the room left over, so the difference is the number of bytes decoded.
    out.resize(out.size() - stream.avail_out);
    inflateEnd(&stream);
    return out;
}

// One order of compressor calls, one letter per call. "wfwfwF" writes the data in three pieces,
// flushes after the first two and finishes after the third.
struct CompressScript {
    const char* name;
    const char* steps;  // w = write the next piece, f = flush, F = finish
};

// Runs each script on a new compressor and joins the output read after every step. Flushes may
// change how the data is split into blocks, but the joined bytes must still form a single gzip
// file holding exactly what was written, even if that is nothing.
TEST(ZLibCompressor, OutputIsOneGzipMemberWhateverTheFlushes) {
    const Bytes data = sampleData(300000);
    const CompressScript scripts[] = {
        {"one write", "wF"},
        {"pieces", "wwwwF"},
        {"flush between writes", "wfwfwF"},
        {"repeated flush", "wffF"},
        {"flush then finish twice", "wfFF"},
        {"nothing written", "F"},
        {"only flushes", "ffF"},
    };
    for (const CompressScript& script : scripts) {
        SCOPED_TRACE(script.name);
        const Bytes steps = script.steps;
        const size_t writes = std::count(steps.begin(), steps.end(), 'w');
        // Rounded up so the pieces cover all the data: three writes of 300000 bytes give 100001,
        // 100001 and 99998. Scripts without a write get 0, which avoids dividing by zero.
        const size_t piece = writes ? data.size() / writes + 1 : 0;
        Compress::ZLibCompressor compressor;
        Bytes written, compressed;
        for (char step : steps) {
            ResultCode result = resOK;
            if (step == 'w') {
                // The bytes written so far are also the offset of the next piece; substr shortens
                // the last one to what is left.
                const Bytes part = data.substr(written.size(), piece);
                written += part;
                result = compressor.write(part.data(), static_cast<uint32_t>(part.size()));
            } else if (step == 'f') {
                result = compressor.flush();
            } else {
                result = compressor.finish();
            }
            ASSERT_EQ(result, resOK) << "step " << step;
            compressed += readAll(compressor);
        }
        // A gzip file has at least a 10-byte header and an 8-byte trailer. Stopping here also
        // protects the substr below from a meaningless comparison.
        ASSERT_GE(compressed.size(), 18u);
        // The two gzip identification bytes, then 8 for the deflate method.
        EXPECT_EQ(compressed.substr(0, 3), Bytes("\x1f\x8b\x08", 3));
        // Compared inside EXPECT_TRUE so that a failure doesn't print hundreds of thousands of
        // binary bytes.
        EXPECT_TRUE(gunzip(compressed) == written) << "gzip output differs";
    }
}

// Reads after a flush but before any finish, so the stream has no trailer. All 20000 bytes must
// come out of the decoder, none held back in the compressor.
TEST(ZLibCompressor, FlushMakesEverythingWrittenDecodable) {
    const Bytes data = sampleData(50000);
    Compress::ZLibCompressor compressor;
    ASSERT_EQ(compressor.write(data.data(), 20000), resOK);
    ASSERT_EQ(compressor.flush(), resOK);
    EXPECT_TRUE(gunzipPartial(readAll(compressor)) == data.substr(0, 20000));
}

// A second finish straight after the first is accepted, as the script "wfFF" shows, but a write
// after finish is an error that sticks. It also drops the finished output still waiting in the
// queue, and every later call fails, finish included.
TEST(ZLibCompressor, WriteAfterFinishBreaksTheStream) {
    Compress::ZLibCompressor compressor;
    ASSERT_EQ(compressor.write("abc", 3), resOK);
    ASSERT_EQ(compressor.finish(), resOK);
    EXPECT_EQ(compressor.write("d", 1), resInternalError);
    EXPECT_EQ(compressor.available(), 0u);
    char buffer[16];
    // Starts at a value read can't return here, so the zero below proves that a failing read sets
    // the count.
    uint32_t count = 99;
    EXPECT_EQ(compressor.read(buffer, sizeof buffer, count), resInternalError);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(compressor.flush(), resInternalError);
    EXPECT_EQ(compressor.finish(), resInternalError);
}

// Feeds `compressed` in pieces of `piece` bytes, then finishes; returns the
// decoded bytes and the first failing result.
struct Decoded {
    Bytes bytes;
    ResultCode result = resOK;
};

Decoded decode(const Bytes& compressed, size_t piece) {
    Compress::ZLibDecompressor decompressor;
    Decoded out;
    for (size_t at = 0; at < compressed.size() && out.result == resOK; at += piece) {
        const Bytes part = compressed.substr(at, piece);
        out.result = decompressor.write(part.data(), static_cast<uint32_t>(part.size()));
    }
    // Finishing after a failed write would replace the first error, the one the tests look at,
    // with a later one.
    if (out.result == resOK)
        out.result = decompressor.finish();
    // Output is collected after a failure too, because bytes decoded before the error stay
    // readable.
    out.bytes = readAll(decompressor);
    return out;
}

// Zeros make a few input bytes expand into a great deal of output, the mixed sample gives ordinary
// blocks, and level 0 gives stored ones. Each is fed whole, byte by byte, and in pieces of 7 and
// 5000 bytes, so header, blocks and checksum get split at many places.
TEST(ZLibDecompressor, PieceSizeDoesNotChangeTheOutput) {
    const Bytes zeros(1 << 20, '\0');
    const Bytes mixed = sampleData(200000);
    struct Case {
        const char* name;
        const Bytes* data;
        int level;
    } cases[] = {{"1 MB of zeros", &zeros, 9}, {"mixed", &mixed, 6}, {"stored", &mixed, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes compressed = zlibStream(*c.data, c.level);
        for (size_t piece : {compressed.size(), size_t{1}, size_t{7}, size_t{5000}}) {
            SCOPED_TRACE(testing::Message() << "pieces of " << piece);
            const Decoded decoded = decode(compressed, piece);
            EXPECT_EQ(decoded.result, resOK);
            EXPECT_EQ(decoded.bytes.size(), c.data->size());
            EXPECT_TRUE(decoded.bytes == *c.data);
        }
    }
}

TEST(ZLibDecompressor, EachWriteDeliversAllItsInputAllows) {
    // After every write, as much output as the input so far allows must be
    // readable, even when zlib filled the work buffer with the last input
    // byte and still holds the rest of a match. A reference inflate with an
    // output buffer large enough for everything says how much that is.
    const Bytes zeros(1 << 20, '\0');
    const Bytes compressed = zlibStream(zeros);
    // Pieces of 4 bytes of this stream often end exactly as a buffer fills.
    for (size_t piece : {size_t{1}, size_t{4}, size_t{8}}) {
        SCOPED_TRACE(testing::Message() << "pieces of " << piece);
        z_stream reference{};
        ASSERT_EQ(inflateInit(&reference), Z_OK);
        // Room for the entire output, so the reference never stops for lack of space and its total
        // depends on the input alone.
        Bytes sink(zeros.size(), '\0');
        reference.next_out = reinterpret_cast<Bytef*>(sink.data());
        reference.avail_out = static_cast<uInt>(sink.size());

        Compress::ZLibDecompressor decompressor;
        for (size_t at = 0; at < compressed.size(); at += piece) {
            const uint32_t n = static_cast<uint32_t>(std::min(piece, compressed.size() - at));
            ASSERT_EQ(decompressor.write(&compressed[at], n), resOK);
            reference.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(&compressed[at]));
            reference.avail_in = n;
            inflate(&reference, Z_SYNC_FLUSH);
            // Nothing is read from the decompressor during the loop, so its queue length is a
            // running total and can be compared directly with total_out.
            ASSERT_EQ(decompressor.available(), reference.total_out) << "after input byte " << at;
        }
        inflateEnd(&reference);
        EXPECT_EQ(decompressor.available(), zeros.size());
    }
}

TEST(ZLibDecompressor, MissingInputIsNotAnError) {
    const Bytes data = sampleData(100000);
    const Bytes compressed = zlibStream(data);
    // The missing 100 bytes hold the four checksum bytes and the last 96 bytes before them.
    const size_t cut = compressed.size() - 100;
    Compress::ZLibDecompressor decompressor;
    ASSERT_EQ(decompressor.write(compressed.data(), static_cast<uint32_t>(cut)), resOK);
    EXPECT_EQ(decompressor.flush(), resOK);
    // finish on an incomplete stream succeeds and doesn't close it: the write below continues
    // where the first one stopped.
    EXPECT_EQ(decompressor.finish(), resOK);
    const Bytes first = readAll(decompressor);
    EXPECT_TRUE(data.compare(0, first.size(), first) == 0) << "a prefix of the data";
    ASSERT_EQ(decompressor.write(compressed.data() + cut, 100), resOK);
    EXPECT_TRUE(first + readAll(decompressor) == data);
}

TEST(ZLibDecompressor, BytesAfterTheStreamStayUnread) {
    const Bytes data = sampleData(10000);
    const Bytes withTail = zlibStream(data) + "trailing garbage";
    // With pieces of 3 bytes the end of the stream may fall inside a piece, and later pieces are
    // tail alone; both must be accepted without adding output.
    const Decoded decoded = decode(withTail, 3);
    EXPECT_EQ(decoded.result, resOK);
    EXPECT_TRUE(decoded.bytes == data);
}

TEST(ZLibDecompressor, ReportsTheEndOfTheStreamOnceItsChecksumIsIn) {
    const Bytes compressed = zlibStream(sampleData(5000));
    Compress::ZLibDecompressor decompressor;
    // All but the last checksum byte: every data byte may be out, the end not yet.
    ASSERT_EQ(decompressor.write(compressed.data(), static_cast<uint32_t>(compressed.size() - 1)), resOK);
    EXPECT_FALSE(decompressor.isStreamEnded());
    ASSERT_EQ(decompressor.write(compressed.data() + compressed.size() - 1, 1), resOK);
    EXPECT_TRUE(decompressor.isStreamEnded());
    EXPECT_EQ(decompressor.unusedInput(), 0u);
    ASSERT_EQ(decompressor.write("more", 4), resOK);
    EXPECT_TRUE(decompressor.isStreamEnded());
    // Bytes written after the end are accepted and counted as unused, while the stream stays
    // ended.
    EXPECT_EQ(decompressor.unusedInput(), 4u);
}

struct Damage {
    const char* name;
    // Takes its own copy, so the good stream survives for the next case. A plain function pointer
    // allows no captures, which is why the gzip case builds its sample afresh.
    Bytes (*apply)(Bytes);
    bool allDataBeforeError;  // the damage sits after the last data byte
};

TEST(ZLibDecompressor, DamagedInputFailsWithInvalidParameter) {
    const Bytes data = sampleData(100000);
    const Bytes good = zlibStream(data);
    // The two header bytes, read as one big-endian number, must divide by 31. At level 9 they are
    // 0x78 0xDA, or 31 x 998; flipping the lowest bit breaks that. 0x78 0xBB is 31 x 997, so it
    // passes the check but sets the dictionary flag. Setting bits 1 and 2 of the third byte gives
    // the first block the reserved type 3. The last byte belongs to the checksum, so the data
    // before it is intact.
    const Damage damages[] = {
        {"gzip wrapper", [](Bytes) {
             Compress::ZLibCompressor gzip;
             const Bytes text = sampleData(100000);
             gzip.write(text.data(), static_cast<uint32_t>(text.size()));
             gzip.finish();
             return readAll(gzip);
         }, false},
        {"header check", [](Bytes b) { b[1] ^= 0x01; return b; }, false},
        {"preset dictionary flag", [](Bytes b) { b[1] = 0xBB; return b; }, false},
        {"block type in the data", [](Bytes b) { b[2] |= 0x06; return b; }, false},
        {"checksum trailer", [](Bytes b) { b[b.size() - 1] ^= 0xFF; return b; }, true},
    };
    for (const Damage& damage : damages) {
        SCOPED_TRACE(damage.name);
        const Bytes bad = damage.apply(good);
        // The error may thus come in the first write or a later one; the code must be the same.
        for (size_t piece : {bad.size(), size_t{1000}}) {
            const Decoded decoded = decode(bad, piece);
            EXPECT_EQ(decoded.result, resInvalidParameter);
            if (damage.allDataBeforeError) {
                EXPECT_TRUE(decoded.bytes == data) << "bytes decoded before the damage stay readable";
            }
        }
    }
}

// The write that meets the damage reports resInvalidParameter and later ones resInternalError.
// Unlike the compressor, the decompressor keeps its queue, so all 5000 bytes can still be read;
// once it is empty, read fails too.
TEST(ZLibDecompressor, BrokenStreamRefusesMoreButKeepsItsOutput) {
    const Bytes data = sampleData(5000);
    Bytes bad = zlibStream(data);
    bad[bad.size() - 1] ^= 0xFF;
    Compress::ZLibDecompressor decompressor;
    EXPECT_EQ(decompressor.write(bad.data(), static_cast<uint32_t>(bad.size())), resInvalidParameter);
    EXPECT_EQ(decompressor.write("x", 1), resInternalError);
    EXPECT_EQ(decompressor.flush(), resInternalError);
    EXPECT_EQ(decompressor.available(), data.size());
    EXPECT_TRUE(readAll(decompressor) == data);
    char buffer[4];
    uint32_t count = 5;
    EXPECT_EQ(decompressor.read(buffer, sizeof buffer, count), resInternalError);
    EXPECT_EQ(count, 0u);
}

TEST(ZLibDecompressor, ReadAndSkipTakeAtMostWhatIsQueued) {
    const Bytes data = sampleData(3000);
    const Bytes compressed = zlibStream(data);
    Compress::ZLibDecompressor decompressor;
    ASSERT_EQ(decompressor.write(compressed.data(), static_cast<uint32_t>(compressed.size())), resOK);
    char buffer[4000];
    uint32_t count = 99;
    EXPECT_EQ(decompressor.read(buffer, 0, count), resOK);
    EXPECT_EQ(count, 0u);
    // Skipping moves the read position just as reading does: after 1000 skipped and 10 read, 1990
    // of the 3000 bytes remain, fewer than the buffer holds.
    EXPECT_EQ(decompressor.skip(1000), resOK);
    EXPECT_EQ(decompressor.read(buffer, 10, count), resOK);
    EXPECT_EQ(Bytes(buffer, count), data.substr(1000, 10));
    EXPECT_EQ(decompressor.read(buffer, sizeof buffer, count), resOK);
    EXPECT_EQ(count, 1990u);
    // An empty write is allowed after the end, and skipping more than is queued succeeds and
    // leaves the queue empty.
    ASSERT_EQ(decompressor.write(compressed.data(), 0), resOK);
    EXPECT_EQ(decompressor.skip(5), resOK);
    EXPECT_EQ(decompressor.available(), 0u);
}

}  // namespace
