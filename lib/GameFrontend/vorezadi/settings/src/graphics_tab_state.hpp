#pragma once

// The graphics tab's state, shared by its option half (graphics_tab.cpp) and its enhanced-texture
// status half (texture_status.cpp).

#include "vorezadi/graphics_tab.hpp"

#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace vorezadi::config {

struct TextureFailure {
    uint64_t generation = 0; // texture-mode change count of the request that failed
    dazaredovir::renderer::TextureMode mode = dazaredovir::renderer::TextureMode::Off; // the mode kept
    std::string message;
};

inline constexpr char texture_description_installed[] =
    "Enhanced textures are installed. Off uses original textures. Switch during play with View / Select or the "
    "grave key.";
inline constexpr char texture_description_missing[] =
    "Enhanced textures are not installed. Generate them using Install enhanced textures below or in the initial "
    "menu before enabling this option. Until then, the setting and its shortcut are disabled; the game uses "
    "original textures.";
inline constexpr char texture_not_installed_details[] = "Not installed: choose Install enhanced textures below";

// Lighting is Modern, textures are On.
using EnhancementPair = std::pair<bool, bool>;

struct GraphicsTab::State {
    explicit State(ConfigRegistry& registry_) : registry(registry_) {}

    ConfigRegistry& registry;
    // Set by set_renderer before the tab is made; read-only afterwards.
    GraphicsRenderer renderer;
    // Set once by create (start-up); read by the graphics thread's reports, hence atomic.
    std::atomic<recomp::config::Config*> config{nullptr};

    // Serialises the status operations of the main thread with the launcher's availability reports
    // on the present thread and the tab's own Apply. Recursive: the Config's callbacks, which run
    // inside those operations on the same thread, take it again. Taken before any Config's mutex
    // and before the console OS layer's graphics-config mutex.
    std::recursive_mutex module_mutex;
    bool enhanced_textures_available = false; // guarded by module_mutex
    std::string texture_activation_error;     // guarded by module_mutex
    // The status lines' inputs when they were last written; guarded by module_mutex.
    std::optional<EnhancementPair> last_applied;
    std::optional<EnhancementPair> last_requested;
    std::optional<bool> last_available;
    std::string last_error;

    // The newest failure reported by the graphics thread since the last refresh. Held only to move
    // a record in or out, never while calling anything.
    std::mutex texture_failure_mutex;
    std::optional<TextureFailure> texture_failure; // guarded by texture_failure_mutex

    recomp::config::Config& require_config() const;
};

} // namespace vorezadi::config
