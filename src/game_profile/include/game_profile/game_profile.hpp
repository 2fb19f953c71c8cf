#pragma once

// A game profile holds the values that belong to one game and cannot be produced without that
// game's ROM and its original build. Every algorithm of the program stays the same for every game;
// only these values differ. A value the profile does not carry is empty, and asking for it throws
// std::runtime_error naming the profile and the value, so nothing half-filled is ever built.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "recomp.h"

namespace dwg::profile {

// The table sizes a game module must report exactly.
struct ModuleShape {
    std::size_t functions = 0;
    std::size_t code_sections = 0;
    std::size_t total_sections = 0;
    std::size_t overlays = 0;

    bool operator==(const ModuleShape&) const = default;
};

// A guest function whose position in the function table is known even without the whole list.
struct PinnedFunction {
    std::string_view name;
    std::size_t index = 0;
};

// A guest function that host code calls by name, with this program's forwarder for it.
struct GuestForwarder {
    std::string_view name;
    recomp_func_t* function = nullptr;
};

// What a game's module-registered hook is given: the forwarders of the host-called guest functions
// linked into this program, and the host services that take game routines. The hook only names
// which routine goes where; the services themselves belong to other components.
struct ModuleRegistration {
    std::span<const GuestForwarder> forwarders;
    // The tribal classifier set-up: takes the game's routine that decides whether an actor type is
    // a tribal.
    void (*initialize_tribal_classifier)(recomp_func_t* predicate) = nullptr;
    // The button prompts' font printer: takes the game's string-drawing routine.
    void (*set_prompt_font_printer)(recomp_func_t* printer) = nullptr;
    // The camera ownership query: takes the game's camera selector.
    void (*set_camera_selector)(recomp_func_t* selector) = nullptr;
    // The weapon shortcuts and the quick throw: take the game's weapon selection routine.
    void (*set_weapon_selector)(recomp_func_t* selector) = nullptr;
    // The all-weapons test of the HUD diagnostics: takes the game's character lookup.
    void (*set_game_character_lookup)(recomp_func_t* lookup) = nullptr;
    // The native HUD: takes each of the game's font, texture and front-end routines by its name.
    void (*set_hud_routine)(std::string_view name, recomp_func_t* routine) = nullptr;

    // The forwarder of `name`; std::logic_error when this program has none.
    recomp_func_t* forwarder(std::string_view name) const;
};

// The compilation kit a game's modules are built with: the archive bytes and their identity (the
// lowercase hex SHA-256 of exactly those bytes).
struct Kit {
    std::span<const uint8_t> (*archive)() = nullptr;
    std::string_view identity;
};

// A graphics microcode build the game's tasks load, known by the XXH3-64 digests (seed 0) of the
// first text_size and data_size bytes of its text and data segments as they lie in the RDRAM image
// (each 32-bit word in host order). `family` names the renderer's command table family ("F3DEX2").
struct GraphicsMicrocode {
    std::string_view name;
    std::string_view family;
    uint32_t text_size = 0;
    uint64_t text_xxh3 = 0;
    uint32_t data_size = 0;
    uint64_t data_xxh3 = 0;
};

// The enhanced texture pack this program writes from the game's ROM: its exact size and the XXH3-64
// (seed 0) of the whole file. It depends on every byte the pack writer produces, so it is measured
// with this build's writer over the real ROM.
struct PackIdentity {
    uint64_t size = 0;
    uint64_t xxh3 = 0;

    bool operator==(const PackIdentity&) const = default;
};

// Runs once the ROM is confirmed, before any module code runs: the game data read from the ROM.
using RomConfirmedHook = void (*)(std::span<const uint8_t> rom);

// Runs once the game module is accepted, before its sections are handed to the runtime core.
using ModuleRegisteredHook = void (*)(const ModuleRegistration& registration);

struct GameProfile {
    std::string_view id;       // "production" or "test"
    std::string_view rom_name; // the file name the game entry reports
    uint32_t entry_address = 0;
    ModuleShape module_shape;
    // Every guest function of the game in strcmp order of the names: the order of the module's
    // function table and of the executable's forwarders.
    std::optional<std::span<const std::string_view>> guest_functions;
    // Guest functions that host code calls by name; a subset of guest_functions when that is known.
    std::span<const std::string_view> host_called_functions;
    std::span<const PinnedFunction> pinned_functions;
    ModuleRegisteredHook module_registered = nullptr;
    // The ROM's SHA-256 (64 lowercase hex digits) and XXH3-64, and the name in its header; empty
    // or absent where the profile does not know them.
    std::string_view rom_sha256;
    std::optional<uint64_t> rom_xxh3;
    std::string_view internal_name;
    // The guest function whose code section the bootstrap hook copies from the ROM.
    std::string_view bootstrap_function;
    // Game routines that the recompiler configuration puts host hooks into (overlay loader, memory
    // manager), and the host hooks those texts call.
    std::span<const std::string_view> hooked_routines;
    std::span<const std::string_view> recording_hooks;
    // Hook records of the kit's cpu.toml that the profile cannot supply (the game's own statements
    // are not known), one entry per group; empty when cpu.toml is complete.
    std::span<const std::string_view> missing_cpu_hooks;
    // The ROM's exact size, the kit whose image recipe rebuilds this game's image (absent where the
    // program carries none), and the hook run once the ROM is confirmed (optional).
    std::size_t rom_size = 0x2000000;
    Kit kit;
    RomConfirmedHook rom_confirmed = nullptr;
    // Graphics microcode builds the renderer identifies for this game beyond the ones it knows of
    // itself; empty when there are none.
    std::span<const GraphicsMicrocode> graphics_microcode;
    // SHA-256 (64 lowercase hex digits) of the 94-byte Tribal dialogue span that identifies the
    // supported revision's game data; empty where the profile does not know it.
    std::string_view tribal_dialogue_sha256;
    // The replacement hashes of the textures the enhanced pack asks the renderer to load before
    // they are drawn (the rest stream in), and the pack's identity, absent where it is not known.
    std::span<const uint64_t> texture_preload_hashes;
    std::optional<PackIdentity> enhanced_pack;
    // The native font pack's identity (the magnified glyph cells and number sheets this build writes
    // from the supported ROM), absent where it is not known.
    std::optional<PackIdentity> font_pack;

    std::span<const std::string_view> require_guest_functions() const;
};

// Throws std::runtime_error naming every missing group when the profile's cpu.toml lacks hook
// records, so no module is built without the hooks its host code expects.
void check_cpu_hooks(const GameProfile& profile);

// Checks the profile's guest function list before anything is generated from it: strict strcmp
// order, as many names as the module shape has functions, every pinned name at its position and
// every host-called name present. Throws std::runtime_error naming the first fault.
void check_guest_functions(const GameProfile& profile);

// The rom_confirmed work shared by the profiles: reads the native game definitions from the ROM
// with the profile's Tribal dialogue digest. Throws std::runtime_error naming the profile and the
// value when the profile does not carry that digest, and whatever the definitions reader throws.
void read_native_definitions(const GameProfile& profile, std::span<const uint8_t> rom);

const GameProfile& production_profile();
// The test game: a small module built from C by the tests. It has no modernization subsystem of
// its own, so its module-registered hook hands its own tribal predicate to the recording stand-in
// below instead of the real classifier.
const GameProfile& test_profile();
// Throws std::runtime_error for an id that names no profile.
const GameProfile& find_profile(std::string_view id);

namespace test_game {

// The test game's tribal predicate (guest function shape): v0 = 1 for actor types 0x40 .. 0x4F in
// a0, else 0. Touches no guest memory.
void tribal_predicate(uint8_t* rdram, recomp_context* ctx);
// Every predicate the test profile's module-registered hook has handed over, in order. Any thread.
std::vector<recomp_func_t*> handed_tribal_predicates();

} // namespace test_game

} // namespace dwg::profile
