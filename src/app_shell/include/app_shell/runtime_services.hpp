#pragma once

#include "app_shell/startup.hpp"
#include "local_aot/start_services.hpp"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>
#include <vector>

// What the runtime and the game start reach once the runtime runs, installed once before the
// hand-over: the local build's UI services (one object for the module preparation
// and the game start) with the texture-pack services, the UI's input hooks, the games the launcher
// offers. They live for the rest of the process.
namespace dwg::app {

// Throws std::logic_error "The runtime services are already installed" on a second call (the
// game start keeps pointers to the services). The mod system is installed earlier, before the
// games are registered (program_startup_calls).
void install_runtime_services(const GameSetup& setup, const std::filesystem::path& app_folder);

// The game start's texture packs: the application folder, the font pack, and the base pack list
// handed to the renderer bridge.
class ProgramTexturePacks final : public local_aot::TexturePackServices {
public:
    explicit ProgramTexturePacks(std::filesystem::path app_folder);

    std::filesystem::path app_folder_path() override;
    // The empty font pack below: the font pack builder is not part of this build, so the game's
    // text keeps its own glyphs.
    std::filesystem::path prepare_font_pack(std::span<const uint8_t> rom,
                                            const std::filesystem::path& app_folder) override;
    void set_base_texture_pack_paths(const std::vector<std::filesystem::path>& paths) override;

private:
    std::filesystem::path app_folder_;
};

// "<app folder>/cache/textures/native-fonts-empty": a pack folder whose "re64.json" is a database
// with no textures. Written when missing or different, otherwise left alone; throws
// std::runtime_error naming the file when it cannot be written.
std::filesystem::path empty_font_pack(const std::filesystem::path& app_folder);

// The database text of the empty font pack, in the form of the real font pack's.
inline constexpr std::string_view empty_font_pack_database =
    R"({"configuration":{"autoPath":"re64","configurationVersion":3,"hashVersion":6,)"
    R"("defaultOperation":"preload","defaultShift":"half"},"textures":[]})";

} // namespace dwg::app
