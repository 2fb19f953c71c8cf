#pragma once

// What a cartridge child needs for mods that build UI: the UI exports registered before the start,
// and a UI state on a hidden window of SDL's dummy video driver that draws through the engine's
// recording render interface, with the build's assets and the application's primary font. The
// assets are found through an application tree made under `folder`, named by APPDIR: a child's
// environment only.

#include <uikit/recording_render.hpp>

#include <cstdint>
#include <filesystem>
#include <string>

struct SDL_Window;

namespace cart_test {

class ModUiWorld {
public:
    explicit ModUiWorld(const std::filesystem::path& folder);
    ~ModUiWorld();
    ModUiWorld(const ModUiWorld&) = delete;
    ModUiWorld& operator=(const ModUiWorld&) = delete;

    // What a mod's context holds, one line each: "ui children <count of the root's children>",
    // "ui element <handle> at <place among them, or -1>" for each handle (each must name an element
    // of the context), and "ui width <number> <unit>" of the element `sized`. Opens the context for
    // the reading; call it while no guest code uses the UI.
    static std::string describe(uint32_t context, std::initializer_list<uint32_t> handles, uint32_t sized);

private:
    SDL_Window* window_ = nullptr;
    uikit::testing::RecordingRenderInterface recording_;
};

} // namespace cart_test
