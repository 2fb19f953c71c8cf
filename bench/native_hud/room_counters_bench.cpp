// Prints the median time of rebuilding both room-counter caches (the Tribal scan over 1,000 objects
// and the area scan over two placement lists of 500 records, definitions from the synthetic game
// image), next to the median time of one plain pass over the same guest bytes, and their ratio.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_support/guest_words.hpp"
#include "bench_support/median.hpp"
#include "modernization/tribal_classifier.hpp"
#include "native_hud/hud_resources.hpp"
#include "native_hud/native_data.hpp"
#include "native_hud/room_counters.hpp"
#include "test_support/files.hpp"

namespace {

using namespace bench_guest;

constexpr uint32_t game = 0x80400000u;
constexpr uint32_t level = 0x80410000u;
constexpr uint32_t character = 0x80420000u;
constexpr uint32_t objects = 0x80430000u;
constexpr uint32_t object_base = 0x80440000u;
constexpr uint32_t definition_base = 0x80500000u;
constexpr uint32_t placements[2] = {0x80600000u, 0x80610000u};
constexpr uint32_t object_count = 1000;
constexpr uint32_t records_per_list = 500;
constexpr uint32_t record_size = 10;
constexpr uint16_t tribal_type = 7;



void classify(uint8_t*, recomp_context* ctx) { ctx->r2 = ctx->r4 == tribal_type; }

} // namespace

int main() {
    const std::filesystem::path folder = DWG_NATIVE_ROM_DIR;
    std::string digest = dwg::test::read_file_text(folder / "native_rom.digest");
    digest.resize(digest.find('\n'));
    dwg::native_data::initialize(dwg::test::read_file_bytes(folder / "native_rom.bin"), digest);
    dwg::modernization::initialize_tribal_classifier(&classify);

    word(0x800FD7D4u, game);
    word(0x800FB118u, level);
    byte(level + 0x103, 5);
    half(character + 0x12, 3);
    word(0x800A38E4u, objects);
    word(0x800FE9F0u, object_count);
    for (uint32_t i = 0; i < object_count; ++i) {
        word(objects + 4 * i, object_base + 0x80 * i);
        word(object_base + 0x80 * i + 0x68, definition_base + 0x80 * i);
        half(definition_base + 0x80 * i + 0x2C, i % 3 == 0 ? tribal_type : 8);
        byte(definition_base + 0x80 * i + 0x64, static_cast<uint8_t>(i % 16));
    }
    for (int list = 0; list < 2; ++list) {
        word(0x800F2CD8u + 4 * list, placements[list]);
        word(0x800F2CE0u + 4 * list, records_per_list * record_size);
        for (uint32_t r = 0; r < records_per_list; ++r) {
            half(placements[list] + record_size * r, static_cast<uint16_t>(50 + (r % 60)));
            byte(placements[list] + record_size * r + 2, record_size);
        }
    }

    const double rebuild_ns = dwg::bench::median_ns_per_call(2'000, [] {
        dwg::hud::invalidate_metadata();
        const auto rc = dwg::hud::read_counters(memory.data(), character);
        const auto ap = dwg::hud::read_area_pickups(memory.data(), character);
        if (!rc.tribals_valid || !ap.valid) std::abort();
    });
    volatile uint32_t sink = 0;
    const double pass_ns = dwg::bench::median_ns_per_call(2'000, [&] {
        uint32_t sum = 0;
        for (uint32_t i = 0; i < object_count; ++i) {
            sum += byte(definition_base + 0x80 * i + 0x2C) + byte(definition_base + 0x80 * i + 0x64);
        }
        for (uint32_t list : placements) {
            for (uint32_t r = 0; r < records_per_list; ++r) sum += byte(list + record_size * r + 2);
        }
        sink = sink + sum;
    });
    std::printf("room counter caches rebuilt (1000 objects, 2 x 500 records): %.0f ns; one pass over the bytes: "
                "%.0f ns (rebuild / pass = %.2f)\n",
                rebuild_ns, pass_ns, rebuild_ns / pass_ns);
    return 0;
}
