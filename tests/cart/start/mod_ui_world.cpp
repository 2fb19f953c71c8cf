#include "mod_ui_world.hpp"

#include <vorezadi/document.hpp>
#include <vorezadi/element.hpp>
#include <vorezadi/fonts.hpp>
#include <vorezadi/ui_api.hpp>
#include <vorezadi/ui_context.hpp>
#include <vorezadi/ui_state.hpp>

#include <uikit/element.hpp>
#include <uikit/property_registry.hpp>

#include <SDL.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>

namespace cart_test {

ModUiWorld::ModUiWorld(const std::filesystem::path& folder) {
    const std::filesystem::path assets = folder / "usr" / "bin" / "assets";
    std::filesystem::create_directories(assets);
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(DWG_ASSETS_DIR)) {
        const std::filesystem::path link = assets / entry.path().filename();
        if (!std::filesystem::is_symlink(link)) std::filesystem::create_symlink(entry.path(), link);
    }
    setenv("APPDIR", folder.c_str(), 1);
    vorezadi::register_primary_font("LatoLatin-Regular.ttf", "LatoLatin");
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) throw std::runtime_error(SDL_GetError());
    window_ = SDL_CreateWindow("mod ui", 0, 0, 640, 480, SDL_WINDOW_HIDDEN);
    if (window_ == nullptr) throw std::runtime_error(SDL_GetError());
    vorezadi::install_ui_state(std::make_unique<vorezadi::UIState>(window_, &recording_));
    vorezadi::register_ui_exports();
}

ModUiWorld::~ModUiWorld() {
    vorezadi::try_close_current_context();
    vorezadi::destroy_all_contexts();
    vorezadi::reset_ui_state();
    SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

std::string ModUiWorld::describe(uint32_t context, std::initializer_list<uint32_t> handles, uint32_t sized) {
    const vorezadi::ContextId id{context};
    id.open();
    std::string text = "ui children " + std::to_string(id.get_root_element()->get_base()->child_count()) + "\n";
    // Each handle's element by its place among the root's children (-1 elsewhere).
    uikit::Element* root = id.get_root_element()->get_base();
    for (uint32_t handle : handles) {
        const uikit::Element* base = vorezadi::ResourceId{handle}.as_element()->get_base();
        int place = -1;
        for (int i = 0; i < root->child_count(); ++i) {
            if (root->child(i) == base) place = i;
        }
        text += "ui element " + std::to_string(handle) + " at " + std::to_string(place) + "\n";
    }
    const auto& properties = (*vorezadi::ResourceId{sized}).get_properties();
    const auto width = properties.find(uikit::PropertyId::width);
    text += width == properties.end()
                ? std::string("ui width none\n")
                : "ui width " + std::to_string(width->second.number) + " " +
                      std::to_string(static_cast<int>(width->second.unit)) + "\n";
    id.close();
    return text;
}

} // namespace cart_test
