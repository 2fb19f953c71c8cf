#pragma once

// What a renderer context keeps of the texture-pack set: the built-in pack, the base packs and the
// packs of enabled mods. The context's own, on the graphics thread; its texture-pack actions
// (texture_pack_actions.hpp) change it there too.

#include <filesystem>
#include <string>
#include <unordered_set>
#include <vector>

namespace RE64 {

struct TexturePackState {
    std::filesystem::path builtin_texture_pack_path; // empty: no built-in pack
    std::vector<std::filesystem::path> base_texture_pack_paths;
    std::unordered_set<std::string> enabled_texture_packs;            // mod ids
    std::unordered_set<std::string> secondary_disabled_texture_packs; // switched off by the mod's option
    bool builtin_texture_pack_enabled = false;
    // The built-in pack is part of the set the texture cache has loaded.
    bool builtin_texture_pack_loaded = false;
    // A pack set has been applied at least once.
    bool texture_packs_applied = false;
};

} // namespace RE64
