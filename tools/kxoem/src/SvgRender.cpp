/*
 * Loads an SVG with librsvg, draws it on a Cairo image surface and collects the encoded PNG in a
 * string. The pixel size is settled first, from the arguments or from the document, and checked
 * before the surface is created. Library objects are held by unique_ptr with the deleters below,
 * so each early return releases them.
 */
#include "SvgRender.h"

#include <cmath>
#include <memory>

#include <cairo.h>
#include <librsvg/rsvg.h>

namespace OEMText {

namespace {

// Limit per side for given and intrinsic sizes alike. At 4 bytes per pixel the largest surface
// takes 64 MiB.
constexpr int kMaxSide = 4096;

struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
struct SurfaceDestroy {
    void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct ContextDestroy {
    void operator()(cairo_t* context) const { cairo_destroy(context); }
};

// Cairo may call this several times for one image, each call with the next piece, so the bytes are
// appended to the string behind `closure`.
cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

}  // namespace

bool renderSvgToPng(const std::string& path, int width, int height, std::string& png, std::string& error) {
    GError* gerror = nullptr;
    std::unique_ptr<RsvgHandle, GObjectUnref> handle(rsvg_handle_new_from_file(path.c_str(), &gerror));
    if (!handle) {
        error = "cannot render " + path + ": " + (gerror != nullptr ? gerror->message : "unknown error");
        if (gerror != nullptr) g_error_free(gerror);
        return false;
    }
    // One side that is not positive is enough to have both replaced by the document's own size.
    if (width <= 0 || height <= 0) {
        gdouble w = 0;
        gdouble h = 0;
        if (!rsvg_handle_get_intrinsic_size_in_pixels(handle.get(), &w, &h)) {
            error = path + " has no size of its own: give WIDTH and HEIGHT";
            return false;
        }
        // Rounded up so that a fractional size loses no edge: 40.2 becomes 41 pixels.
        width = static_cast<int>(std::ceil(w));
        height = static_cast<int>(std::ceil(h));
    }
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) {
        error = path + ": the size " + std::to_string(width) + " x " + std::to_string(height) + " is out of range";
        return false;
    }
    // A new image surface starts fully transparent, so whatever the drawing does not cover keeps
    // alpha 0.
    std::unique_ptr<cairo_surface_t, SurfaceDestroy> surface(
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
    std::unique_ptr<cairo_t, ContextDestroy> context(cairo_create(surface.get()));
    const RsvgRectangle viewport{0, 0, static_cast<double>(width), static_cast<double>(height)};
    // Reusing `gerror` is allowed because it is still null: the load succeeded, and GLib requires
    // a null error on entry.
    if (!rsvg_handle_render_document(handle.get(), context.get(), &viewport, &gerror)) {
        error = "cannot render " + path + ": " + (gerror != nullptr ? gerror->message : "unknown error");
        if (gerror != nullptr) g_error_free(gerror);
        return false;
    }
    cairo_surface_flush(surface.get());
    // appendBytes only adds, so bytes already in the caller's string would end up in front of the
    // PNG signature.
    png.clear();
    // Cairo writes PNG with straight (unpremultiplied) alpha.
    if (cairo_surface_write_to_png_stream(surface.get(), &appendBytes, &png) != CAIRO_STATUS_SUCCESS) {
        error = "cannot encode " + path + " as PNG";
        return false;
    }
    return true;
}

}  // namespace OEMText
