#include "game_profile/game_profile.hpp"

namespace dwg::profile {

namespace {

// The guest functions of the test game module, in strcmp order: upper case before '_' before
// lower case, as in the real game's table.
constexpr std::string_view guest_functions[] = {
    "AIJunctionControl", "AIJunctionInit", "_AutoInit00001", "actor_profile_probe", "camera_fov_probe",
    "configure_heap_probe", "convert_probe", "func_80001000", "observe_call", "recomp_entrypoint",
    "zombieFlobInit",
};

constexpr std::string_view host_called[] = {"recomp_entrypoint"};

constexpr PinnedFunction pinned[] = {
    {"AIJunctionControl", 0},
    {"AIJunctionInit", 1},
    {"zombieFlobInit", 10},
};

} // namespace

// The test game: a small module built from C by the tests, with the real game's shape of tables.
const GameProfile& test_profile() {
    static const GameProfile profile{
        .id = "test",
        .rom_name = "dwgtest.z64",
        .entry_address = 0x80000400u,
        .module_shape = {.functions = std::size(guest_functions), .code_sections = 2, .total_sections = 3, .overlays = 2},
        .guest_functions = guest_functions,
        .host_called_functions = host_called,
        .pinned_functions = pinned,
    };
    return profile;
}

} // namespace dwg::profile
