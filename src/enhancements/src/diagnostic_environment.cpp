// The diagnostics' variables, each read once through the installed reader.

#include "enhancements/diagnostic_hooks.hpp"
#include "enhancements/diagnostics.hpp"

#include <array>
#include <atomic>
#include <cstdlib>
#include <mutex>

namespace dwg::enhancements::diagnostic_environment {

constexpr std::array<const char*, diagnostic_variable_count> names = {
    "DWG_TRANSITION_TRACE",
    "DWG_INPUT_ROUTE_TRACE",
    "DWG_ACTION_TRACE",
    "DWG_CONTROL_TRACE",
    "DWG_PICKUP_TRACE",
    "DWG_WEAPON_PANEL_TRACE",
    "DWG_WEAPON_PANEL_CAPTURE",
    "DWG_WEAPON_PANEL_CAPTURE_LABEL",
    "DWG_WEAPON_SELECTION_TRACE",
    "DWG_WEAPON_SELECTION_CAPTURE",
    "DWG_WEAPON_SELECTION_CAPTURE_SEQUENCE",
    "DWG_SPRITE_TRACE",
    "DWG_ANIMATION_CLOCK_TRACE",
    "DWG_REFRACTION_TRACE",
    "DWG_SHARD_TRACE",
    "DWG_LANDING_TRACE",
    "DWG_LANDING_CAPTURE",
    "DWG_HIGH_FALL_TEST",
    "DWG_HUD_ALL_WEAPONS_TEST",
    "DWG_PICKUP_LONG_TEXT_TEST",
    "DWG_PICKUP_CAPTURE",
};

std::optional<std::string> process_environment(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

// 0 not read yet, 1 unset, 2 set: the one load each seam pays with its variable unset.
constexpr int not_read = 0, unset = 1, set = 2;
std::array<std::atomic<int>, diagnostic_variable_count> states{};
std::mutex values_mutex;
EnvironmentReader installed_reader = process_environment;                  // guarded by values_mutex
std::array<std::optional<std::string>, diagnostic_variable_count> values; // guarded by values_mutex

size_t index_of(DiagnosticVariable variable) { return static_cast<size_t>(variable); }

void read_once(DiagnosticVariable variable) {
    const size_t i = index_of(variable);
    std::lock_guard lock(values_mutex);
    if (states[i].load(std::memory_order_relaxed) != not_read) return;
    values[i] = installed_reader(names[i]);
    states[i].store(values[i] ? set : unset, std::memory_order_release);
}

} // namespace dwg::enhancements::diagnostic_environment

namespace dwg::enhancements {

const char* diagnostic_variable_name(DiagnosticVariable variable) {
    return diagnostic_environment::names[diagnostic_environment::index_of(variable)];
}

bool diagnostic_enabled(DiagnosticVariable variable) {
    using namespace diagnostic_environment;
    int state = states[index_of(variable)].load(std::memory_order_acquire);
    if (state == not_read) {
        read_once(variable);
        state = states[index_of(variable)].load(std::memory_order_acquire);
    }
    return state == set;
}

std::optional<std::string> diagnostic_value(DiagnosticVariable variable) {
    using namespace diagnostic_environment;
    if (!diagnostic_enabled(variable)) return std::nullopt;
    std::lock_guard lock(values_mutex);
    return values[index_of(variable)];
}

void set_diagnostic_environment_reader(EnvironmentReader reader) {
    using namespace diagnostic_environment;
    {
        std::lock_guard lock(values_mutex);
        installed_reader = reader != nullptr ? reader : process_environment;
        for (size_t i = 0; i < values.size(); ++i) {
            values[i].reset();
            states[i].store(diagnostic_environment::not_read, std::memory_order_release);
        }
    }
    reset_diagnostic_state();
    install_control_diagnostics();
}

} // namespace dwg::enhancements
