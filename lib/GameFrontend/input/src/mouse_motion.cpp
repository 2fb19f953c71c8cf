#include <cstdint>
#include <algorithm>
#include <limits>

#include "gameinput/mouse.hpp"
#include "gameinput/ui_hooks.hpp"
#include "input_state.hpp"

namespace gameinput {

using detail::InputState;

namespace {

// The mouse sensitivity times each axis' multiplier, all asked of the UI before the lock.
std::array<float, 2> mouse_scale() {
    const std::shared_ptr<UiHooks> hooks = get_ui_hooks();
    const float overall = static_cast<float>(hooks->get_mouse_sensitivity()) / 100.0f;
    return {overall * static_cast<float>(hooks->get_mouse_sensitivity_x()) / 100.0f,
            overall * static_cast<float>(hooks->get_mouse_sensitivity_y()) / 100.0f};
}

void read_mouse_deltas(float* x, float* y, bool take) {
    const std::array<float, 2> scale = mouse_scale();
    InputState& state = detail::input_state();
    std::lock_guard lock(state.mouse_mutex);
    *x = state.mouse_delta[0] * scale[0];
    *y = state.mouse_delta[1] * scale[1];
    if (take) {
        state.mouse_delta = {};
    }
}

} // namespace

void add_mouse_deltas(float x, float y) {
    InputState& state = detail::input_state();
    std::lock_guard lock(state.mouse_mutex);
    state.mouse_accumulated[0] += x;
    state.mouse_accumulated[1] += y;
}

void add_mouse_wheel_delta(int32_t steps) {
    InputState& state = detail::input_state();
    std::lock_guard lock(state.mouse_mutex);
    const int64_t sum = state.wheel_accumulated + steps; // both within i32, so no overflow here
    state.wheel_accumulated = std::clamp<int64_t>(sum, std::numeric_limits<int32_t>::min(),
                                                  std::numeric_limits<int32_t>::max());
}

void clear_mouse_deltas() {
    InputState& state = detail::input_state();
    std::lock_guard lock(state.mouse_mutex);
    state.mouse_delta = {};
    state.mouse_accumulated = {};
}

void get_mouse_deltas(float* x, float* y) {
    read_mouse_deltas(x, y, false);
}

void take_mouse_deltas(float* x, float* y) {
    read_mouse_deltas(x, y, true);
}

} // namespace gameinput
