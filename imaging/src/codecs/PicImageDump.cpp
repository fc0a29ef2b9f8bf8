// The serialised image. Layout, in this order:
//   header        40 bytes (BitmapInfoHeader)
//   settings      sizeof(PicSettings) bytes, pointer fields zero
//   dib           header size + 4 x colours + image size bytes (none for an empty image)
//   alpha         flag byte; when 1, width x height bytes
//   selection     flag byte; when 1, width x height bytes
//   layers        flag byte; when 1, layerCount nested dumps
//   frames        flag byte; when 1, a 32-bit count and that many nested dumps
// The reader trusts no count: every length is checked against what is left
// and nesting is limited.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "imaging/codecs/PicImage.h"

namespace PicImage {

namespace {

// Flattens an image with its layers and frames into one byte block and rebuilds it. Dump sends the
// parts through a Writer that copies and counts, or just counts when there is no destination.
// UnDumpLevel takes them back through a Reader in the same order, so a change on one side needs
// the same change on the other. Layers and frames are complete dumps of their own, read by
// recursion. Header and settings are raw copies of the structs, so reading a dump needs the same
// struct layout as writing it.
constexpr int kMaxDumpDepth = 8;

// Counting goes on when the room runs out and just the copying stops, so the final count tells
// Dump that the block did not fit. The counter has 64 bits, as several 32-bit lengths may add up
// to more than 32 bits hold.
class Writer {
public:
    Writer(uint8_t* destination, uint32_t capacity) : m_out(destination), m_capacity(capacity) {}
    void put(const void* bytes, uint32_t n) {
        if (m_out && fits(n)) std::memcpy(m_out + m_used, bytes, n);
        m_used += n;
    }
    void flag(bool set) {
        const uint8_t b = set ? 1 : 0;
        put(&b, 1);
    }
    // A nested image's dump, written in place when there is room.
    void nested(const PicImage& image) {
        const uint32_t n = image.DumpSize();
        if (m_out && fits(n)) image.Dump(m_out + m_used, n);
        m_used += n;
    }
    uint64_t used() const { return m_used; }

private:
    bool fits(uint32_t n) const { return m_used + n <= m_capacity; }

    uint8_t* m_out;
    uint64_t m_capacity;
    uint64_t m_used = 0;
};

// m_used must not pass m_size, or the subtractions would wrap. take copies the full length or
// nothing. skip makes no check: its argument has to be the result of a nested read that was given
// left() bytes.
class Reader {
public:
    Reader(const uint8_t* source, uint32_t size) : m_in(source), m_size(size) {}
    bool take(void* bytes, uint64_t n) {
        if (n > m_size - m_used) return false;
        std::memcpy(bytes, m_in + m_used, size_t(n));
        m_used += uint32_t(n);
        return true;
    }
    const uint8_t* here() const { return m_in + m_used; }
    void skip(uint32_t n) { m_used += n; }
    uint32_t used() const { return m_used; }
    uint32_t left() const { return m_size - m_used; }

private:
    const uint8_t* m_in;
    uint32_t m_size;
    uint32_t m_used = 0;
};

}  // namespace

uint32_t PicImage::DumpSize() const { return Dump(nullptr, 0); }

// Returns the size of the dump, or 0 when it passes 32 bits or the given capacity. Without a
// destination nothing is copied, which is how DumpSize measures the block a caller has to provide.
uint32_t PicImage::Dump(uint8_t* destination, uint32_t capacity) const {
    Writer out(destination, capacity);
    out.put(&header, sizeof header);
    PicSettings settings = info;
    // Addresses in this process mean nothing to a later reader.
    settings.pixels = nullptr;
    settings.sharedFrom = nullptr;
    settings.parent = nullptr;
    // Without a layer array the count must be 0, as the flag and the loop below both rely on it.
    settings.layerCount = layers ? info.layerCount : 0;
    out.put(&settings, sizeof settings);
    if (dib) out.put(dib, GetDibSize());
    const uint32_t plane = dib ? GetWidth() * GetHeight() : 0;
    out.flag(dib && alpha);
    if (dib && alpha) out.put(alpha, plane);
    out.flag(dib && selection);
    if (dib && selection) out.put(selection, plane);
    out.flag(settings.layerCount > 0);
    for (int32_t i = 0; i < settings.layerCount; ++i) out.nested(*layers[i]);
    out.flag(heldFrames > 0);
    if (heldFrames > 0) {
        const uint32_t count = uint32_t(heldFrames);
        out.put(&count, sizeof count);
        for (int32_t i = 0; i < heldFrames; ++i) out.nested(*frames[i]);
    }
    if (out.used() > 0xFFFFFFFFu) return 0;
    if (destination && out.used() > capacity) return 0;
    return uint32_t(out.used());
}

uint32_t PicImage::UnDump(const uint8_t* source, uint32_t size) {
    if (!source) return 0;
    return UnDumpLevel(source, size, 0);
}

// Returns the bytes used, so the caller can step over a nested dump, or 0 on failure. The old
// picture is released once the two fixed parts are read; a failure after that does not bring it
// back.
uint32_t PicImage::UnDumpLevel(const uint8_t* source, uint32_t size, int depth) {
    // The outermost image has depth 0, so nine levels are accepted, 0 to 8.
    if (depth > kMaxDumpDepth) {
        SetLastError("UnDump: nesting too deep");
        return 0;
    }
    Reader in(source, size);
    BitmapInfoHeader dumped;
    PicSettings settings;
    if (!in.take(&dumped, sizeof dumped) || !in.take(&settings, sizeof settings)) return 0;
    // The text comes from the dump and might lack its terminator.
    settings.lastError[sizeof settings.lastError - 1] = 0;
    if (!Release()) return 0;
    ReleaseFrames();

    if (dumped.size != 0) {
        if (dumped.size != sizeof(BitmapInfoHeader) || dumped.width <= 0 || dumped.height <= 0 ||
            !Create(dumped.bitCount, uint32_t(dumped.width), uint32_t(dumped.height), settings.type)) {
            SetLastError("UnDump: damaged header");
            return 0;
        }
        // The stored block must have exactly the layout Create made.
        if (dumped.bitCount != header.bitCount || dumped.sizeImage != header.sizeImage ||
            dumped.clrUsed > header.clrUsed || !in.take(dib, uint64_t(40) + 4 * dumped.clrUsed + dumped.sizeImage)) {
            Release();
            SetLastError("UnDump: damaged bitmap");
            return 0;
        }
        // With fewer colours than Create made, the rows follow the shorter palette.
        header = dumped;
        header.clrImportant = dumped.clrImportant <= dumped.clrUsed ? dumped.clrImportant : 0;
        // With 8 bits and 16 stored colours the pixels start at 40 + 64 = 104, not at the 1064 of
        // a full palette.
        info.pixels = dib + sizeof(BitmapInfoHeader) + 4 * header.clrUsed;
        std::memcpy(dib, &header, sizeof header);
    } else {
        header = BitmapInfoHeader{};
    }
    const uint32_t effectiveWidth = info.effectiveWidth;
    CopySettingsOnly(settings);
    // The row width worked out by Create is put back, because the settings just copied belong to
    // the dump.
    info.effectiveWidth = dib ? effectiveWidth : 0;

    const uint64_t plane = dib ? uint64_t(GetWidth()) * GetHeight() : 0;
    uint8_t flag = 0;
    for (uint8_t** target : {&alpha, &selection}) {
        if (!in.take(&flag, 1)) return 0;
        if (flag != 1) continue;
        if (!dib || plane > in.left()) {
            SetLastError("UnDump: damaged plane");
            return 0;
        }
        *target = static_cast<uint8_t*>(std::malloc(size_t(plane)));
        if (!*target) return 0;
        // Can't fail, as the length was checked against left() above.
        in.take(*target, plane);
    }

    if (!in.take(&flag, 1)) return 0;
    if (flag == 1) {
        // Each nested dump is at least a header and settings long.
        const uint64_t least = sizeof(BitmapInfoHeader) + sizeof(PicSettings);
        if (settings.layerCount < 0 || uint64_t(settings.layerCount) * least > in.left()) {
            SetLastError("UnDump: damaged layers");
            return 0;
        }
        for (int32_t i = 0; i < settings.layerCount; ++i) {
            if (!CreateLayer(-1)) throw std::bad_alloc();
            const uint32_t n = layers[i]->UnDumpLevel(in.here(), in.left(), depth + 1);
            if (n == 0) {
                SetLastError("UnDump: damaged layer");
                return 0;
            }
            in.skip(n);
        }
    }

    if (!in.take(&flag, 1)) return 0;
    if (flag == 1) {
        uint32_t count = 0;
        const uint64_t least = sizeof(BitmapInfoHeader) + sizeof(PicSettings);
        if (!in.take(&count, sizeof count) || count > 0x7FFFFFFF || count * least > in.left()) {
            SetLastError("UnDump: damaged frames");
            return 0;
        }
        frames = new PicImage*[count]();
        for (uint32_t i = 0; i < count; ++i) {
            frames[i] = new PicImage(0);
            // Counted before the nested read, so that a frame whose read fails still belongs to
            // the list.
            heldFrames = int32_t(i + 1);
            const uint32_t n = frames[i]->UnDumpLevel(in.here(), in.left(), depth + 1);
            if (n == 0) {
                SetLastError("UnDump: damaged frame");
                return 0;
            }
            in.skip(n);
        }
    }
    // Comes from the settings and not from heldFrames, since frames may have been counted without
    // being kept.
    info.frameCount = settings.frameCount;
    return in.used();
}

}  // namespace PicImage
