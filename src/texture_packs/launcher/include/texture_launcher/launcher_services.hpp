#pragma once

#include <cstdint>
#include <filesystem>
#include <future>
#include <stop_token>
#include <string>

// What the texture launcher needs from the rest of the program: whether a game runs and the pause
// that holds it, the renderer's built-in pack, the graphics tab's texture status, the failure prompt,
// the stored ROM's name and the host's shutdown token. The program installs the real calls
// (program_services.hpp); tests install doubles.
namespace dwg::textures {

class LauncherServices {
public:
    virtual ~LauncherServices() = default;

    // Whether a game start was requested or a game runs.
    virtual bool is_game_started() = 0;
    // Holds the game; the future is ready once it is held and carries the pause's failure. Throws
    // std::runtime_error when the pause is refused now.
    virtual std::future<void> request_pause() = 0;
    // Ends a requested or held pause. Never fails.
    virtual void release_pause() = 0;
    // Queues the renderer's new built-in pack (empty: none); the future tells whether it loaded.
    virtual std::future<bool> set_builtin_texture_pack_path(std::filesystem::path path) = 0;
    // Tells the graphics tab whether the enhanced-texture option can be turned on.
    virtual void set_enhanced_textures_available(bool available) = 0;
    // One-button prompt with the danger style and no action.
    virtual void open_failure_prompt(const std::string& header, const std::string& body, const std::string& button) = 0;
    // Whether a valid ROM is stored for the first supported game (false when none is supported).
    virtual bool is_rom_valid() = 0;
    // File name, in the application folder, of the first supported game's stored ROM. Throws
    // std::out_of_range when no game is supported.
    virtual std::filesystem::path stored_rom_filename() = 0;
    // Stopped once the program has begun to quit. Any thread.
    virtual std::stop_token shutdown_token() = 0;
};

} // namespace dwg::textures
