#include "PicMetafile.h"

#include <cairo.h>
#include <emf2svg.h>
#include <librsvg/rsvg.h>
#include <libwmf/api.h>
#include <libwmf/gd.h>

#include <cstdlib>
#include <memory>
#include <mutex>

namespace PicImage {

namespace {

std::mutex& libraryLock() {
    static std::mutex lock;
    return lock;
}

constexpr uint32_t kWhite = 0xFFFFFFu;

// Composes an 8-bit channel over white with the weight alpha / 255.
uint8_t overWhite(uint32_t value, uint32_t alpha) { return uint8_t((value * alpha + 255 * (255 - alpha) + 127) / 255); }

struct WmfApi {
    wmfAPI* api = nullptr;
    ~WmfApi() {
        if (api) wmf_api_destroy(api);
    }
};

struct CairoSurface {
    cairo_surface_t* surface;
    ~CairoSurface() { cairo_surface_destroy(surface); }
};
struct Cairo {
    cairo_t* cr;
    ~Cairo() { cairo_destroy(cr); }
};
struct GObjectRef {
    void* object;
    ~GObjectRef() {
        if (object) g_object_unref(object);
    }
};

// libwmf's options: its own in-memory bitmap device, no messages on stderr.
bool createWmfApi(WmfApi& holder) {
    wmfAPI_Options options{};
    options.function = wmf_gd_function;
    const unsigned long flags = WMF_OPT_FUNCTION | WMF_OPT_IGNORE_NONFATAL | WMF_OPT_NO_ERROR | WMF_OPT_NO_DEBUG;
    return wmf_api_create(&holder.api, flags, &options) == wmf_E_None && holder.api;
}

}  // namespace

PicMetafile::PicMetafile() = default;
PicMetafile::~PicMetafile() = default;

// libwmf allocates the header's largest-record size before it reads a
// record; a size beyond the file marks it damaged and is refused here.
bool PicMetafile::openWmf(std::vector<uint8_t> bytes) {
    constexpr size_t kPlaceableSize = 22, kHeaderSize = 18, kMaxRecordAt = kPlaceableSize + 12;
    if (bytes.size() < kPlaceableSize + kHeaderSize) return false;
    const uint64_t maxRecordBytes = 2 * (uint64_t(bytes[kMaxRecordAt]) | uint64_t(bytes[kMaxRecordAt + 1]) << 8 |
                                         uint64_t(bytes[kMaxRecordAt + 2]) << 16 |
                                         uint64_t(bytes[kMaxRecordAt + 3]) << 24);
    if (maxRecordBytes > bytes.size() - kPlaceableSize - kHeaderSize) return false;
    std::lock_guard<std::mutex> guard(libraryLock());
    WmfApi holder;
    if (!createWmfApi(holder)) return false;
    if (wmf_mem_open(holder.api, bytes.data(), long(bytes.size())) != wmf_E_None) return false;
    wmfD_Rect box;
    const bool scanned = wmf_scan(holder.api, 0, &box) == wmf_E_None;
    wmf_mem_close(holder.api);
    if (!scanned) return false;
    data = std::move(bytes);
    kind = Kind::Wmf;
    return true;
}

// The record chain is checked before libemf2svg sees it: every record at
// least 8 bytes, a multiple of 4, inside the data, the header first and the
// end-of-file record reached. A damaged or cut file is refused here.
bool PicMetafile::openEmf(std::vector<uint8_t> bytes) {
    constexpr uint32_t kHeaderRecord = 1, kEndRecord = 14;
    auto le32 = [&](size_t at) {
        return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
               uint32_t(bytes[at + 3]) << 24;
    };
    size_t at = 0;
    bool ended = false;
    while (!ended && bytes.size() - at >= 8) {
        const uint32_t type = le32(at), size = le32(at + 4);
        if (size < 8 || size % 4 != 0 || size > bytes.size() - at) return false;
        if ((at == 0) != (type == kHeaderRecord)) return false;
        ended = type == kEndRecord;
        at += size;
    }
    if (!ended) return false;
    data = std::move(bytes);
    kind = Kind::Emf;
    return true;
}

bool PicMetafile::render(uint32_t width, uint32_t height, uint8_t* pixels, uint32_t stride, bool bottomUp) {
    if (width == 0 || height == 0 || !pixels) return false;
    std::vector<uint32_t> argb(size_t(width) * height, 0xFF000000u | kWhite);
    bool rendered = false;
    {
        std::lock_guard<std::mutex> guard(libraryLock());
        if (kind == Kind::Wmf) rendered = renderWmf(width, height, argb);
        else if (kind == Kind::Emf) rendered = renderEmf(width, height, argb);
    }
    if (!rendered) return false;
    for (uint32_t y = 0; y < height; ++y) {
        uint8_t* row = pixels + size_t(bottomUp ? height - 1 - y : y) * stride;
        const uint32_t* source = argb.data() + size_t(y) * width;
        for (uint32_t x = 0; x < width; ++x) {
            const uint32_t c = source[x], a = c >> 24;
            row[3 * x] = overWhite(c & 255, a);
            row[3 * x + 1] = overWhite((c >> 8) & 255, a);
            row[3 * x + 2] = overWhite((c >> 16) & 255, a);
        }
    }
    return true;
}

// libwmf's bitmap device maps the picture's bounding box onto width x height.
// Its pixels are gd true colours: 7 bits of transparency (0 opaque) above
// red, green and blue.
bool PicMetafile::renderWmf(uint32_t width, uint32_t height, std::vector<uint32_t>& argb) {
    WmfApi holder;
    if (!createWmfApi(holder)) return false;
    wmf_gd_t* device = WMF_GD_GetData(holder.api);
    device->type = wmf_gd_image;
    if (wmf_mem_open(holder.api, data.data(), long(data.size())) != wmf_E_None) return false;
    wmfD_Rect box;
    bool played = wmf_scan(holder.api, 0, &box) == wmf_E_None;
    if (played) {
        device->bbox = box;
        device->width = width;
        device->height = height;
        played = wmf_play(holder.api, 0, &box) == wmf_E_None && device->gd_image;
    }
    if (played) {
        const int* gd = wmf_gd_image_pixels(device->gd_image);
        played = gd != nullptr;
        for (size_t i = 0; played && i < argb.size(); ++i) {
            const uint32_t c = uint32_t(gd[i]);
            const uint32_t transparency = (c >> 24) & 0x7F;
            const uint32_t alpha = transparency == 0 ? 255 : (127 - transparency) * 255 / 127;
            argb[i] = alpha << 24 | (c & 0xFFFFFFu);
        }
    }
    wmf_mem_close(holder.api);
    return played;
}

// The EMF becomes SVG text, which librsvg draws into a cairo surface of the
// target size (premultiplied ARGB, composed over white afterwards).
bool PicMetafile::renderEmf(uint32_t width, uint32_t height, std::vector<uint32_t>& argb) {
    generatorOptions options{};
    char nameSpace[] = "svg";
    options.nameSpace = nameSpace;
    options.emfplus = true;
    options.svgDelimiter = true;  // a whole document, not a group
    options.imgWidth = width;
    options.imgHeight = height;
    char* svg = nullptr;
    size_t svgLength = 0;
    const int converted =
        emf2svg(reinterpret_cast<char*>(data.data()), data.size(), &svg, &svgLength, &options);
    std::unique_ptr<char, decltype(&std::free)> svgText(svg, &std::free);
    if (!converted || !svg || svgLength == 0) return false;

    GError* error = nullptr;
    GObjectRef handle{rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(svg), svgLength, &error)};
    if (error) g_error_free(error), error = nullptr;
    if (!handle.object) return false;
    CairoSurface surface{cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(width), int(height))};
    if (cairo_surface_status(surface.surface) != CAIRO_STATUS_SUCCESS) return false;
    Cairo cairo{cairo_create(surface.surface)};
    const RsvgRectangle viewport{0, 0, double(width), double(height)};
    const bool drawn = rsvg_handle_render_document(static_cast<RsvgHandle*>(handle.object), cairo.cr, &viewport, &error);
    if (error) g_error_free(error);
    if (!drawn) return false;
    cairo_surface_flush(surface.surface);
    const uint8_t* rows = cairo_image_surface_get_data(surface.surface);
    const int stride = cairo_image_surface_get_stride(surface.surface);
    for (uint32_t y = 0; y < height; ++y) {
        const uint32_t* row = reinterpret_cast<const uint32_t*>(rows + size_t(y) * size_t(stride));
        for (uint32_t x = 0; x < width; ++x) {
            // Undo the premultiplication so that the composition over white is uniform.
            const uint32_t c = row[x], a = c >> 24;
            if (a == 0) {
                argb[size_t(y) * width + x] = 0;
                continue;
            }
            const uint32_t r = ((c >> 16) & 255) * 255 / a, g = ((c >> 8) & 255) * 255 / a, b = (c & 255) * 255 / a;
            argb[size_t(y) * width + x] = a << 24 | std::min(r, 255u) << 16 | std::min(g, 255u) << 8 | std::min(b, 255u);
        }
    }
    return true;
}

}  // namespace PicImage
