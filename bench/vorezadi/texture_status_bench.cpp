// Prints the median time of one enhanced-texture status refresh with nothing changed next to the
// two graphics-record copies it has to make (the requested and the applied record), and the
// allocations one refresh makes (0 expected).

#include "bench_support/median.hpp"
#include "new_counter.hpp"

#include <vorezadi/config_registry.hpp>
#include <vorezadi/graphics_tab.hpp>

#include "dazaredovir/renderer.hpp"
#include "recomp/config_path.hpp"

#include <cstdio>
#include <filesystem>
#include <unistd.h>

int main() {
    constexpr int rounds = 100000;
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("dwg-texture-status-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    recomp::register_config_path(folder);

    vorezadi::config::ConfigRegistry registry;
    vorezadi::config::GraphicsTab& tab = registry.graphics_tab();
    tab.set_enhanced_textures_available(true);
    tab.create("Graphics", {}, {}).load_config();
    dazaredovir::renderer::set_applied_graphics_config(dazaredovir::renderer::get_graphics_config());
    tab.refresh_visual_enhancement_status(); // the status lines are now current

    const double refresh_ms = dwg::bench::median_ms(9, [&] {
        for (int i = 0; i < rounds; ++i) {
            tab.refresh_visual_enhancement_status();
        }
        return true;
    });
    int32_t sink = 0;
    const double copies_ms = dwg::bench::median_ms(9, [&] {
        for (int i = 0; i < rounds; ++i) {
            sink += dazaredovir::renderer::get_applied_graphics_config().lighting_option;
            sink += dazaredovir::renderer::get_graphics_config().lighting_option;
        }
        return true;
    });
    const uint64_t before = dwg_bench::operatorNewCalls();
    for (int i = 0; i < rounds; ++i) {
        tab.refresh_visual_enhancement_status();
    }
    const uint64_t allocations = dwg_bench::operatorNewCalls() - before;

    std::printf("refresh with nothing changed: %.1f ns per call\n", refresh_ms * 1e6 / rounds);
    std::printf("two graphics-record copies (reference): %.1f ns per pair (checksum %d)\n", copies_ms * 1e6 / rounds,
                static_cast<int>(sink & 1));
    std::printf("ratio: %.2f\n", refresh_ms / copies_ms);
    std::printf("allocations per refresh: %.3f (0 expected)\n", static_cast<double>(allocations) / rounds);
    recomp::register_config_path({});
    std::filesystem::remove_all(folder);
    return allocations == 0 ? 0 : 1;
}
