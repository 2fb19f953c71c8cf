// Prints the pack writer's entries per second over the synthetic many-tiles image with four tasks
// next to one task in the same run, their ratio, and the largest number of DDS buffers that waited
// to be written at once (at most four).

#include <cstdio>
#include <memory>
#include <vector>

#include "bench_support/median.hpp"
#include "pack_images.hpp"
#include "texture_packs/pack_writer.hpp"

int main() {
    const std::vector<uint8_t>& rom = texture_test::many_tiles_rom();
    const dwg::profile::GameProfile game = texture_test::profile_for(rom);
    struct Run {
        std::size_t tasks;
        double ms = 0;
        dwg::textures::PackWriterStats stats;
    } runs[] = {{4}, {1}};
    for (Run& run : runs) {
        dwg::textures::PackWriterOptions options;
        options.tasks = run.tasks;
        run.ms = dwg::bench::median_ms(3, [&] {
            std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::tmpfile(), std::fclose);
            if (!file) return false;
            run.stats = dwg::textures::write_pack(game, rom, file.get(), {}, {}, options);
            return run.stats.entries > 0;
        });
    }
    for (const Run& run : runs) {
        std::printf("%zu task(s): %llu entries in %.1f ms, %.0f entries/s, at most %zu pending\n", run.tasks,
                    static_cast<unsigned long long>(run.stats.entries), run.ms, run.stats.entries / run.ms * 1000.0,
                    run.stats.most_pending);
    }
    std::printf("four tasks / one task: %.2f times the entries per second\n", runs[1].ms / runs[0].ms);
    return 0;
}
