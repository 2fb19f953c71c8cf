#include "vorezadi/ui_render.hpp"

#include "vorezadi/ui_render_impl.hpp"

#include <stdexcept>
#include <utility>

namespace vorezadi {

RmlRenderInterface_RE64::RmlRenderInterface_RE64() = default;

RmlRenderInterface_RE64::~RmlRenderInterface_RE64() = default;

void RmlRenderInterface_RE64::init(rhi::RenderInterface* render_interface, rhi::RenderDevice* device) {
    auto fresh = std::make_unique<RmlRenderInterface_RE64_impl>(render_interface, device);
    // The new one is in place before the old one goes.
    std::swap(impl, fresh);
}

void RmlRenderInterface_RE64::reset() {
    std::unique_ptr<RmlRenderInterface_RE64_impl> detached = std::move(impl);
}

uikit::RenderInterface* RmlRenderInterface_RE64::get_rml_interface() {
    return impl.get();
}

RmlRenderInterface_RE64_impl& RmlRenderInterface_RE64::required() {
    if (impl == nullptr) {
        throw std::logic_error("UI frame has no renderer implementation");
    }
    return *impl;
}

void RmlRenderInterface_RE64::prepare(int32_t width, int32_t height) {
    required().prepare(width, height);
}

void RmlRenderInterface_RE64::finish_prepare() {
    required().finish_prepare();
}

void RmlRenderInterface_RE64::queue_image_from_bytes_rgba32(const std::string& name, const std::vector<uint8_t>& bytes,
                                                            uint32_t width, uint32_t height) {
    required().queue_image_from_bytes_rgba32(name, bytes, width, height);
}

void RmlRenderInterface_RE64::queue_image_from_bytes_file(const std::string& name, const std::vector<uint8_t>& bytes) {
    required().queue_image_from_bytes_file(name, bytes);
}

void RmlRenderInterface_RE64::release_image(const std::string& name) {
    if (impl == nullptr) {
        throw std::logic_error("UI image release has no renderer owner");
    }
    impl->queue_image_release(name);
}

void RmlRenderInterface_RE64::draw(rhi::RenderCommandList* command_list, const rhi::RenderFramebuffer* framebuffer) {
    required().record_frame(command_list, framebuffer);
}

} // namespace vorezadi
