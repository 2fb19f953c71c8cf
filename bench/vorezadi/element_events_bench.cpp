// Prints the median time of a click dispatched to a UI button nested ten deep (the button's
// listener turns it into the UI's Click and runs its handler with the button's context open) next
// to the engine's own dispatch of the same click in a tree of the same depth without listeners,
// with their ratio.

#include "bench_support/median.hpp"

#include <vorezadi/document.hpp>
#include <vorezadi/element.hpp>
#include <vorezadi/ui_context.hpp>

#include <uikit/uikit.hpp>

#include <cstdio>
#include <memory>

namespace {

class CountingButton : public vorezadi::Element {
public:
    CountingButton(vorezadi::ResourceId id, vorezadi::Element* parent)
        : Element(id, parent, vorezadi::event_mask(vorezadi::EventType::Click), "button", false) {}
    void process_event(const vorezadi::Event& event) override { clicks += event.type == vorezadi::EventType::Click; }
    long clicks = 0;
};

template <class T>
T* add(vorezadi::ContextId context, vorezadi::Element* parent, auto&&... args) {
    const vorezadi::ResourceId id = context.create_resource_impl(true);
    return static_cast<T*>(context.add_resource_impl(id, std::make_unique<T>(id, parent, args...)));
}

} // namespace

int main() {
    constexpr int rounds = 100'000;
    constexpr int depth = 10;
    uikit::Engine engine;
    engine.initialise();
    uikit::Context* engine_context = engine.create_context("bench", {640, 480});
    const vorezadi::ContextId context = vorezadi::create_context(engine_context->create_document());
    context.open();
    vorezadi::Element* parent = context.get_root_element();
    for (int i = 1; i < depth; ++i) {
        parent = add<vorezadi::Element>(context, parent, 0u, "div", false);
    }
    CountingButton* button = add<CountingButton>(context, parent);
    context.close();

    uikit::Document* bare = engine_context->create_document();
    uikit::Element* bare_target = bare;
    for (int i = 1; i <= depth; ++i) {
        bare_target = bare_target->append_child(engine.instance_element(bare, i == depth ? "button" : "div"));
    }

    const uikit::EventParameters click{{"mouse_x", 5.0f}, {"mouse_y", 5.0f}, {"button", 0}};
    const double ui_ms = dwg::bench::median_ms(9, [&] {
        for (int i = 0; i < rounds; ++i) {
            uikit::dispatch_event(*button->get_base(), "click", click);
        }
        return true;
    });
    const double bare_ms = dwg::bench::median_ms(9, [&] {
        for (int i = 0; i < rounds; ++i) {
            uikit::dispatch_event(*bare_target, "click", click);
        }
        return true;
    });
    const bool heard = button->clicks > 0 && button->clicks % rounds == 0;
    vorezadi::destroy_all_contexts();
    std::printf("100,000 clicks ten deep: to a UI button %.2f ms, through a listener-less tree %.2f ms, ratio %.2f%s\n",
                ui_ms, bare_ms, ui_ms / bare_ms, heard ? "" : " (the button missed clicks)");
    return heard ? 0 : 1;
}
