#include "app_shell/program_startup.hpp"

#include "app_shell/build_details.hpp"
#include "app_shell/callback_tables.hpp"
#include "app_shell/crash_reporter.hpp"
#include "app_shell/identity.hpp"
#include "app_shell/links/enhanced_view_link.hpp"
#include "app_shell/links/input_prompts_link.hpp"
#include "app_shell/links/modernization_link.hpp"
#include "app_shell/links/native_hud_link.hpp"
#include "app_shell/links/save_states_link.hpp"
#include "app_shell/links/texture_launcher_link.hpp"
#include "app_shell/option_migration.hpp"
#include "app_shell/runtime_handover.hpp"
#include "app_shell/runtime_services.hpp"
#include "audio/output.hpp"
#include "gameinput/players.hpp"
#include "re64/frame/present_diagnostics.hpp"
#include "recomp/mods/mod_system.hpp"
#include "recomp/overlays.hpp"
#include "vorezadi/fonts.hpp"
#include "vorezadi/links/mods_ui_link.hpp"
#include "vorezadi/programconfig.hpp"
#include "vorezadi/renderer/texture_packs.hpp"

#include <string>

namespace dwg::app {

StartupCalls program_startup_calls(const GameSetup& setup) {
    StartupCalls calls;
    calls.set_diagnostic_capture_request = [] {
        linked<EnhancedViewLink>().set_diagnostic_capture_request(RE64_RequestDiagnosticCapture);
    };
    calls.set_program_identity = [] {
        vorezadi::programconfig::set_program_name(std::string(program_name));
        vorezadi::programconfig::set_program_id(std::u8string(program_id.begin(), program_id.end()));
        linked<ModernizationLink>().set_settings_open_request(request_settings_open);
        vorezadi::programconfig::set_build_label(std::string(build_label));
        vorezadi::programconfig::set_build_details(settings_build_details);
    };
    calls.install_crash_reporter = [](const std::filesystem::path& app_folder) {
        crash_reporter::install(app_folder);
        recomp::overlays::register_function_lookup_failure_callback(crash_reporter::set_function_lookup_failure);
    };
    calls.initialize_save_metadata = [](const std::filesystem::path& app_folder) {
        ModernizationLink& modernization = linked<ModernizationLink>();
        modernization.set_save_metadata_error_reporter(report_save_metadata_error);
        return modernization.initialize_save_metadata(app_folder);
    };
    calls.initialize_save_states = [](const std::filesystem::path& app_folder) {
        linked<SaveStatesLink>().initialize(app_folder);
    };
    calls.load_fonts = [] {
        vorezadi::register_primary_font("LatoLatin-Regular.ttf", "LatoLatin");
        vorezadi::register_extra_font("LatoLatin-Bold.ttf");
    };
    calls.create_texture_launcher = [](const std::filesystem::path& app_folder, const profile::GameProfile& game) {
        return linked<TextureLauncherLink>().create_launcher(app_folder, game);
    };
    calls.register_and_apply_options = configure_options;
    calls.set_single_player_mode = [] { gameinput::players::set_single_player_mode(true); };
    calls.register_ui_exports = [] {
        // The mod registry comes first: the UI's exports and the games registered next (a game whose
        // mods load names its mod game id to the registry) need it.
        recomp::mods::install_mod_system(recomp::mods::make_mod_system());
        vorezadi::linked<vorezadi::ModsUiLink>().register_ui_exports();
        // Before the runtime's first scan of the mods folder: texture packs are mod content.
        vorezadi::renderer::register_texture_pack_mods();
    };
    calls.open_host_audio = audio::initialize_audio;
    calls.install_runtime_services = [setup](const std::filesystem::path& app_folder) {
        install_runtime_services(setup, app_folder);
        // Before the game's entry: the CPU framebuffer completion asks the capture for its frame.
        linked<NativeHudLink>().install_framebuffer_effects();
        // The prompts name the loaded bindings from the game's first frame on; every controller read
        // of player 0 refreshes them again (a binding changed, another device taken up).
        linked<InputPromptsLink>().refresh_bindings(false);
    };
    calls.start_runtime = start_runtime;
    return calls;
}

} // namespace dwg::app
