// The program's fill of the start-up, each run in a forked child (it installs process-wide services
// and registers games): the subsystems' functions reached through the recording links,
// what is installed once before the runtime starts, seen from the recorded hand-over, and the real
// game's setup refusing a command-line ROM.

#include "app_shell/build_details.hpp"
#include "app_shell/callback_tables.hpp"
#include "app_shell/diagnostic_options.hpp"
#include "app_shell/identity.hpp"
#include "app_shell/links/aim_controls_link.hpp"
#include "app_shell/links/camera_settings_link.hpp"
#include "app_shell/links/enhanced_view_link.hpp"
#include "app_shell/links/input_prompts_link.hpp"
#include "app_shell/links/modern_actions_link.hpp"
#include "app_shell/links/modernization_link.hpp"
#include "app_shell/links/native_hud_link.hpp"
#include "app_shell/links/save_states_link.hpp"
#include "app_shell/links/sound_tab_link.hpp"
#include "app_shell/links/texture_launcher_link.hpp"
#include "app_shell/program_links.hpp"
#include "app_shell/program_startup.hpp"
#include "app_shell/runtime_handover.hpp"
#include "app_shell/runtime_services.hpp"
#include "app_shell/shell_state.hpp"
#include "audio/settings.hpp"
#include "enhancements/options.hpp"
#include "enhancements/shell_slots.hpp"
#include "game_profile/game_profile.hpp"
#include "game_hooks/input_prompts.hpp"
#include "gameinput/players.hpp"
#include "gameinput/ui_hooks.hpp"
#include "local_aot/bootstrap.hpp"
#include "local_aot/forwarders_production.hpp"
#include "local_aot/forwarders_test.hpp"
#include "local_aot/prepare.hpp"
#include "local_aot/prepare_hook.hpp"
#include "local_aot/start_services.hpp"
#include "modernization/metadata_file.hpp"
#include "modernization/shell_slots.hpp"
#include "recording_links.hpp"
#include "re64/frame/present_diagnostics.hpp"
#include "recomp/base_exports.hpp"
#include "recomp/config_path.hpp"
#include "recomp/mods.hpp"
#include "recomp/mods/mod_system.hpp"
#include "save_states/links/audio_activity_link.hpp"
#include "save_states/links/sidecar_links.hpp"
#include "save_states/save_states.hpp"
#include "test_support/child_process.hpp"
#include "test_support/files.hpp"
#include "vorezadi/fonts.hpp"
#include "vorezadi/launcher_menu.hpp"
#include "vorezadi/links/mod_installer_link.hpp"
#include "vorezadi/mod_installer.hpp"
#include "vorezadi/links/general_options_link.hpp"
#include "vorezadi/links/graphics_settings_link.hpp"
#include "vorezadi/links/settings_modal_link.hpp"
#include "vorezadi/links/settings_tabs_link.hpp"
#include "vorezadi/links/sound_options_link.hpp"
#include "vorezadi/mod_menu.hpp"
#include "vorezadi/programconfig.hpp"
#include "vorezadi/prompt_services.hpp"
#include "vorezadi/ui_api.hpp"
#include "vorezadi/ui_input.hpp"

#include <gtest/gtest.h>
#include <zipwriter/zip_writer.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>


namespace program_startup {

namespace app = dwg::app;
namespace fs = std::filesystem;

// The test game's setup: no digest is needed, as no ROM is given.
app::GameSetup test_game_setup() {
    recomp::GameEntry entry;
    entry.internal_name = "TESTGAME";
    entry.display_name = "Test game";
    entry.game_id = u8"test-game";
    return {"test", {entry}, u8"test-game", &dwg::profile::test_profile(),
            dwg::local_aot::forwarder_family::test::host_called()};
}

// Set in the child before the start-up runs; read by the recorded hand-over.
dwg::test::RecordingLinks* recording = nullptr;
fs::path app_folder;

void line(const std::string& text) { std::printf("%s\n", text.c_str()); }

const char* yes(bool value) { return value ? "yes" : "no"; }

// The neighbour calls the start-up's own slots make; the option pushes in between are the options'
// tests' business.
std::vector<std::string> startup_calls(const std::vector<std::string>& log) {
    const std::set<std::string> names = {
        "enhancements.set_diagnostic_capture_request", "modernization.set_settings_open_request",
        "modernization.set_save_metadata_error_reporter", "modernization.initialize_save_metadata",
        "save_states.initialize", "textures.create_launcher", "mods_ui.register_ui_exports",
        "native_hud.install_framebuffer_effects", "input_prompts.refresh_bindings", "textures.launcher_destroyed"};
    std::vector<std::string> calls;
    for (const std::string& entry : log) {
        if (names.count(entry.substr(0, entry.find(' '))) != 0) calls.push_back(entry);
    }
    return calls;
}

// What recomp::start would have seen installed.
void record_start(const recomp::Version& version, SDL_Window*, const app::CallbackTables&) {
    line("start " + version.to_string());
    for (const std::string& call : startup_calls(recording->log)) line("  before: " + call);

    try {
        recomp::mods::install_mod_system(recomp::mods::make_mod_system());
        line("mod system: a second install was accepted");
    } catch (const std::logic_error& error) {
        line(std::string("mod system: ") + error.what());
    }
    line(std::string("texture pack archives taken already ") +
         yes(!recomp::mods::register_mod_container_type("rtz", {}, false)));

    dwg::local_aot::Services& ui = dwg::local_aot::ui_services();
    line(std::string("start services: prompt ") + yes(dynamic_cast<vorezadi::PromptServices*>(&ui) != nullptr) +
         ", same object for the preparation " + yes(dwg::local_aot::preparation_services() == &ui) +
         ", preparation profile " + std::string(dwg::local_aot::preparation_profile()->id) +
         ", preparation forwarders " +
         yes(dwg::local_aot::preparation_forwarders().data() ==
             dwg::local_aot::forwarder_family::test::host_called().data()) +
         ", preparation folder " + yes(dwg::local_aot::preparation_application_folder() == app_folder));
    // The game start's font pack is the real preparation: the real game's profile carries no pack
    // identity, so it is refused there, naming what is missing.
    dwg::local_aot::TexturePackServices& packs = dwg::local_aot::texture_pack_services();
    std::string font_pack;
    try {
        font_pack = packs.prepare_font_pack(dwg::profile::production_profile(), {}, packs.app_folder_path()).string();
    } catch (const std::exception& error) {
        font_pack = std::string("refused: ") + error.what();
    }
    line(std::string("texture packs: folder ") + yes(packs.app_folder_path() == app_folder) +
         ", the real game's font pack " + font_pack);

    line(std::string("ui hooks: input routing ") +
         yes(dynamic_cast<vorezadi::RoutingInputHooks*>(gameinput::get_ui_hooks().get()) != nullptr));
    std::string games;
    for (const recomp::GameEntry& game : vorezadi::get_supported_games()) {
        games += " " + std::string(game.game_id.begin(), game.game_id.end());
    }
    line("launcher games:" + games);

    line(std::string("handed over: capture request ") + yes(recording->capture_request == RE64_RequestDiagnosticCapture) +
         ", settings request " + yes(recording->settings_open_request == app::request_settings_open) +
         ", metadata reporter " + yes(recording->metadata_error_reporter == app::report_save_metadata_error));
    namespace config = vorezadi::programconfig;
    line(std::string("identity: ") + config::get_program_name() + ", " +
         std::string(config::get_program_id().begin(), config::get_program_id().end()) + ", " +
         config::get_build_label() + ", details " + yes(config::get_build_details() == app::settings_build_details()));
    std::string extra;
    for (const std::string& font : vorezadi::get_extra_fonts()) extra += " " + font;
    line("fonts: " + vorezadi::get_primary_font() + " as " + vorezadi::get_primary_font_family() + ", extra" + extra);
    line(std::string("single player ") + yes(gameinput::players::is_single_player_mode()));
}

struct ProgramRun {
    std::vector<std::string> arguments = {"program"};
    fs::path rom;
    bool production = false;
};

// The program's fill over the recording links, the hand-over recorded; stdout carries
// the recorded start, then the status, the remaining neighbour calls and `startup_game`.
dwg::test::ChildResult run(const ProgramRun& spec, const fs::path& folder) {
    return dwg::test::run_in_child([&] {
        app::diagnostics::reset();
        ::setenv("APP_FOLDER_PATH", folder.c_str(), 1);
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        dwg::test::RecordingLinks links;
        links.install();
        recording = &links;
        app_folder = folder;
        app::install_runtime_start(record_start);

        const app::GameSetup setup = spec.production ? app::production_setup() : test_game_setup();
        const app::StartupCalls calls = app::program_startup_calls(setup);
        std::vector<char*> argv;
        for (const std::string& argument : spec.arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        const int status = app::run_application(static_cast<int>(spec.arguments.size()), argv.data(), spec.rom,
                                                setup, calls);
        line("status " + std::to_string(status) + " startup_game '" +
             std::string(app::startup_game.begin(), app::startup_game.end()) + "'");
        const std::vector<std::string> all = startup_calls(links.log);
        line("after: " + (all.empty() ? std::string("nothing") : all.back()));
        try {
            calls.install_runtime_services(folder);
            line("second install accepted");
        } catch (const std::logic_error& error) {
            line(std::string("second install: ") + error.what());
        }
        std::fflush(stdout);
        std::fflush(stderr);
        std::_Exit(0);
    });
}

TEST(ProgramStartup, InstallsTheRuntimeServicesOnceBeforeTheHandOver) {
    dwg::test::TempFolder folder;
    const fs::path data = folder.path() / "data";
    const auto result = run({}, data);
    ASSERT_TRUE(result.exited) << result.err;
    const std::string path = data.string();
    EXPECT_EQ(result.out,
              "start 0.3.176\n"
              "  before: enhancements.set_diagnostic_capture_request\n"
              "  before: modernization.set_settings_open_request\n"
              "  before: modernization.set_save_metadata_error_reporter\n"
              "  before: modernization.initialize_save_metadata " + path + "\n"
              "  before: save_states.initialize " + path + "\n"
              "  before: textures.create_launcher " + path + " test\n"
              "  before: mods_ui.register_ui_exports\n"
              "  before: native_hud.install_framebuffer_effects\n"
              "  before: input_prompts.refresh_bindings 0\n"
              "mod system: A mod registry is already installed\n"
              "texture pack archives taken already yes\n"
              "start services: prompt yes, same object for the preparation yes, preparation profile test, "
              "preparation forwarders yes, preparation folder yes\n"
              "texture packs: folder yes, the real game's font pack refused: Game profile 'production' lacks "
              "font_pack, the size and XXH3-64 of the native font pack this build writes from the supported ROM\n"
              "ui hooks: input routing yes\n"
              "launcher games: test-game\n"
              "handed over: capture request yes, settings request yes, metadata reporter yes\n"
              "identity: Starmoor Recompiled 0.3.176, Duskwing, 0.3.176, details yes\n"
              "fonts: LatoLatin-Regular.ttf as LatoLatin, extra LatoLatin-Bold.ttf\n"
              "single player yes\n"
              "status 0 startup_game ''\n"
              "after: textures.launcher_destroyed\n"
              "second install: The runtime services are already installed\n");
    EXPECT_EQ(result.err.find("Audio disabled"), std::string::npos) << result.err;
}

TEST(ProgramStartup, UnopenedSaveMetadataStopsBeforeTheSaveStates) {
    dwg::test::TempFolder folder;
    const auto result = dwg::test::run_in_child([&] {
        app::diagnostics::reset();
        ::setenv("APP_FOLDER_PATH", folder.path().c_str(), 1);
        dwg::test::RecordingLinks links;
        links.metadata_opens = false;
        links.install();
        const app::GameSetup setup = test_game_setup();
        char program[] = "program";
        char* argv[] = {program, nullptr};
        const int status = app::run_application(1, argv, {}, setup, app::program_startup_calls(setup));
        line("status " + std::to_string(status));
        for (const std::string& call : startup_calls(links.log)) line(call);
        std::fflush(stdout);
        std::_Exit(0);
    });
    ASSERT_TRUE(result.exited) << result.err;
    EXPECT_EQ(result.out, "status 1\n"
                          "enhancements.set_diagnostic_capture_request\n"
                          "modernization.set_settings_open_request\n"
                          "modernization.set_save_metadata_error_reporter\n"
                          "modernization.initialize_save_metadata " + folder.path().string() + "\n");
}

TEST(ProgramStartup, TheProductionSetupRefusesACommandLineRomWithoutStoringIt) {
    dwg::test::TempFolder folder;
    const fs::path rom = folder.path() / "game.z64";
    std::ofstream(rom, std::ios::binary) << std::string(64, '\x80');
    const fs::path data = folder.path() / "data";
    const auto result = run({.arguments = {"program", rom.string()}, .rom = rom, .production = true}, data);
    ASSERT_TRUE(result.exited) << result.err;
    EXPECT_EQ(result.out, "status 1 startup_game ''\n"
                          "after: textures.launcher_destroyed\n"
                          "second install accepted\n")
        << "no hand-over, nothing installed";
    const std::string refusal = "ROM validation failed: game profile 'production' lacks the ROM digest\n";
    ASSERT_GE(result.err.size(), refusal.size()) << result.err;
    EXPECT_EQ(result.err.substr(result.err.size() - refusal.size()), refusal);
    for (const auto& entry : fs::recursive_directory_iterator(data)) {
        EXPECT_NE(entry.path().extension(), fs::path(".z64")) << entry.path() << " was stored";
    }
}

TEST(ProductionSetup, OffersTheRealGameWithTheProgramsHooks) {
    const app::GameSetup setup = app::production_setup();
    EXPECT_EQ(setup.profile_name, "production");
    EXPECT_EQ(setup.profile, &dwg::profile::production_profile());
    EXPECT_TRUE(setup.rom_game_id == u8"starmoor-us-rev0");
    ASSERT_EQ(setup.supported_games.size(), 1u);
    const recomp::GameEntry& entry = setup.supported_games[0];
    EXPECT_EQ(entry.rom_digest, 0u) << "the profile does not know the supported image";
    EXPECT_EQ(entry.internal_name, "STARMOOR");
    EXPECT_EQ(entry.display_name, "Starmoor");
    EXPECT_TRUE(entry.game_id == u8"starmoor-us-rev0");
    EXPECT_TRUE(entry.mod_game_id.empty());
    EXPECT_EQ(entry.save_type, recomp::SaveType::Flashram);
    EXPECT_TRUE(entry.thumbnail.empty());
    EXPECT_EQ(entry.rom_size, 33554432u);
    EXPECT_TRUE(entry.accept_other_byte_orders);
    EXPECT_EQ(entry.entrypoint_address, 0xFFFFFFFF80000400ull);
    EXPECT_EQ(entry.entrypoint, &dwg_fwd_production_recomp_entrypoint);
    // The test cartridge is the built-in second game, offered once its image checks out.
    ASSERT_TRUE(setup.built_in_game.has_value());
    EXPECT_TRUE(setup.built_in_game->entry.game_id == u8"dwg-test-cartridge");
    EXPECT_EQ(setup.built_in_game->entry.display_name, "Test cartridge");
    EXPECT_TRUE(static_cast<bool>(setup.built_in_game->find_image));
    EXPECT_EQ(setup.forwarders.data(), dwg::local_aot::forwarder_family::production::host_called().data());
    EXPECT_EQ(entry.thread_setup_hook, &app::initialize_game_thread);
    EXPECT_EQ(entry.on_init_hook, &dwg_load_bootstrap_overlay_data);
    EXPECT_EQ(entry.game_prepare_hook, static_cast<bool (*)()>(dwg::local_aot::prepare));
    EXPECT_FALSE(entry.has_compressed_code);
    EXPECT_EQ(entry.decompression_routine, nullptr);
}

TEST(ProgramSubsystemLinks, TheBuiltSubsystemsTakeTheirSlots) {
    const auto result = dwg::test::run_in_child([] {
        app::link_subsystems();
        line(std::string("save states ") +
             yes(typeid(app::linked<app::SaveStatesLink>()) == typeid(app::ProgramSaveStates)));
        line(std::string("metadata ") +
             yes(typeid(app::linked<app::ModernizationLink>()) == typeid(dwg::modernization::ShellServices)));
        line(std::string("capture request ") +
             yes(typeid(app::linked<app::EnhancedViewLink>()) == typeid(dwg::enhancements::ShellView)));
        line(std::string("sound tab ") + yes(typeid(app::linked<app::SoundTabLink>()) == typeid(app::AudioSoundTab)));
        line(std::string("prompts ") + yes(typeid(app::linked<app::InputPromptsLink>()) == typeid(app::GamePrompts)));
        // The save states' own requests, refused while no game runs (the save states' set-up has
        // not run either), and no notice for any of them.
        app::SaveStatesLink& save_states = app::linked<app::SaveStatesLink>();
        line(std::string("requests refused ") +
             yes(!save_states.save(0) && !save_states.restore(0) && !save_states.request(1)));
        std::string title, message;
        line(std::string("no notice ") + yes(!save_states.take_notification(title, message)));
        // The mods UI's registration binds the UI exports by name.
        vorezadi::ModsUiLink& mods_ui = vorezadi::linked<vorezadi::ModsUiLink>();
        mods_ui.register_ui_exports();
        line(std::string("ui exports ") +
             yes(recomp::overlays::get_base_export("vorezadi_create_label") == &vorezadi_create_label));
        // The program's mods UI, over the mod menu's stored mod game id.
        mods_ui.update_game_mod_id("stored-id");
        line(std::string("mod menu ") +
             yes(typeid(mods_ui) == typeid(app::ProgramModsUi) && vorezadi::get_game_mod_id() == "stored-id" &&
                 mods_ui.get_game_mod_id() == "stored-id"));
        std::fflush(stdout);
        std::_Exit(0);
    });
    ASSERT_TRUE(result.exited) << result.err;
    EXPECT_EQ(result.out,
              "save states yes\nmetadata yes\ncapture request yes\nsound tab yes\nprompts yes\nrequests refused yes\n"
              "no notice yes\nui exports yes\nmod menu yes\n");
}

// The mod installer's link, lent at start-up, plans and finishes a real package; the mod list's
// update rescans the folder, so the registry knows the installed mod.
TEST(ProgramSubsystemLinks, DroppedModsAreInstalledByTheRealInstaller) {
    dwg::test::TempFolder folder;
    const fs::path package = folder.path() / "package.zip";
    {
        zipwriter::ZipWriter inner(folder.path() / "inner.nrm");
        const std::string manifest = R"({"game_id": "g", "id": "dropped", "display_name": "Dropped",
            "version": "1.2.3", "authors": ["Tester"], "minimum_recomp_version": "0.1.0"})";
        inner.add_file("mod.json", std::span(reinterpret_cast<const uint8_t*>(manifest.data()), manifest.size()));
        inner.finish();
        zipwriter::ZipWriter outer(package);
        outer.add_file_from("dropped.nrm", folder.path() / "inner.nrm");
        outer.finish();
    }
    const auto result = dwg::test::run_in_child([&] {
        app::link_subsystems();
        recomp::register_config_path(folder.path() / "config");
        fs::create_directories(folder.path() / "config" / "mods");
        recomp::mods::ModSystem system = recomp::mods::make_mod_system();
        system.context->register_game("g");
        recomp::mods::install_mod_system(std::move(system));
        vorezadi::ModInstaller::Result plan;
        vorezadi::linked<vorezadi::ModInstallerLink>().start_mod_installation({package}, {}, plan);
        line("errors " + std::to_string(plan.error_messages.size()) + ", planned " +
             std::to_string(plan.pending_installations.size()));
        line(std::string("staged ") + yes(fs::exists(folder.path() / "config" / "mods" / "dropped.nrm.new")));
        line("finish errors " +
             std::to_string(vorezadi::linked<vorezadi::ModInstallerLink>().finish_mod_installation(plan).size()));
        std::fflush(stdout);
        vorezadi::linked<vorezadi::ModsUiLink>().update_mod_list(true);
        const auto details = recomp::mods::get_details_for_mod("dropped");
        line("installed " + (details ? details->display_name + " " + details->version.to_string() : "nothing"));
        std::fflush(stdout);
        std::_Exit(0);
    });
    ASSERT_TRUE(result.exited) << result.err;
    EXPECT_NE(result.out.find("errors 0, planned 1\nstaged yes\nfinish errors 0\n"), std::string::npos) << result.out;
    EXPECT_NE(result.out.find("installed Dropped 1.2.3\n"), std::string::npos) << result.out;
}

// Whether the program's bootstrap lent the link something other than its null.
template <typename Link>
bool lent_by_owner() {
    return dynamic_cast<const typename Link::Null*>(&app::linked<Link>()) == nullptr;
}

template <typename Link>
bool lent_to_the_ui() {
    return dynamic_cast<const typename Link::Null*>(&vorezadi::linked<Link>()) == nullptr;
}

template <typename Link>
bool lent_to_the_save_states() {
    return dynamic_cast<const typename Link::Null*>(&dwg::state::linked<Link>()) == nullptr;
}

// Every link the shell, the UI library and the save states declare is lent its subsystem's
// implementation, none left to its null.
TEST(ProgramSubsystemLinks, EveryLinkIsLent) {
    const auto result = dwg::test::run_in_child([] {
        app::link_subsystems();
        const std::vector<std::pair<std::string, bool>> links = {
            {"aim controls", lent_by_owner<app::AimControlsLink>()},
            {"enhanced view", lent_by_owner<app::EnhancedViewLink>()},
            {"modern actions", lent_by_owner<app::ModernActionsLink>()},
            {"modernization", lent_by_owner<app::ModernizationLink>()},
            {"camera settings", lent_by_owner<app::CameraSettingsLink>()},
            {"texture launcher", lent_by_owner<app::TextureLauncherLink>()},
            {"sound tab", lent_by_owner<app::SoundTabLink>()},
            {"input prompts", lent_by_owner<app::InputPromptsLink>()},
            {"save states", lent_by_owner<app::SaveStatesLink>()},
            {"native HUD", lent_by_owner<app::NativeHudLink>()},
            {"mods UI", lent_to_the_ui<vorezadi::ModsUiLink>()},
            {"settings modal", lent_to_the_ui<vorezadi::SettingsModalLink>()},
            {"general options", lent_to_the_ui<vorezadi::GeneralOptionsLink>()},
            {"sound options", lent_to_the_ui<vorezadi::SoundOptionsLink>()},
            {"graphics settings", lent_to_the_ui<vorezadi::GraphicsSettingsLink>()},
            {"settings tabs", lent_to_the_ui<vorezadi::SettingsTabsLink>()},
            {"mod installer", lent_to_the_ui<vorezadi::ModInstallerLink>()},
            {"enhancements sidecar", lent_to_the_save_states<dwg::state::EnhancementsSidecarLink>()},
            {"modernization sidecar", lent_to_the_save_states<dwg::state::ModernizationSidecarLink>()},
            {"audio activity", lent_to_the_save_states<dwg::state::AudioActivityLink>()},
        };
        for (const auto& [name, lent] : links) {
            if (!lent) line("null " + name);
        }
        std::fflush(stdout);
        std::_Exit(0);
    });
    ASSERT_TRUE(result.exited) << result.err;
    EXPECT_EQ(result.out, "");
}

} // namespace program_startup
