// Prints, for an options page of 100 number options: the median time of one update pass with
// nothing queued next to one engine context update of the same page, and of one pass applying 100
// value changes next to rebuilding the page's rows, with their ratios.

#include "bench_support/median.hpp"

#include <vorezadi/config_option_element.hpp>
#include <vorezadi/config_page_options_menu.hpp>
#include <vorezadi/create_element.hpp>
#include <vorezadi/document.hpp>
#include <vorezadi/ui_context.hpp>

#include "recomp/config.hpp"

#include <uikit/uikit.hpp>

#include <cstdio>
#include <string>

int main() {
    constexpr int options = 100;
    constexpr int rounds = 50;
    uikit::Engine engine;
    engine.initialise();
    uikit::Context* engine_context = engine.create_context("bench", {1920, 1080});
    uikit::Document* document = engine_context->create_document();
    document->show();
    const vorezadi::ContextId context = vorezadi::create_context(document);
    context.open();

    recomp::config::Config config("Bench", "bench", false);
    for (int i = 0; i < options; ++i) {
        config.add_number_option("option" + std::to_string(i), "Option " + std::to_string(i), "An option.", 0, 100, 1,
                                 0, true, 50);
    }
    auto* page = vorezadi::create_element<vorezadi::ConfigPageOptionsMenu>(context.get_root_element(), &config, true);
    context.process_updates();
    engine_context->update();

    const double idle_ms = dwg::bench::median_ms(9, [&] {
        for (int i = 0; i < rounds; ++i) {
            context.process_updates();
        }
        return true;
    });
    // A width that changes every round, so each update lays the page out again.
    const double layout_ms = dwg::bench::median_ms(9, [&] {
        for (int i = 0; i < rounds; ++i) {
            page->set_width(1000.0f + static_cast<float>(i % 2), vorezadi::Unit::Px);
            engine_context->update();
        }
        return true;
    });
    double value = 0;
    bool shown = true;
    const double changes_ms = dwg::bench::median_ms(9, [&] {
        for (int i = 0; i < rounds; ++i) {
            value = value == 10 ? 20 : 10;
            for (int o = 0; o < options; ++o) {
                config.update_option_value("option" + std::to_string(o), value);
            }
            context.process_updates();
        }
        const auto* last = static_cast<vorezadi::ConfigOptionNumber*>(page->get_rows().back());
        shown &= last->get_slider()->get_value() == value;
        return true;
    });
    const double rebuild_ms = dwg::bench::median_ms(9, [&] {
        for (int i = 0; i < rounds; ++i) {
            page->render_config_options();
        }
        return page->get_rows().size() == options;
    });
    context.close();
    vorezadi::destroy_all_contexts();
    const double per_idle = idle_ms / rounds;
    const double per_layout = layout_ms / rounds;
    const double per_changes = changes_ms / rounds;
    const double per_rebuild = rebuild_ms / rounds;
    std::printf("%d-option page: idle pass %.4f ms, context update %.4f ms, ratio %.3f\n", options, per_idle,
                per_layout, per_idle / per_layout);
    std::printf("%d value changes applied in one pass %.4f ms, rows rebuilt %.4f ms, ratio %.3f%s\n", options,
                per_changes, per_rebuild, per_changes / per_rebuild, shown ? "" : " (a change was not shown)");
    return shown ? 0 : 1;
}
