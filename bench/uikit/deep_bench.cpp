// Restyle and layout of a 5,000-deep chain of elements next to a 500-deep one, per element: a deep
// tree built by code should cost what its elements cost, not more per level.

#include "bench_support.hpp"
#include "uikit/uikit.hpp"

#include <cstdio>

namespace {

// Seconds per element for one full restyle and layout of a chain `depth` elements deep.
double per_element(uikit::Engine& engine, uikit::Context& context, int depth) {
    uikit::Document* doc = context.load_document_from_memory(
        "<rml><head><style>body { font-family: Lato; font-size: 16px; } div { display: block; padding-left: 1px; }"
        ".lit { color: red; }</style></head><body></body></rml>",
        "deep.rml");
    doc->show();
    uikit::Element* at = doc;
    for (int i = 1; i < depth; ++i) {
        at = at->append_child(engine.instance_element(at, i % 2 == 0 ? "div" : "span"));
    }
    at->append_child(engine.instance_text("leaf"));
    context.update();
    bool lit = false;
    // A class on the root restyles every element and lays the document out again.
    const double seconds = uikit_bench::best_seconds([&] {
        lit = !lit;
        uikit::set_class(*doc, "lit", lit);
        context.update();
    }, 5);
    doc->close();
    context.update();
    return seconds / depth;
}

} // namespace

int main() {
    uikit::Engine engine;
    engine.initialise();
    if (!uikit::load_font_face(engine, uikit_bench::font_path, false)) {
        std::fprintf(stderr, "%s is missing (fonts-lato)\n", uikit_bench::font_path);
        return 1;
    }
    uikit::Context* context = engine.create_context("bench", {1280, 720});
    const double shallow = per_element(engine, *context, 500);
    const double deep = per_element(engine, *context, 5000);
    std::printf("restyle and layout, 500 deep: %.2f us per element\n", shallow * 1e6);
    std::printf("restyle and layout, 5,000 deep: %.2f us per element, %.2f times the 500-deep cost\n", deep * 1e6,
                deep / shallow);
    return 0;
}
