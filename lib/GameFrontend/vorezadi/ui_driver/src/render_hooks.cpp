#include "vorezadi/render_hooks.hpp"

#include "ui_frame.hpp"
#include "vorezadi/assign_players_modal.hpp"
#include "vorezadi/launcher_menu.hpp"
#include "vorezadi/paths.hpp"
#include "vorezadi/links/settings_modal_link.hpp"
#include "vorezadi/prompt.hpp"
#include "vorezadi/styling.hpp"
#include "vorezadi/ui_context.hpp"
#include "vorezadi/ui_input.hpp"
#include "vorezadi/ui_state.hpp"

#include "re64/common/render_hooks.hpp"

#include <locale>
#include <memory>

namespace vorezadi {

SDL_Window* window = nullptr;

void set_render_hooks() { RE64::SetRenderHooks(&init_hook, &draw_hook, &deinit_hook, &prepare_hook); }

void init_hook(rhi::RenderInterface* render_interface, rhi::RenderDevice* device) {
    std::locale::global(std::locale::classic());
    // A failure here leaves whatever was installed before.
    install_ui_state(std::make_unique<UIState>(window, render_interface, device));
    detail::forget_frame_size();
    try {
        // Held while the UI is built, so no frame renders a half-built UI.
        UiStateLock lock;
        init_styling(get_ui_state()->engine(), file::get_asset_path("recomp.rcss"));
        init_launcher_menu();
        init_prompt_context();
        AssignPlayersModal::init();
        linked<SettingsModalLink>().init_modal();
    } catch (...) {
        // A builder that failed with its context open would make the teardown below fatal.
        try_close_current_context();
        deinit_hook();
        throw;
    }
}

void deinit_hook() {
    // The contexts' elements belong to the state's engine: they go first, the prompt's and the
    // settings modal's pointers into their contexts before them.
    forget_prompt_context();
    linked<SettingsModalLink>().deinit_modal();
    destroy_all_contexts();
    forget_launcher_menu();
    reset_ui_state();
    detail::forget_frame_size();
    forget_input_routing();
}

} // namespace vorezadi
