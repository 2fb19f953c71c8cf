#pragma once

// The UI's handle on its renderer-side render interface: it owns at most one implementation
// (ui_render_impl.hpp), made on the renderer's device by the UI's init hook, hands the engine the
// render interface to draw through, and drives one UI frame per present: prepare, the engine's
// render, finish_prepare, then draw into the present's command list. No lock of its own: the
// renderer's hooks order init before the first frame and reset after the last; every frame
// operation runs on the present thread.

#include "uikit/render.hpp"

#include "rhi/render_interface.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vorezadi {

class RmlRenderInterface_RE64_impl;

class RmlRenderInterface_RE64 {
public:
    RmlRenderInterface_RE64();
    ~RmlRenderInterface_RE64();
    RmlRenderInterface_RE64(const RmlRenderInterface_RE64&) = delete;
    RmlRenderInterface_RE64& operator=(const RmlRenderInterface_RE64&) = delete;

    // Makes a new implementation on the device; when that throws the exception propagates and the
    // owner keeps what it had. On success the previous implementation goes after the new one is in.
    void init(rhi::RenderInterface* render_interface, rhi::RenderDevice* device);
    // Empty afterwards.
    void reset();
    // What the engine draws through; null when empty.
    uikit::RenderInterface* get_rml_interface();
    // The implementation's frame bracket (ui_render_impl.hpp). Each throws std::logic_error on an
    // empty owner.
    void prepare(int32_t width, int32_t height);
    void finish_prepare();
    // Records the prepared frame into `command_list`. One sample: into the list's current
    // framebuffer; multisampled: into the UI's own target, then composited over `framebuffer`.
    void draw(rhi::RenderCommandList* command_list, const rhi::RenderFramebuffer* framebuffer);

    // Named images for the engine to load by name; any thread, never blocking. The RGBA form throws
    // std::invalid_argument for a side outside 1..16384 or a byte count other than width x height x 4,
    // queueing nothing. A release is applied in order with the registrations queued before it, so
    // a name released and registered again shows the new image.
    void queue_image_from_bytes_rgba32(const std::string& name, const std::vector<uint8_t>& bytes, uint32_t width,
                                       uint32_t height);
    void queue_image_from_bytes_file(const std::string& name, const std::vector<uint8_t>& bytes);
    // Throws std::logic_error "UI image release has no renderer owner" on an empty owner.
    void release_image(const std::string& name);

    // Null when empty.
    RmlRenderInterface_RE64_impl* implementation() const { return impl.get(); }

private:
    RmlRenderInterface_RE64_impl& required();

    std::unique_ptr<RmlRenderInterface_RE64_impl> impl;
};

} // namespace vorezadi
