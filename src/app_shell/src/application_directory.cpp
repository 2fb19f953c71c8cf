#include "app_shell/process_entry.hpp"

#include <SDL2/SDL.h>

#include <array>
#include <cstdlib>
#include <string_view>
#include <system_error>

namespace dwg::app {

namespace {

// What the UI and the start-up read before anything could report a missing file in a window.
constexpr std::array<std::string_view, 7> required_assets = {
    "assets/recomp.rcss",
    "assets/NotoEmoji-Regular.ttf",
    "assets/LatoLatin-Regular.ttf",
    "assets/LatoLatin-Bold.ttf",
    "assets/promptfont/promptfont.ttf",
    "assets/branding/re64.json",
    "assets/branding/duskwing-logo-v1.png",
};

} // namespace

std::optional<std::filesystem::path> application_directory() {
    char* base = SDL_GetBasePath();
    if (base == nullptr) {
        return std::nullopt;
    }
    std::filesystem::path directory(base);
    SDL_free(base);
    if (const char* appdir = std::getenv("APPDIR"); appdir != nullptr && appdir[0] != '\0') {
        directory = std::filesystem::path(appdir) / "usr" / "bin";
    }
    return directory;
}

std::optional<std::string> first_missing_asset() {
    for (std::string_view asset : required_assets) {
        std::error_code error;
        if (!std::filesystem::is_regular_file(std::filesystem::path(asset), error)) {
            return std::string(asset);
        }
    }
    return std::nullopt;
}

} // namespace dwg::app
