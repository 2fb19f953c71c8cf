#include "app_shell/command_line_switches.hpp"

#include "app_shell/controls_page.hpp"
#include "app_shell/deck_grips.hpp"
#include "app_shell/option_migration.hpp"
#include "local_aot/native_mapping_check.hpp"
#include "local_aot/texture_bank_check.hpp"
#include "self_tests/frontend_bindings.hpp"
#include "self_tests/frontend_navigation.hpp"
#include "self_tests/frontend_files.hpp"
#include "self_tests/texture_availability.hpp"
#include "self_tests/ui_renderer.hpp"

#include <cstdio>
#include <cstring>
#include <exception>

namespace dwg::app {
namespace {

struct Switch {
    const char* name;
    int (*run)(const char* path);
    const char* failure; // printed with the exception's text
};

// A self test catches its own failures and prints its own failure line; its entry's format is that
// line's, should anything escape it all the same.
constexpr Switch switches[] = {
    {"--test-frontend-files", dwg_test_frontend_files, "%s\n"},
    {"--test-texture-availability", dwg_test_texture_availability, "%s\n"},
    {"--test-frontend-navigation", dwg_test_frontend_navigation, "DWG-128-A1: %s\n"},
    {"--test-frontend-bindings",
     [](const char* path) {
         return dwg_test_frontend_bindings(path, dwg::app::configure_controls, dwg::app::migrate_held_bindings,
                                           dwg::deck_grips::apply_deck_snapshot);
     },
     "DWG-97-A3: %s\n"},
    {"--test-ui-renderer", dwg_test_ui_renderer, "DWG-144-A2: %s\n"},
    {"--verify-native-mappings", [](const char* path) { return dwg_check_native_mappings(false, path); },
     "Native mapping check failed: %s\n"},
    {"--verify-rejected-mapping", [](const char* path) { return dwg_check_native_mappings(true, path); },
     "Native mapping check failed: %s\n"},
    {"--verify-texture-bank", [](const char* path) { return dwg_check_native_texture_bank(path); },
     "Native texture bank check failed: %s\n"},
};

} // namespace

bool is_command_line_switch(const char* argument) {
    for (const Switch& entry : switches) {
        if (std::strcmp(argument, entry.name) == 0) return true;
    }
    return false;
}

std::optional<int> run_command_line_switch(int argc, const char* const* argv) {
    if (argc != 3) return std::nullopt;
    for (const Switch& entry : switches) {
        if (std::strcmp(argv[1], entry.name) != 0) continue;
        try {
            return entry.run(argv[2]);
        } catch (const std::exception& e) {
            std::fprintf(stderr, entry.failure, e.what());
            std::fflush(stderr);
            return 1;
        }
    }
    return std::nullopt;
}

} // namespace dwg::app
