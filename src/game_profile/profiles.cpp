#include "game_profile/game_profile.hpp"

#include "native_hud/native_data.hpp"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace dwg::profile {

recomp_func_t* ModuleRegistration::forwarder(std::string_view name) const {
    for (const GuestForwarder& entry : forwarders) {
        if (entry.name == name) {
            return entry.function;
        }
    }
    throw std::logic_error("This program has no forwarder of the guest function " + std::string(name));
}

std::span<const std::string_view> GameProfile::require_guest_functions() const {
    if (!guest_functions) {
        throw std::runtime_error("Game profile '" + std::string(id) +
                                 "' does not carry the game's guest function names; "
                                 "the function table and its forwarders cannot be generated from it");
    }
    return *guest_functions;
}

void check_guest_functions(const GameProfile& profile) {
    const auto names = profile.require_guest_functions();
    const std::string prefix = "Game profile '" + std::string(profile.id) + "': ";
    for (size_t i = 1; i < names.size(); ++i) {
        if (std::string(names[i - 1]) >= std::string(names[i])) { // byte order, as strcmp
            throw std::runtime_error(prefix + "guest function " + std::string(names[i]) + " is out of strcmp order");
        }
    }
    if (names.size() != profile.module_shape.functions) {
        throw std::runtime_error(prefix + std::to_string(names.size()) + " guest functions listed, the module has " +
                                 std::to_string(profile.module_shape.functions));
    }
    for (const PinnedFunction& pinned : profile.pinned_functions) {
        if (pinned.index >= names.size() || names[pinned.index] != pinned.name) {
            throw std::runtime_error(prefix + "guest function " + std::string(pinned.name) + " is not at position " +
                                     std::to_string(pinned.index));
        }
    }
    for (std::string_view called : profile.host_called_functions) {
        if (std::find(names.begin(), names.end(), called) == names.end()) {
            throw std::runtime_error(prefix + "host-called guest function " + std::string(called) + " is not listed");
        }
    }
}

void check_cpu_hooks(const GameProfile& profile) {
    if (profile.missing_cpu_hooks.empty()) {
        return;
    }
    std::string text = "Game profile '" + std::string(profile.id) + "' lacks hook records of cpu.toml: ";
    for (size_t i = 0; i < profile.missing_cpu_hooks.size(); ++i) {
        text += (i == 0 ? "" : "; ") + std::string(profile.missing_cpu_hooks[i]);
    }
    throw std::runtime_error(text);
}

void read_native_definitions(const GameProfile& profile, std::span<const uint8_t> rom) {
    if (profile.tribal_dialogue_sha256.empty()) {
        throw std::runtime_error("Game profile '" + std::string(profile.id) +
                                 "' does not carry tribal_dialogue_sha256 (the digest of the supported revision's "
                                 "Tribal dialogue span); the native game definitions cannot be read");
    }
    native_data::initialize(rom, profile.tribal_dialogue_sha256);
}

const GameProfile& find_profile(std::string_view id) {
    for (const GameProfile* profile : {&production_profile(), &test_profile()}) {
        if (profile->id == id) {
            return *profile;
        }
    }
    throw std::runtime_error("No game profile is named '" + std::string(id) + "'");
}

} // namespace dwg::profile
