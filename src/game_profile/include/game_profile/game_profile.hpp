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
    // Hook records of the kit's cpu.toml that the profile cannot supply (the game's own statements
    // are not known), one entry per group; empty when cpu.toml is complete.
    std::span<const std::string_view> missing_cpu_hooks;

    std::span<const std::string_view> require_guest_functions() const;
};

// Throws std::runtime_error naming every missing group when the profile's cpu.toml lacks hook
// records, so no module is built without the hooks its host code expects.
void check_cpu_hooks(const GameProfile& profile);

// Checks the profile's guest function list before anything is generated from it: strict strcmp
// order, as many names as the module shape has functions, every pinned name at its position and
// every host-called name present. Throws std::runtime_error naming the first fault.
void check_guest_functions(const GameProfile& profile);

const GameProfile& production_profile();
const GameProfile& test_profile();
// Throws std::runtime_error for an id that names no profile.
const GameProfile& find_profile(std::string_view id);

} // namespace dwg::profile
