#include "capture_double.hpp"

#include <cstdio>
#include <mutex>
#include <optional>
#include <span>
#include <stdexcept>

#include "native_hud/framebuffer_effects.hpp"

namespace capture_double {

namespace {

std::mutex mutex;
std::optional<uint32_t> open;   // guarded by mutex: the frame being captured
uint32_t sealed_image = 0;      // guarded by mutex
std::vector<uint32_t> packet;   // guarded by mutex; stable until `completed`
bool sealed = false;            // guarded by mutex
std::vector<std::string> lines; // guarded by mutex

std::string hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof(text), "%08X", value);
    return text;
}

std::span<const uint32_t> pending(uint32_t image) {
    std::lock_guard lock(mutex);
    bool matches = open.has_value() && sealed && sealed_image == image;
    lines.push_back("pending " + hex(image) + (matches ? " packet " + std::to_string(packet.size()) : " empty"));
    return matches ? std::span<const uint32_t>(packet) : std::span<const uint32_t>{};
}

uint32_t frame_address() {
    std::lock_guard lock(mutex);
    if (!open) {
        lines.push_back("frame_address none");
        throw std::runtime_error("No framebuffer effect frame is open");
    }
    lines.push_back("frame_address " + hex(*open));
    return *open;
}

void completed() {
    std::lock_guard lock(mutex);
    lines.push_back("completed");
    open.reset();
    sealed = false;
    packet.clear();
}

const dwg::framebuffer_effects::Provider provider{pending, frame_address, completed};

} // namespace

void install() {
    {
        std::lock_guard lock(mutex);
        open.reset();
        sealed = false;
        packet.clear();
        lines.clear();
    }
    dwg::framebuffer_effects::set_provider(&provider);
}

void open_frame(uint32_t frame) {
    std::lock_guard lock(mutex);
    open = frame;
}

void seal(uint32_t image, std::vector<uint32_t> operands) {
    std::lock_guard lock(mutex);
    sealed_image = image;
    packet = std::move(operands);
    sealed = true;
}

bool frame_open() {
    std::lock_guard lock(mutex);
    return open.has_value();
}

std::vector<std::string> log_lines() {
    std::lock_guard lock(mutex);
    return lines;
}

} // namespace capture_double
