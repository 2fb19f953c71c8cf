// Prints an idle frame (update with nothing changed, which still hit tests the still pointer) of a
// 500-element page next to a frame after a full restyle, and a pointer sweep over 100 rows per move.

#include "bench_support/median.hpp"
#include "uikit/uikit.hpp"

#include <cstdio>
#include <functional>
#include <string>

namespace {

// Median seconds of one run, over rounds of `per_round` runs.
double seconds_per_run(const std::function<void()>& run, int per_round) {
    return dwg::bench::median_ms(21, [&] {
               for (int i = 0; i < per_round; ++i) {
                   run();
               }
               return true;
           }) / 1e3 / per_round;
}

} // namespace

int main() {
    uikit::Engine engine;
    engine.initialise();
    uikit::Context* context = engine.create_context("bench", {1280, 720});
    std::string body;
    for (int r = 0; r < 100; ++r) {
        body += "<div class=\"row\">";
        for (int c = 0; c < 4; ++c) {
            body += "<div class=\"cell\"/>";
        }
        body += "</div>";
    }
    const char* sheet = "body { width: 1280px; height: 720px; } div { display: block; }"
                        ".row { height: 7px; display: flex; } .row:hover { background-color: #223344; }"
                        ".cell { width: 25%; height: 7px; } .cell:hover { background-color: red; }";
    uikit::Document* document = context->load_document_from_memory(
        std::string("<rml><head><style>") + sheet + "</style></head><body>" + body + "</body></rml>", "bench.rml");
    document->show();
    context->update();
    context->process_mouse_move(640, 360, 0);

    const double idle = seconds_per_run([&] { context->update(); }, 100);
    const double full = seconds_per_run([&] {
        uikit::restyle(*document);
        context->update();
    }, 10);
    int y = 0;
    const double move = seconds_per_run([&] {
        y = (y + 7) % 700;
        context->process_mouse_move(100 + y, y, 0);
    }, 1000);
    std::printf("idle frame of %d elements: %.2f us\n", 501, idle * 1e6);
    std::printf("frame after a full restyle: %.1f us (idle is %.4f of it)\n", full * 1e6, idle / full);
    std::printf("pointer move over 100 rows: %.2f us per move, %.4f of a full-restyle frame\n", move * 1e6, move / full);
    return 0;
}
