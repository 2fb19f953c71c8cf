#include "native_hud/framebuffer_effects.hpp"

#include <atomic>
#include <stdexcept>

namespace dwg::framebuffer_effects {

namespace {

// The installed table; it belongs to the provider and outlives every call.
std::atomic<const Provider*> installed{nullptr};

const Provider* provider() {
    return installed.load(std::memory_order_acquire);
}

} // namespace

std::span<const uint32_t> pending(uint32_t image_address) {
    const Provider* capture = provider();
    return capture != nullptr ? capture->pending(image_address) : std::span<const uint32_t>{};
}

uint32_t frame_address() {
    const Provider* capture = provider();
    if (capture == nullptr) {
        throw std::runtime_error("No framebuffer effect frame is open");
    }
    return capture->frame_address();
}

void completed() {
    if (const Provider* capture = provider()) {
        capture->completed();
    }
}

void set_provider(const Provider* provider) {
    if (provider != nullptr &&
        (provider->pending == nullptr || provider->frame_address == nullptr || provider->completed == nullptr)) {
        throw std::invalid_argument("Framebuffer effect provider is incomplete");
    }
    installed.store(provider, std::memory_order_release);
}

} // namespace dwg::framebuffer_effects
