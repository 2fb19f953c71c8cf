#pragma once

// Which texture packs the renderer uses. Requests come from many threads (the game start's base
// packs, the texture launcher's built-in pack, mods being switched, the graphics settings) but the
// texture cache may only change on the graphics thread: producers put actions on one lock-free
// queue and return at once; the graphics thread applies whatever is queued before each display
// list and screen update, with one pack load per batch, and rolls the batch back when the load
// fails.

#include "re64/host/texture_pack_state.hpp"

#include <cstdint>
#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <unordered_set>
#include <variant>
#include <vector>

namespace RE64 {
class TextureCacheComponent;
}

namespace dazaredovir::renderer {
class GraphicsConfig;
}

namespace recomp::config {
struct ConfigOption;
}

namespace recomp::mods {
class ModContext;
class ModHandle;
} // namespace recomp::mods

namespace vorezadi::renderer {

// The id of the mod option through which a mod switches its own texture pack.
extern const std::string special_option_texture_pack_enabled;

struct TexturePackEnableAction {
    std::string mod_id;
};
struct TexturePackDisableAction {
    std::string mod_id;
};
// The mod's own option switched its pack on (off).
struct TexturePackSecondaryEnableAction {
    std::string mod_id;
};
struct TexturePackSecondaryDisableAction {
    std::string mod_id;
};
// Any part may be absent; with none the action only asks for a reload. A promise ends its batch
// and learns that batch's result; destroyed unfulfilled, its future reports a broken promise.
struct TexturePackUpdateAction {
    std::optional<std::filesystem::path> builtin_path;
    std::optional<std::vector<std::filesystem::path>> base_paths;
    std::optional<std::promise<bool>> promise;
};

// The index is the action's kind.
using TexturePackAction = std::variant<TexturePackEnableAction, TexturePackDisableAction,
                                       TexturePackSecondaryEnableAction, TexturePackSecondaryDisableAction,
                                       TexturePackUpdateAction>;

// Producers: any thread; each returns once its actions are queued, before they take effect.

// The content-type handlers of texture-pack mods. They run under the mods facade's lock, so they
// read the mod's option through `context` and never through the facade. Enabling queues Enable,
// then SecondaryEnable or SecondaryDisable by the mod's texture-pack option when it has a usable one.
void enable_texture_pack(recomp::mods::ModContext& context, const recomp::mods::ModHandle& mod);
void disable_texture_pack(recomp::mods::ModContext& context, const recomp::mods::ModHandle& mod);
void secondary_enable_texture_pack(const std::string& mod_id);
void secondary_disable_texture_pack(const std::string& mod_id);
// Makes texture packs mod content: a mod holding the pack database "re64.json" at its root brings
// its pack in and out with itself (also while a game runs), and a ".rtz" pack archive in the mods
// folder opens as such a mod without a manifest (its file name's stem is its id). Once, after the
// mod system is installed and before its first scan.
void register_texture_pack_mods();
// Asks for a reload without changing anything.
void trigger_texture_pack_update();
// The packs the game's start-up provides, first entry lowest.
void set_base_texture_pack_paths(std::vector<std::filesystem::path> paths);
// The future tells whether the reload that applied the new path loaded the pack set (true also
// when the set was empty) or failed and restored the previous set (false).
std::future<bool> set_builtin_texture_pack_path(std::filesystem::path path);

// Whether `option` is the texture-pack switch in a usable form: an enum with exactly two values or
// a bool. With `report`, a switch in another form is explained in a message box.
bool is_texture_pack_enable_config_option(const recomp::config::ConfigOption& option, bool report);

// What the renderer context keeps of the pack set; the graphics thread's alone. The context declares
// it, as the record its texture-pack actions change.
using TexturePackState = RE64::TexturePackState;

// Graphics thread. Applies the queued actions, up to and including the first one with a promise,
// and reloads once; nothing happens while the renderer holds an unfinished CPU-framebuffer image
// or nothing is queued. A failed reload restores the state from before the batch and reports to
// the settings UI with `applied_config`'s texture mode. Throws what reload_texture_packs throws;
// the batch then stays applied and a taken promise is broken.
void check_texture_pack_actions(TexturePackState& state, RE64::TextureCacheComponent& texture_cache,
                                bool cpu_framebuffer_pending,
                                const dazaredovir::renderer::GraphicsConfig& applied_config);

// Graphics thread. Loads the built-in pack (while enabled, or disabled but still loaded), the base
// packs and the packs of enabled mods in load order, in that order; an empty list clears the cache.
// An enabled mod whose pack the loader cannot open (the registry no longer knows it, its file is
// gone, or it is a package that is neither a folder nor a ".rtz" archive) is left out with one line
// on stderr, so that it cannot keep every later set from loading.
// False when the load failed and the cache kept its set; std::runtime_error when the very first
// set with base packs cannot be loaded.
bool reload_texture_packs(TexturePackState& state, RE64::TextureCacheComponent& texture_cache);

} // namespace vorezadi::renderer
