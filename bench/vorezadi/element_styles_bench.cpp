// Prints the median time of re-applying an element's state styles after one state change (eight
// added styles under one state, three properties each) next to setting the same properties on the
// engine element directly, with their ratio. Both alternate between two values per round, so each
// round writes every property once.

#include "bench_support/median.hpp"

#include <vorezadi/document.hpp>
#include <vorezadi/element.hpp>
#include <vorezadi/style.hpp>
#include <vorezadi/ui_context.hpp>

#include <uikit/uikit.hpp>

#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

int main() {
    constexpr int rounds = 100'000;
    constexpr int style_count = 8;
    uikit::Engine engine;
    engine.initialise();
    uikit::Context* engine_context = engine.create_context("bench", {640, 480});
    const vorezadi::ContextId context = vorezadi::create_context(engine_context->create_document());
    context.open();
    const vorezadi::ResourceId id = context.create_resource_impl(true);
    auto* element = static_cast<vorezadi::Element*>(context.add_resource_impl(
        id, std::make_unique<vorezadi::Element>(id, context.get_root_element(), 0u, "div", false)));
    // The element's own map sets what the styles set, so ending the state writes them back.
    std::vector<std::pair<uikit::PropertyId, uikit::Property>> on;
    std::vector<std::pair<uikit::PropertyId, uikit::Property>> off;
    for (int i = 0; i < style_count; ++i) {
        vorezadi::Style* style = context.create_style();
        const auto n = static_cast<float>(i + 1);
        const uint8_t shade = static_cast<uint8_t>(20 * i);
        style->set_width(n, vorezadi::Unit::Px);
        style->set_margin_top(n, vorezadi::Unit::Dp);
        style->set_background_color(vorezadi::Color{shade, 0, 0, 255});
        element->add_style(style, vorezadi::hover_state);
    }
    element->set_width(0, vorezadi::Unit::Px);
    element->set_margin_top(0, vorezadi::Unit::Dp);
    element->set_background_color(vorezadi::Color{0, 0, 0, 0});
    for (int i = 0; i < style_count; ++i) {
        const auto n = static_cast<float>(i + 1);
        const uint8_t shade = static_cast<uint8_t>(20 * i);
        on.push_back({uikit::PropertyId::width, uikit::Property::px(n)});
        on.push_back({uikit::PropertyId::margin_top, uikit::Property::dp(n)});
        on.push_back({uikit::PropertyId::background_color, uikit::Property::make_colour({shade, 0, 0, 255})});
    }
    off.push_back({uikit::PropertyId::width, uikit::Property::px(0)});
    off.push_back({uikit::PropertyId::margin_top, uikit::Property::dp(0)});
    off.push_back({uikit::PropertyId::background_color, uikit::Property::make_colour({0, 0, 0, 0})});

    bool hovered = false;
    const double styles_ms = dwg::bench::median_ms(9, [&] {
        for (int i = 0; i < rounds; ++i) {
            hovered = !hovered;
            element->set_style_enabled(vorezadi::hover_state, hovered);
        }
        return true;
    });
    uikit::Element& base = *element->get_base();
    bool direct_on = false;
    const double direct_ms = dwg::bench::median_ms(9, [&] {
        for (int i = 0; i < rounds; ++i) {
            direct_on = !direct_on;
            for (const auto& [property, value] : direct_on ? on : off) {
                uikit::set_property(base, property, value);
            }
        }
        return true;
    });
    context.close();
    vorezadi::destroy_all_contexts();
    std::printf("100,000 state changes over 8 styles: apply_styles %.2f ms, the same uikit::set_property calls "
                "%.2f ms, ratio %.2f\n",
                styles_ms, direct_ms, styles_ms / direct_ms);
    return 0;
}
