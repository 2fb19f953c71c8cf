#pragma once

// What the UI engine benchmarks share: the best-of-repeats timer and the settings-like page.

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>

namespace uikit_bench {

constexpr const char* font_path = "/usr/share/fonts/truetype/lato/Lato-Regular.ttf";
constexpr int rows = 50; // ten elements and texts per row
constexpr int repeats = 7;

// Seconds per run, the best of `repeats` batches of `runs`.
inline double best_seconds(const std::function<void()>& run, int runs) {
    double best = 1e9;
    for (int r = 0; r < repeats; ++r) {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < runs; ++i) {
            run();
        }
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / runs);
    }
    return best;
}

// `rows` rows of a label, a row of options and a button.
inline std::string settings_rows() {
    std::string body;
    for (int r = 0; r < rows; ++r) {
        const std::string n = std::to_string(r);
        body += "<div class=\"row\"><div class=\"label\" id=\"label" + n + "\">Setting number " + n +
                "</div><div class=\"options\"><span class=\"option\">Off</span><span class=\"option\">On</span>"
                "<span class=\"option\">Automatic</span></div><div class=\"button\">Reset to default</div></div>";
    }
    return body;
}

} // namespace uikit_bench
