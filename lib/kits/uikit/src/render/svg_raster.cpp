// SVG through librsvg: the intrinsic size from the file, pixels rasterised at a whole-pixel size
// and turned from cairo's premultiplied BGRA into straight RGBA. currentColor is white, so that
// the element's tint colours it.

#include "render_internal.hpp"

#include <cairo.h>
#include <librsvg/rsvg.h>

#include <memory>

namespace uikit::render_detail {
namespace {

struct HandleDeleter {
    void operator()(RsvgHandle* h) const { g_object_unref(h); }
};
using Handle = std::unique_ptr<RsvgHandle, HandleDeleter>;

Handle open(const std::string& bytes, std::string& error) {
    GError* failure = nullptr;
    RsvgHandle* h = rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(bytes.data()), bytes.size(), &failure);
    if (h == nullptr) {
        error = failure != nullptr ? failure->message : "unreadable";
        if (failure != nullptr) {
            g_error_free(failure);
        }
        return nullptr;
    }
    static constexpr char sheet[] = "svg { color: white; }";
    rsvg_handle_set_stylesheet(h, reinterpret_cast<const guint8*>(sheet), sizeof(sheet) - 1, nullptr);
    return Handle(h);
}

} // namespace

bool parse_svg(const std::string& bytes, Vector2f& size, std::string& error) {
    Handle h = open(bytes, error);
    if (!h) {
        return false;
    }
    double w = 0, hgt = 0;
    if (!rsvg_handle_get_intrinsic_size_in_pixels(h.get(), &w, &hgt)) {
        // Only a viewBox: its size stands for the intrinsic one.
        gboolean has_w, has_h, has_box;
        RsvgLength lw, lh;
        RsvgRectangle box{};
        rsvg_handle_get_intrinsic_dimensions(h.get(), &has_w, &lw, &has_h, &lh, &has_box, &box);
        if (!has_box) {
            error = "no size";
            return false;
        }
        w = box.width, hgt = box.height;
    }
    if (!(w > 0 && hgt > 0)) {
        error = "no size";
        return false;
    }
    size = {static_cast<float>(w), static_cast<float>(hgt)};
    return true;
}

bool rasterise_svg(const SvgFile& file, Vector2i size, std::vector<uint8_t>& rgba, std::string& error) {
    Handle h = open(file.bytes, error);
    if (!h) {
        return false;
    }
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size.x, size.y);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        error = "no memory for the pixels";
        return false;
    }
    cairo_t* cr = cairo_create(surface);
    // Stretched to the box like an image: the file's own viewBox decides its aspect inside.
    cairo_scale(cr, size.x / static_cast<double>(file.size.x), size.y / static_cast<double>(file.size.y));
    const RsvgRectangle viewport{0, 0, file.size.x, file.size.y};
    GError* failure = nullptr;
    const bool ok = rsvg_handle_render_document(h.get(), cr, &viewport, &failure);
    cairo_destroy(cr);
    if (!ok) {
        error = failure != nullptr ? failure->message : "cannot render";
        if (failure != nullptr) {
            g_error_free(failure);
        }
        cairo_surface_destroy(surface);
        return false;
    }
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    rgba.assign(static_cast<std::size_t>(size.x) * static_cast<std::size_t>(size.y) * 4, 0);
    for (int y = 0; y < size.y; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        for (int x = 0; x < size.x; ++x) {
            const uint32_t p = row[x];
            const uint32_t a = p >> 24;
            uint8_t* out = &rgba[(static_cast<std::size_t>(y) * static_cast<std::size_t>(size.x) + x) * 4];
            const auto straight = [a](uint32_t c) { return static_cast<uint8_t>(a == 0 ? 0 : (c * 255 + a / 2) / a); };
            out[0] = straight((p >> 16) & 0xff);
            out[1] = straight((p >> 8) & 0xff);
            out[2] = straight(p & 0xff);
            out[3] = static_cast<uint8_t>(a);
        }
    }
    cairo_surface_destroy(surface);
    return true;
}

} // namespace uikit::render_detail
