#pragma once

#include "app_shell/links/lent.hpp"
#include "vorezadi/ui_context.hpp"

#include <filesystem>
#include <memory>

namespace dwg::profile {
struct GameProfile;
}

namespace vorezadi {
class Element;
}

namespace dwg::app {

class NoTextureLauncher;

// The texture launcher: the launcher menu and the enhanced-texture section of the graphics tab.
// Threads: create_launcher on the start-up's, before the UI runs; init_graphics on the UI thread,
// each time the graphics page is drawn; no lock, as the start-up makes the launcher before the UI
// can draw the page and keeps it until the UI has stopped.
class TextureLauncherLink {
public:
    using Null = NoTextureLauncher;
    virtual ~TextureLauncherLink() = default;
    // Makes the launcher for the application folder and the profile of the game the launcher offers
    // first (the pack's identity); the start-up owns the handle until it returns. Null for none.
    virtual std::shared_ptr<void> create_launcher(const std::filesystem::path& app_folder,
                                                  const profile::GameProfile& game) = 0;
    // Builds the graphics tab's texture section with the launcher made last; nothing without one.
    virtual void init_graphics(vorezadi::ContextId context, vorezadi::Element* parent) = 0;
};

// No launcher: the UI's default launcher menu and no texture section.
class NoTextureLauncher final : public TextureLauncherLink {
public:
    std::shared_ptr<void> create_launcher(const std::filesystem::path&, const profile::GameProfile&) override {
        return {};
    }
    void init_graphics(vorezadi::ContextId, vorezadi::Element*) override {}
};

} // namespace dwg::app
