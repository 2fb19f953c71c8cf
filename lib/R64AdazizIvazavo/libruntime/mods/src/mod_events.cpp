// The event table and the trigger that generated code calls.
#include "recomp/mods/mod_events.hpp"

#include "dazaredovir/error_handling.hpp"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace recomp::mods {

namespace {

// One list per global event index; written only while mods load, read while the game runs.
std::vector<std::vector<EventCallback>> event_callbacks;

} // namespace

void setup_events(size_t num_events) {
    event_callbacks.resize(num_events);
}

void register_event_callback(size_t event_index, size_t mod_index, FunctionHandle callback) {
    event_callbacks[event_index].push_back(EventCallback{mod_index, callback});
}

void finish_event_setup(const ModContext& context) {
    for (auto& callbacks : event_callbacks) {
        std::sort(callbacks.begin(), callbacks.end(), [&context](const EventCallback& a, const EventCallback& b) {
            return context.get_mod_order_index(a.mod_index) < context.get_mod_order_index(b.mod_index);
        });
    }
}

void reset_events() {
    event_callbacks.clear();
}

} // namespace recomp::mods

extern "C" void recomp_trigger_event(uint8_t* rdram, recomp_context* ctx, uint32_t event_index) {
    using recomp::mods::event_callbacks;
    if (event_index >= event_callbacks.size()) {
        std::printf("Event %u triggered, but only %zu events have been registered!\n", event_index,
                    event_callbacks.size());
        std::fflush(stdout); // the quick exit does not flush
        dazaredovir::error_handling::message_box("Encountered an error with loaded mods: event index out of bounds");
        dazaredovir::error_handling::quick_exit(__FILE__, __LINE__, "recomp_trigger_event");
    }
    // Every callback starts from the trigger's registers, and the trigger gets them back: only
    // guest memory carries anything out. The copy lives on this frame, so callbacks may trigger
    // events themselves.
    const auto& callbacks = event_callbacks[event_index];
    if (callbacks.empty()) {
        return;
    }
    const recomp_context saved = *ctx;
    for (const recomp::mods::EventCallback& entry : callbacks) {
        recomp::mods::call_function_handle(entry.callback, rdram, ctx);
        *ctx = saved;
    }
}
