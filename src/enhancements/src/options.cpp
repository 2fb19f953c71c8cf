#include "enhancements/options.hpp"
#include "enhancements/user_options.hpp"

#include <algorithm>
#include <cmath>

#include "native_hud/effects_capture.hpp"

namespace dwg::enhancements {

std::atomic<float> lens_scale{1.0f};
std::atomic<float> distance_scale{1.0f};
std::atomic<float> height_offset{0.0f};
std::atomic<int> draw_distance_percent{100};
std::atomic<int> fog_strength_percent{100};
std::atomic<float> output_aspect_ratio{native_aspect_ratio};
std::atomic<bool> cutscene_skipping{true};
std::atomic<bool> sequence_skip_pending{false};
std::atomic<bool> object_skip_pending{false};
std::atomic<CaptureRequest> diagnostic_capture_request{nullptr};

void set_draw_distance_percent(int percent) {
    draw_distance_percent.store(draw_distance_option.range.clamp(percent), std::memory_order_relaxed);
}

void set_fog_strength_percent(int percent) {
    fog_strength_percent.store(fog_strength_option.range.clamp(percent), std::memory_order_relaxed);
}

void set_output_aspect_ratio(float ratio) {
    if (!std::isfinite(ratio) || !(ratio > 0.0f)) {
        ratio = native_aspect_ratio;
    }
    if (output_aspect_ratio.exchange(ratio) != ratio) {
        framebuffer_effects::invalidate_cursor();
    }
}

void set_cutscene_skipping(bool enabled) {
    cutscene_skipping.store(enabled, std::memory_order_relaxed);
    if (!enabled) {
        // A skip asked for before the change must not be carried out after it.
        sequence_skip_pending.store(false);
        object_skip_pending.store(false);
    }
}

void set_diagnostic_capture_request(CaptureRequest request) { diagnostic_capture_request.store(request); }

} // namespace dwg::enhancements

namespace dwg::camera {

namespace {

constexpr float narrowest_lens = 0.4641016f; // 30 degrees
constexpr float widest_lens = 1.7020817f;    // 89 degrees

} // namespace

void set_fov(double degrees) {
    float scale = 1.0f;
    if (std::isfinite(degrees) && degrees != 60.0) {
        if (degrees < 30.0) {
            scale = narrowest_lens;
        } else if (degrees > 89.0) {
            scale = widest_lens;
        } else {
            // tan(fov / 2) / tan(30 degrees), in single precision.
            const float fov = static_cast<float>(degrees);
            scale = std::tan(fov * 0.017453292f * 0.5f) / 0.57735026f;
        }
    }
    enhancements::lens_scale.store(scale, std::memory_order_relaxed);
}

void set_distance(double percent) {
    float scale = 1.0f;
    if (std::isfinite(percent)) {
        scale = percent < 50.0 ? 0.5f : percent > 500.0 ? 5.0f : static_cast<float>(percent / 100.0);
    }
    enhancements::distance_scale.store(scale, std::memory_order_relaxed);
}

void set_height(double offset) {
    const float height = std::isfinite(offset) ? static_cast<float>(std::clamp(offset, -100.0, 200.0)) : 0.0f;
    enhancements::height_offset.store(height, std::memory_order_relaxed);
}

} // namespace dwg::camera
