#pragma once

#include "app_shell/links/input_prompts_link.hpp"
#include "app_shell/links/save_states_link.hpp"
#include "app_shell/links/sound_tab_link.hpp"
#include "app_shell/links/texture_launcher_link.hpp"
#include "vorezadi/links/mods_ui_link.hpp"

#include <memory>

namespace dwg::textures {
class Launcher;
}

// The program's implementations of the shell's links for the subsystems that declare nothing of
// the shell's themselves: thin forwards to their own functions, lent by `link_subsystems`.
namespace dwg::app {

// The game hooks' button prompts. Their labels are guarded by the prompts' own lock.
class GamePrompts final : public InputPromptsLink {
public:
    void refresh_bindings(bool controller_connected) override;
};

// Audio's sound tab: the volume and the output-device section.
class AudioSoundTab final : public SoundTabLink {
public:
    void create() override;
};

// The mods UI: the mod menu's list, mod game id, game start and tab, and the mods' UI exports and
// callback queue. While no mod menu is built, a rescan of the list scans the mods folder itself, so
// the registry knows what was just installed. The mod menu only sets flags and queues work under its
// context's lock, and the queue of callbacks never blocks, so any thread may call.
class ProgramModsUi final : public vorezadi::ModsUiLink {
public:
    void update_mod_list(bool rescan) override;
    void update_game_mod_id(const std::string& mod_game_id) override;
    std::string get_game_mod_id() override;
    void process_game_started() override;
    void queue_ui_callback(vorezadi::ResourceId element, const vorezadi::Event& event,
                           const vorezadi::UICallback& callback) override;
    void register_ui_exports() override;
    void create_mods_tab() override;
};

// The save states' own requests, notices and set-up. Slot numbers other than manual (0) and
// checkpoint (1) are refused; each notice handed out is also printed to standard error as
// "DWG_STATE notice <title>: <message>". The save states guard their own state.
class ProgramSaveStates final : public SaveStatesLink {
public:
    bool save(std::uint32_t slot) override;
    bool restore(std::uint32_t slot) override;
    bool request(std::uint32_t action) override;
    bool take_notification(std::string& title, std::string& message) override;
    void initialize(const std::filesystem::path& app_folder) override;
};

// The texture packs' launcher, made with the program's launcher services. The graphics section reaches
// the launcher made last while it lives; the weak handle is written on the start-up's thread before
// the UI runs and read on the UI thread afterwards.
class ProgramTextureLauncher final : public TextureLauncherLink {
public:
    std::shared_ptr<void> create_launcher(const std::filesystem::path& app_folder,
                                          const profile::GameProfile& game) override;
    void init_graphics(vorezadi::ContextId context, vorezadi::Element* parent) override;

private:
    std::weak_ptr<textures::Launcher> made_;
};

} // namespace dwg::app
