// Prints the median time of an arrow key on a 500-element settings-like page (the Document rebuilds
// the navigation tree, unwinds and dives, then moves focus) next to one engine context update of the
// same page after a change of the page's width, with their ratio.

#include "bench_support/median.hpp"

#include <vorezadi/document.hpp>
#include <vorezadi/element.hpp>
#include <vorezadi/ui_context.hpp>

#include <uikit/uikit.hpp>

#include <cstdio>
#include <memory>
#include <string>

namespace {

vorezadi::Element* add(vorezadi::ContextId context, vorezadi::Element* parent, const char* tag) {
    const vorezadi::ResourceId id = context.create_resource_impl(true);
    return static_cast<vorezadi::Element*>(context.add_resource_impl(
        id, std::make_unique<vorezadi::Element>(id, parent, 0u, tag, false)));
}

} // namespace

int main() {
    constexpr int rounds = 200;
    constexpr int sections = 10;
    constexpr int rows_per_section = 10;
    uikit::Engine engine;
    engine.initialise();
    uikit::Context* engine_context = engine.create_context("bench", {1280, 720});
    uikit::Document* document = engine_context->create_document();
    document->show();
    const vorezadi::ContextId context = vorezadi::create_context(document);
    context.open();
    // Ten sections of a title and ten rows; each row a horizontal list of a label and three buttons:
    // 1 + 10 * (2 + 10 * 5) = 521 elements.
    int elements = 1;
    int next_id = 0;
    vorezadi::Element* middle = nullptr;
    vorezadi::Element* page = add(context, context.get_root_element(), "div");
    page->set_as_navigation_container(vorezadi::NavigationType::VerticalList);
    for (int s = 0; s < sections; ++s) {
        vorezadi::Element* section = add(context, page, "div");
        vorezadi::Element* title = add(context, section, "div");
        title->set_height(30, vorezadi::Unit::Px);
        elements += 2;
        for (int r = 0; r < rows_per_section; ++r) {
            vorezadi::Element* row = add(context, section, "div");
            row->set_display(vorezadi::Display::Flex);
            row->set_as_navigation_container(vorezadi::NavigationType::HorizontalList);
            add(context, row, "div")->set_width(200, vorezadi::Unit::Px);
            for (int b = 0; b < 3; ++b) {
                vorezadi::Element* button = add(context, row, "button");
                button->set_width(80, vorezadi::Unit::Px);
                button->set_height(24, vorezadi::Unit::Px);
                button->set_id("button" + std::to_string(next_id++));
                button->enable_focus();
                if (s == sections / 2 && r == rows_per_section / 2 && b == 0) {
                    middle = button;
                }
            }
            elements += 5;
        }
    }
    context.process_updates();
    engine_context->update();
    if (middle == nullptr || !middle->focus()) {
        std::printf("the page's middle button takes no focus\n");
        return 1;
    }

    // Down then Up: focus returns to the middle row's first button after every pair (rows touch, so
    // every entry of the next row is equally near and the first one wins).
    bool moved = true;
    const double key_ms = dwg::bench::median_ms(9, [&] {
        for (int i = 0; i < rounds; ++i) {
            moved &= !engine_context->process_key_down(uikit::key_down, 0);
            moved &= !engine_context->process_key_down(uikit::key_up, 0);
        }
        return true;
    });
    moved &= context.get_focused_element() == middle;
    // A width that changes every round, so each update lays the whole page out again rather than
    // finding nothing to do.
    const double update_ms = dwg::bench::median_ms(9, [&] {
        for (int i = 0; i < rounds; ++i) {
            page->set_width(1000.0f + static_cast<float>(i % 2), vorezadi::Unit::Px);
            engine_context->update();
        }
        return true;
    });
    context.close();
    vorezadi::destroy_all_contexts();
    const double per_key = key_ms / (2 * rounds);
    const double per_update = update_ms / rounds;
    std::printf("%d-element page: arrow key %.4f ms, context update %.4f ms, ratio %.2f%s\n", elements, per_key,
                per_update, per_key / per_update, moved ? "" : " (a key did not move focus)");
    return moved ? 0 : 1;
}
