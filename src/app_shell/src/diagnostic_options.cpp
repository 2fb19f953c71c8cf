#include "app_shell/diagnostic_options.hpp"

#include "app_shell/scripted_input.hpp"
#include "app_shell/shell_state.hpp"

#include <array>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace dwg::app::diagnostics {

namespace {

constexpr std::uint64_t max_state_vi = 1000000;
constexpr std::array<std::string_view, 5> config_tabs = {"general", "graphics", "controls", "sound", "qol"};

[[noreturn]] void refuse(const std::string& message) {
    throw std::invalid_argument(message);
}

// A save-state VI number: the standard conversion (leading white space and a sign allowed; its
// own exception when there is no number or it does not fit), nothing after it, 1..1000000. A
// minus sign wraps the number past the range, so it gets the range message.
std::uint64_t read_state_vi(const char* name, const std::string& value) {
    std::size_t used = 0;
    const unsigned long long number = std::stoull(value, &used, 10);
    if (used != value.size() || number < 1 || number > max_state_vi) {
        refuse(std::string(name) + " must be 1..1000000");
    }
    return number;
}

// One unsigned decimal number and nothing after it, leading white space and a plus sign allowed.
// A minus sign or a number past 64 bits does not scan: a wrapped or clamped value would be taken
// for a real VI number.
std::optional<std::uint64_t> scan_unsigned(const char* text) {
    const char* cursor = text;
    while (std::isspace(static_cast<unsigned char>(*cursor))) {
        ++cursor;
    }
    if (*cursor == '+') {
        ++cursor;
    }
    if (!std::isdigit(static_cast<unsigned char>(*cursor))) {
        return std::nullopt;
    }
    char* end = nullptr;
    errno = 0;
    const unsigned long long number = std::strtoull(cursor, &end, 10);
    if (errno == ERANGE || *end != '\0') {
        return std::nullopt;
    }
    return number;
}

std::uint64_t read_positive(const char* name, const char* text) {
    const auto number = scan_unsigned(text);
    if (!number || *number < 1) {
        refuse(std::string(name) + " must be a positive integer");
    }
    return *number;
}

} // namespace

const char* process_environment(const char* name) {
    return std::getenv(name);
}

void read_state_options(const Lookup& lookup) {
    if (const char* value = lookup("DWG_STATE_SAVE_VI")) {
        state_save_vi = read_state_vi("DWG_STATE_SAVE_VI", value);
    }
    if (const char* value = lookup("DWG_STATE_RESTORE_VI")) {
        state_restore_vi = read_state_vi("DWG_STATE_RESTORE_VI", value);
    }
    if (const char* value = lookup("DWG_STATE_RENDEZVOUS_VI")) {
        if (state_save_vi != 0 || state_restore_vi != 0) {
            refuse("State preflight and persistent state actions are mutually exclusive");
        }
        state_probe_vi = read_state_vi("DWG_STATE_RENDEZVOUS_VI", value);
    }
}

bool state_probe_requested() {
    return state_probe_vi != 0;
}

void read_remaining_options(const Lookup& lookup) {
    if (const char* value = lookup("DWG_INPUT_SCRIPT")) {
        scripted_inputs = scripted_input::parse(value);
    }
    if (const char* value = lookup("DWG_DIAGNOSTIC_CONFIG_TAB")) {
        bool known = false;
        for (std::string_view tab : config_tabs) {
            known = known || tab == value;
        }
        if (!known) {
            refuse("DWG_DIAGNOSTIC_CONFIG_TAB must be general, graphics, controls, sound, or qol");
        }
        diagnostic_config_tab = value;
    }
    if (const char* value = lookup("DWG_DIAGNOSTIC_VISUAL_TOGGLE")) {
        const auto count = scan_unsigned(value);
        if (!count || *count < 1 || *count > 1000) {
            refuse("DWG_DIAGNOSTIC_VISUAL_TOGGLE must be an integer from 1 to 1000");
        }
        diagnostic_visual_toggle_count = *count;
    }
    if (const char* value = lookup("RE64_PROFILE_INTERVAL")) {
        // The renderer reads this variable too, with rules of its own: a value outside ours is
        // left to it rather than refused.
        const auto interval = scan_unsigned(value);
        if (interval && (*interval == 0 || (*interval >= 30 && *interval <= 1000000))) {
            profile_vi_interval = *interval;
        }
    }
    if (const char* value = lookup("DWG_EXIT_AFTER_VI")) {
        exit_after_vi = read_positive("DWG_EXIT_AFTER_VI", value);
    }
    if (const char* value = lookup("DWG_GRACEFUL_QUIT_AFTER_VI")) {
        if (exit_after_vi != 0) {
            refuse("DWG_EXIT_AFTER_VI and DWG_GRACEFUL_QUIT_AFTER_VI are mutually exclusive");
        }
        graceful_quit_after_vi = read_positive("DWG_GRACEFUL_QUIT_AFTER_VI", value);
    }
}

bool validate_rom_only(const Lookup& lookup) {
    const char* value = lookup("DWG_VALIDATE_ROM_ONLY");
    return value != nullptr && std::string_view(value) == "1";
}

void reset() {
    state_save_vi = 0;
    state_restore_vi = 0;
    state_probe_vi = 0;
    scripted_inputs.clear();
    diagnostic_config_tab.clear();
    diagnostic_visual_toggle_count = 0;
    profile_vi_interval = 0;
    exit_after_vi = 0;
    graceful_quit_after_vi = 0;
}

} // namespace dwg::app::diagnostics
