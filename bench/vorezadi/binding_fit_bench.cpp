// Prints, for a page of 44 game input rows (176 binding buttons) in the prompt font: the median
// time of one label-fitting pass over every row next to one engine layout of the same page, with
// their ratio.

#include "bench_support/median.hpp"
#include "prompt_font_context.hpp"

#include <vorezadi/create_element.hpp>
#include <vorezadi/document.hpp>
#include <vorezadi/game_input_row.hpp>
#include <vorezadi/ui_context.hpp>

#include <gameinput/game_input.hpp>

#include <uikit/font.hpp>
#include <uikit/uikit.hpp>

#include <cstdio>
#include <string>
#include <vector>

int main() {
    constexpr int rows_count = 44;
    constexpr int rounds = 20;
    PromptFontContext ui;
    auto* page = vorezadi::create_div(ui.context.get_root_element());
    page->set_width(1200, vorezadi::Unit::Px);
    std::vector<vorezadi::GameInputRow*> rows;
    for (int i = 0; i < rows_count; ++i) {
        const auto input = static_cast<gameinput::GameInput>(i);
        const vorezadi::GameInputContext row_context{"Input " + std::to_string(i), "", input, true};
        auto* row = vorezadi::create_element<vorezadi::GameInputRow>(page, row_context, [] {},
                                                                     [](gameinput::GameInput, int) {},
                                                                     [](gameinput::GameInput, bool) {});
        // Chords of growing length, so the search runs to different sizes.
        std::vector<gameinput::InputField> fields(4);
        for (int slot = 0; slot < 4; ++slot) {
            fields[slot] = {gameinput::InputType::Key, 4 + (i + slot) % 26, {}};
            for (int m = 0; m < slot && m < 3; ++m) {
                fields[slot].modifiers[m] = {gameinput::InputType::Key, 224 + m};
            }
        }
        row->update_bindings(fields);
        rows.push_back(row);
    }
    ui.settle();

    bool fitted = true;
    const double fit_ms = dwg::bench::median_ms(9, [&] {
        for (int i = 0; i < rounds; ++i) {
            for (vorezadi::GameInputRow* row : rows) {
                fitted &= row->fit_binding_labels();
            }
        }
        return true;
    });
    // A width that changes every round, so each update lays the page out again.
    const double layout_ms = dwg::bench::median_ms(9, [&] {
        for (int i = 0; i < rounds; ++i) {
            page->set_width(1200.0f + static_cast<float>(i % 2), vorezadi::Unit::Px);
            ui.engine_context->update();
        }
        return true;
    });
    const double per_fit = fit_ms / rounds;
    const double per_layout = layout_ms / rounds;
    std::printf("%d rows (%d buttons): fitting pass %.4f ms, page layout %.4f ms, ratio %.3f%s\n", rows_count,
                rows_count * 4, per_fit, per_layout, per_fit / per_layout, fitted ? "" : " (a label did not fit)");
    return fitted ? 0 : 1;
}
