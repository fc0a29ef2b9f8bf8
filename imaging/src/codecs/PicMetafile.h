#pragma once
// A Windows metafile held in memory and rendered into 24-bit pixels without
// the Windows graphics interface: placeable WMF through libwmf's in-memory
// bitmap device, EMF through libemf2svg and librsvg. Transparent areas show
// white, the colour of a default window. One object per decode; the
// libraries are called under one lock, as they are not known to be
// reentrant.
#include <cstdint>
#include <vector>

namespace PicImage {

class PicMetafile {
public:
    PicMetafile();
    ~PicMetafile();
    PicMetafile(const PicMetafile&) = delete;
    PicMetafile& operator=(const PicMetafile&) = delete;

    // A placeable WMF (its 22-byte header first); false when libwmf cannot
    // read the records.
    bool openWmf(std::vector<uint8_t> bytes);
    // An EMF from its header record on; false when its record chain is
    // damaged (the header's own fields are the caller's to check).
    bool openEmf(std::vector<uint8_t> bytes);

    // The picture scaled into width x height: rows top-down, blue, green,
    // red per pixel, `stride` bytes per row. False when rendering failed.
    bool render(uint32_t width, uint32_t height, uint8_t* pixels, uint32_t stride, bool bottomUp);

private:
    bool renderWmf(uint32_t width, uint32_t height, std::vector<uint32_t>& argb);
    bool renderEmf(uint32_t width, uint32_t height, std::vector<uint32_t>& argb);

    enum class Kind { None, Wmf, Emf } kind = Kind::None;
    std::vector<uint8_t> data;
};

}  // namespace PicImage
