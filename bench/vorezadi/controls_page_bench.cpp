// Prints, for the controls page of the single-player controller profile (every game input a row):
// the median time of relabelling the rows after one binding changed (update_control_mappings)
// next to rebuilding the whole page (render_all), with their ratio.

#include "bench_support/median.hpp"
#include "prompt_font_context.hpp"

#include <vorezadi/config_page_controls.hpp>
#include <vorezadi/create_element.hpp>
#include <vorezadi/document.hpp>
#include <vorezadi/ui_context.hpp>

#include <gameinput/players.hpp>
#include <gameinput/profiles.hpp>

#include <uikit/font.hpp>
#include <uikit/uikit.hpp>

#include <cstdio>
#include <string>

int main() {
    constexpr int rounds = 20;
    gameinput::players::set_single_player_mode(true);
    gameinput::profiles::initialize_input_bindings();
    PromptFontContext ui;
    auto* page = vorezadi::create_element<vorezadi::ConfigPageControls>(ui.context.get_root_element());
    ui.settle();

    const int profile = page->get_profile_index();
    const auto input = page->get_rows().front()->get_input();
    int flip = 0;
    const double relabel_ms = dwg::bench::median_ms(9, [&] {
        for (int i = 0; i < rounds; ++i) {
            flip ^= 1;
            gameinput::profiles::set_input_binding(profile, input, 3,
                                                   {gameinput::InputType::ControllerButton, 4 + flip, {}});
            page->update_control_mappings();
        }
        return true;
    });
    const double render_ms = dwg::bench::median_ms(9, [&] {
        for (int i = 0; i < rounds; ++i) {
            page->render_all();
        }
        return true;
    });
    const std::size_t rows = page->get_rows().size();
    const double per_relabel = relabel_ms / rounds;
    const double per_render = render_ms / rounds;
    std::printf("controls page of %zu rows: one binding relabelled %.4f ms, whole page rendered %.4f ms, ratio %.3f\n",
                rows, per_relabel, per_render,
                per_relabel / per_render);
    return rows > 0 ? 0 : 1;
}
