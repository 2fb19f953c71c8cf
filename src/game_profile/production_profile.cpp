#include "game_profile/game_profile.hpp"

#include "native_hud/game_routines.hpp"

#include <array>

namespace dwg::profile {

namespace {

// The guest functions that host code reaches through forwarders (game entry, native HUD,
// enhancements, modernization, self-checks, overlay registration).
constexpr std::string_view host_called[] = {
    "ad_sndp_play",     "controlSelectWeapon", "fontBackground",      "fontColour",
    "fontPrintXY",      "fontStringWidth",     "fontUseFont",         "freeFrontEndItem",
    "frontDrawObj",     "func_8002B378",       "func_800577D8",       "func_80057C50",
    "loadFrontEndItem", "mainGetGameCharacter", "recomp_entrypoint",  "squadsIsTribal",
    "texDPInit",        "texDPTextureX",
};

// Positions the real game's table is known to have: its first two names and its last.
constexpr PinnedFunction pinned[] = {
    {"AIJunctionControl", 0},
    {"AIJunctionInit", 1},
    {"zombieFlobInit", 2763},
};

// The game's own classification routine decides which actor types are tribals; its string drawing
// draws the robot mission's button prompt; its camera selector answers the camera ownership query;
// its weapon selection serves the weapon shortcuts; its character lookup serves the all-weapons
// test; its font, texture and front-end routines draw the native HUD. All are found before any is
// handed over.
void hand_over_game_routines(const ModuleRegistration& registration) {
    recomp_func_t* classifier = registration.forwarder("squadsIsTribal");
    recomp_func_t* printer = registration.forwarder("fontPrintXY");
    recomp_func_t* selector = registration.forwarder("func_8002B378");
    recomp_func_t* weapon_selector = registration.forwarder("controlSelectWeapon");
    recomp_func_t* character_lookup = registration.forwarder("mainGetGameCharacter");
    std::array<recomp_func_t*, hud::game_routine_names.size()> hud_routines{};
    for (size_t i = 0; i < hud_routines.size(); ++i) {
        hud_routines[i] = registration.forwarder(hud::game_routine_names[i]);
    }
    registration.initialize_tribal_classifier(classifier);
    registration.set_prompt_font_printer(printer);
    registration.set_camera_selector(selector);
    registration.set_weapon_selector(weapon_selector);
    registration.set_game_character_lookup(character_lookup);
    for (size_t i = 0; i < hud_routines.size(); ++i) {
        registration.set_hud_routine(hud::game_routine_names[i], hud_routines[i]);
    }
}

// The game's overlay loader and memory manager, which carry the overlay-tracking and heap hooks.
constexpr std::string_view hooked[] = {
    "mmInit", "runlinkCallResumeFunction", "runlinkFreeCode", "runlinkResumeCode", "runlinkUnloadOverlay",
};

constexpr std::string_view hooks[] = {
    "dwg_configure_native_heap", "dwg_register_resumed_overlay", "dwg_restore_registered_runlink_header",
    "dwg_unregister_overlay", "dwg_validate_runlink_resume_target",
};

// cpu.toml carries the 118 hook records whose function, position and whole statement are fixed
// (overlay tracking, the guest heap, render admission, the CPU image completion, the frame-time
// hook, the title logo, the font tiles, the UI alpha scopes, the allocation generations, the HUD and 2D layout
// scopes but the transition masks, the projection and fog hooks, the joypad routing and the robot's
// and companion's input hooks, the camera samples, the matrix tags and the texture scrolls); the
// statements of these groups belong to the game's original build and are not invented here.
constexpr std::string_view missing_cpu_hooks[] = {
    "save-state rendezvous in mainThread, __amMain and __scMain",
    "CPU framebuffer effects in mainCPUeffects, cpuLine, PlotAddRGB, PlotAddRG, func_8006E1D8, func_8006E38C and "
    "refractOutputAssembler",
    "actor profiling in SquaddieControl, SquaddieLightAndAnimate and objPrintModelObject",
    "camera query in func_8002B378",
    "the other records of the enhancement, modernization, native HUD and application hooks "
    "(388 of the 506 records are missing in all)",
};

// The landing pad of the first level, its highlight and the ramp beside it: drawn the moment the
// level opens, so the renderer loads their replacements before the first frame.
constexpr uint64_t texture_preload_hashes[] = {0x5594AA22472A9A44u, 0xD3A75B90291B3ADAu, 0xBBB30F8F4BD2BC3Eu};

void read_definitions(std::span<const uint8_t> rom) { read_native_definitions(production_profile(), rom); }

} // namespace

// The real game. Its 2,764 guest function names come from recompiling the rebuilt game image with
// the game's own symbol information, which this source tree does not carry, so guest_functions is
// empty: generating the module function table or the full forwarder family from this profile fails.
const GameProfile& production_profile() {
    static const GameProfile profile{
        .id = "production",
        .rom_name = "smr.us.z64",
        .entry_address = 0x80000400u,
        .module_shape = {.functions = 2764, .code_sections = 156, .total_sections = 381, .overlays = 158},
        .guest_functions = std::nullopt,
        .host_called_functions = host_called,
        .pinned_functions = pinned,
        .module_registered = hand_over_game_routines,
        .bootstrap_function = "mainInitRlo",
        .hooked_routines = hooked,
        .recording_hooks = hooks,
        .missing_cpu_hooks = missing_cpu_hooks,
        .rom_confirmed = read_definitions,
        // The enhanced pack's identity is measured with this build's pack writer over the real ROM,
        // which this source tree does not have: pack preparation refuses, naming the missing value.
        .texture_preload_hashes = texture_preload_hashes,
        .enhanced_pack = std::nullopt,
        // Likewise the native font pack's: preparing it refuses, naming the missing value.
        .font_pack = std::nullopt,
    };
    return profile;
}

} // namespace dwg::profile
