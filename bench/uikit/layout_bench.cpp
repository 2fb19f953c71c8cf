// Lays out a 500-element settings-like page (rows of a label, a row of options and a button) with
// Lato (fonts-lato) and prints, next to a full layout: bare shaping of the page's texts, the
// relayout after one label's text change, and an update with nothing dirty, each as a ratio to the
// full layout; then a 1,000-item wrapping flex page against the same elements laid out as blocks,
// and scroll steps through a 1,000-row list (boxes laid out, and the cost next to a full layout).
// Each measurement is the best of several repeats.

#include "bench_support.hpp"

#include "uikit/uikit.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

using uikit_bench::best_seconds;
using uikit_bench::font_path;

void collect_texts(uikit::Element& e, std::vector<uikit::Element*>& out) {
    if (e.is_text()) {
        out.push_back(&e);
    }
    for (int i = 0; i < e.child_count(true); ++i) {
        collect_texts(*e.child(i), out);
    }
}

} // namespace

int main() {
    uikit::Engine engine;
    engine.initialise();
    if (!uikit::load_font_face(engine, font_path, false)) {
        std::fprintf(stderr, "%s is missing (fonts-lato)\n", font_path);
        return 1;
    }
    uikit::Context* context = engine.create_context("bench", {1280, 720});
    const std::string body = uikit_bench::settings_rows();
    const char* sheet = "body { font-family: Lato; font-size: 18px; } div { display: block; }"
                        ".row { padding: 6px 12px; margin-bottom: 4px; border-width: 1px; }"
                        ".label { width: 40%; line-height: 28px; } .options { margin: 4px 0; }"
                        ".option { display: inline-block; padding: 4px 10px; margin-right: 6px; border-width: 1px; }"
                        ".button { display: inline-block; padding: 6px 16px; }";
    uikit::Document* document = context->load_document_from_memory(
        std::string("<rml><head><style>") + sheet + "</style></head><body>" + body + "</body></rml>", "bench.rml");
    document->show();
    context->update();
    const std::size_t boxes = uikit::laid_out_boxes(*document);

    std::vector<uikit::Element*> texts;
    collect_texts(*document, texts);
    uikit::FontEngine& fonts = uikit::font_engine(engine);
    const double full = best_seconds([&] { uikit::layout_document(*document, {1280, 720}); }, 20);
    const double shaping = best_seconds(
        [&] {
            for (uikit::Element* t : texts) {
                const uikit::ShapedText shaped = uikit::shape_text(
                    fonts, static_cast<uikit::TextElement*>(t)->text(), uikit::text_style_of(*t));
                if (shaped.clusters.empty()) {
                    std::abort();
                }
            }
        },
        20);
    auto* label = static_cast<uikit::TextElement*>(document->element_by_id("label25")->child(0));
    bool flip = false;
    std::size_t relaid = 0;
    const double one_text = best_seconds(
        [&] {
            flip = !flip;
            label->set_text(flip ? "Setting number X" : "Setting number Y");
            context->update();
            relaid = uikit::laid_out_boxes(*document);
        },
        200);
    const double idle = best_seconds([&] { context->update(); }, 200);
    std::printf("full layout of %zu boxes (%zu texts): %.1f us\n", boxes, texts.size(), full * 1e6);
    std::printf("bare shaping of the texts: %.1f us, %.3f of the full layout\n", shaping * 1e6, shaping / full);
    std::printf("one text change (%zu boxes laid out): %.2f us, %.4f of the full layout\n", relaid, one_text * 1e6,
                one_text / full);
    std::printf("update with nothing dirty: %.2f us, %.4f of the full layout\n", idle * 1e6, idle / full);

    // 1,000 items in a wrapping flex container against the same elements as blocks.
    std::string items;
    for (int i = 0; i < 1000; ++i) {
        items += "<div class=\"tile\"></div>";
    }
    const char* grid_sheet = "div { display: block; } .tile { width: 90px; height: 40px; margin: 2px; }"
                             "#grid { display: flex; flex-wrap: wrap; column-gap: 4px; row-gap: 4px; }"
                             "#grid .tile { flex: 1 1 90px; max-width: 120px; }";
    auto page = [&](const char* id) {
        return context->load_document_from_memory(std::string("<rml><head><style>") + grid_sheet +
                                                      "</style></head><body><div id=\"" + id + "\">" + items +
                                                      "</div></body></rml>",
                                                  "grid.rml");
    };
    uikit::Document* flex_page = page("grid");
    uikit::Document* block_page = page("list");
    uikit::update_style(*flex_page);
    uikit::update_style(*block_page);
    const double flex = best_seconds([&] { uikit::layout_document(*flex_page, {1280, 720}); }, 20);
    const double block = best_seconds([&] { uikit::layout_document(*block_page, {1280, 720}); }, 20);
    std::printf("1,000-item wrapping flex page: %.1f us; block page of the same elements: %.1f us; ratio %.2f\n",
                flex * 1e6, block * 1e6, flex / block);

    // Scrolling a 1,000-row list: offsets only, no layout.
    context->unload_document(flex_page);
    context->unload_document(block_page);
    context->unload_document(document);
    std::string list = "<div id=\"list\">";
    for (int i = 0; i < 1000; ++i) {
        list += "<div class=\"row\">Row " + std::to_string(i) + "</div>";
    }
    list += "</div>";
    uikit::Document* scrolling = context->load_document_from_memory(
        std::string("<rml><head><style>body { font-family: Lato; } div { display: block; }"
                    "#list { overflow-y: auto; height: 600px; } .row { height: 32px; }"
                    "scrollbarvertical { width: 12px; }</style></head><body>") +
            list + "</body></rml>",
        "list.rml");
    scrolling->show();
    context->update();
    uikit::Element* scroller = scrolling->element_by_id("list");
    const double list_full = best_seconds([&] { uikit::layout_document(*scrolling, {1280, 720}); }, 10);
    float offset = 0.0f;
    std::size_t scrolled_boxes = 0;
    const double scroll_step = best_seconds(
        [&] {
            offset = offset > 30000.0f ? 0.0f : offset + 97.0f;
            uikit::set_scroll_top(*scroller, offset);
            context->update();
            scrolled_boxes += uikit::laid_out_boxes(*scrolling);
        },
        1000);
    std::printf("scrolling a 1,000-row list: %.2f us per step (%zu boxes laid out), %.5f of one full layout (%.1f us)\n",
                scroll_step * 1e6, scrolled_boxes, scroll_step / list_full, list_full * 1e6);
    return 0;
}
