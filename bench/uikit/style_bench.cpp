// Prints the cost of an incremental style update after one class toggle and after one hover
// change, each as a ratio to a full restyle of the same 1,000-element page.

#include "uikit/uikit.hpp"

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

namespace {

double seconds_per_run(const std::function<void()>& run, int runs) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < runs; ++i) {
        run();
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / runs;
}

} // namespace

int main() {
    uikit::Engine engine;
    engine.initialise();
    uikit::Context* context = engine.create_context("bench", {1280, 720});
    std::string body;
    for (int r = 0; r < 100; ++r) {
        body += "<div class=\"row\"><p class=\"label\">Label</p>";
        for (int c = 0; c < 8; ++c) {
            body += "<span class=\"cell\"/>";
        }
        body += "</div>";
    }
    const char* sheet = ".row { padding: 4dp } .row:hover { background: #223344 } .row:hover .label { color: red }"
                        ".label { font-size: 20dp; margin-left: 8dp } .label.on { color: lime } .cell { width: 10% }"
                        "div > p { line-height: 28dp } span:not(.off) { opacity: 0.9 }";
    uikit::Document* document = context->load_document_from_memory(
        std::string("<rml><head><style>") + sheet + "</style></head><body>" + body + "</body></rml>", "bench.rml");
    uikit::update_style(*document);

    uikit::Element* label = document->child(50)->child(0);
    uikit::Element* row = document->child(60);
    bool on = false;
    const double full = seconds_per_run([&] { uikit::restyle(*document); }, 200);
    const double toggle = seconds_per_run([&] {
        on = !on;
        uikit::set_class(*label, "on", on);
        uikit::update_style(*document);
    }, 2000);
    const double hover = seconds_per_run([&] {
        on = !on;
        uikit::set_pseudo_class(*row, uikit::PseudoClass::hover, on);
        uikit::update_style(*document);
    }, 2000);
    std::printf("full restyle of 1001 elements: %.1f us\n", full * 1e6);
    std::printf("one class toggle: %.2f us, %.4f of a full restyle\n", toggle * 1e6, toggle / full);
    std::printf("one hover change: %.2f us, %.4f of a full restyle\n", hover * 1e6, hover / full);
    return 0;
}
