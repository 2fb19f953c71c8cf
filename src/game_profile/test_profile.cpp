#include "game_profile/game_profile.hpp"

#include <mutex>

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

std::mutex handed_mutex;
std::vector<recomp_func_t*> handed; // guarded by handed_mutex

void hand_over_test_routines(const ModuleRegistration&) {
    std::lock_guard lock(handed_mutex);
    handed.push_back(test_game::tribal_predicate);
}

} // namespace

namespace test_game {

void tribal_predicate(uint8_t*, recomp_context* ctx) {
    const auto type = static_cast<uint32_t>(ctx->r4);
    ctx->r2 = (type >= 0x40 && type <= 0x4F) ? 1 : 0;
}

std::vector<recomp_func_t*> handed_tribal_predicates() {
    std::lock_guard lock(handed_mutex);
    return handed;
}

} // namespace test_game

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
        .module_registered = hand_over_test_routines,
    };
    return profile;
}

} // namespace dwg::profile
