#pragma once

// The values of the camera and presentation enhancements that the hooks read, and their setters.
// The thread that applies configuration (the main thread at start, the UI thread later) writes them;
// the hooks read them on guest threads without a lock. Each value is one word in a relaxed atomic:
// a hook sees either the old or the new value, never a mix. Setters never fail: out-of-range and
// non-finite inputs are clamped or replaced.

#include <atomic>

namespace dwg::enhancements {

// The camera's lens, distance and height, as the camera hooks apply them.
extern std::atomic<float> lens_scale;     // 0.4641016..1.7020817, 1 keeps the game's field of view
extern std::atomic<float> distance_scale; // 0.5..5
extern std::atomic<float> height_offset;  // -100..200
extern std::atomic<int> draw_distance_percent; // 100..400
extern std::atomic<int> fog_strength_percent;  // 0..100
extern std::atomic<float> output_aspect_ratio; // finite and > 0; 4/3 until the window says otherwise
extern std::atomic<bool> cutscene_skipping;

// Skips of the running animation sequence and of the running object cutscene, set and consumed by
// the game's main thread; turning cutscene skipping off clears both.
extern std::atomic<bool> sequence_skip_pending;
extern std::atomic<bool> object_skip_pending;

// Asks for a diagnostic frame capture; none until the start-up installs one.
using CaptureRequest = void (*)();
extern std::atomic<CaptureRequest> diagnostic_capture_request;

inline constexpr float native_aspect_ratio = 4.0f / 3.0f;

void set_draw_distance_percent(int percent);
void set_fog_strength_percent(int percent);
// A ratio that is not finite or not above 0 stands for 4/3. A ratio other than the previous one
// makes the capture of the game's CPU-drawn cursor start over at the new shape.
void set_output_aspect_ratio(float ratio);
void set_cutscene_skipping(bool enabled);
void set_diagnostic_capture_request(CaptureRequest request);

} // namespace dwg::enhancements

namespace dwg::camera {

// The vertical field of view in degrees, 30..89; 60 is the game's own.
void set_fov(double degrees);
// The camera distance in percent, 50..500.
void set_distance(double percent);
// The camera height offset, -100..200.
void set_height(double offset);

} // namespace dwg::camera
