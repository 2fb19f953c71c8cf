// Prints the median time of one scanner frame (1,000 collectables reporting themselves, 12 of them
// ship parts, then the per-frame update over the 12 rows with its guidance line), next to the median
// time of one plain pass over the same 1,000 objects (nearest squared distance to the player), and
// their ratio.

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bench_support/guest_words.hpp"
#include "bench_support/median.hpp"
#include "modernization/options.hpp"
#include "modernization/ship_part_scanner.hpp"

namespace {

using namespace bench_guest;

constexpr int objects = 1'000;
constexpr uint32_t level_record = 0x80300000u;
constexpr uint32_t game_record = 0x80310000u;
constexpr uint32_t player_list = 0x80320000u;
constexpr uint32_t player_object = 0x80330000u;
constexpr uint32_t player_record = 0x80340000u;
constexpr uint32_t definitions = 0x80350000u;
constexpr uint32_t collectables = 0x80400000u;
constexpr uint32_t debug_cursor = 0x800A6384u;
constexpr uint32_t debug_text = 0x80100960u;



} // namespace

int main() {
    using namespace dwg::modernization;
    set_ship_part_scanner(ShipPartScanner::audio_visual);
    set_guidance_text(true);
    word(0x800FB118u, level_record);
    byte(level_record + 0x103, 3);
    word(0x800FD7D4u, game_record);
    byte(0x800A51B0u, 16);
    word(0x800F2D10u, 1);
    word(0x800F2D0Cu, player_list);
    word(player_list, player_object);
    word(player_object + 0x68, player_record);
    half(player_record + 0x104, 0x8000);

    // Every collectable has a definition; one in 83 is a ship part, the others other pickups.
    std::vector<uint32_t> definition_of(objects), object_of(objects);
    for (int i = 0; i < objects; ++i) {
        const uint32_t definition = definitions + 8 * i;
        const uint32_t object = collectables + 0x90 * i;
        const bool part = i % 83 == 0 && i / 83 < 12;
        byte(definition + 5, part ? 4 : 2);
        byte(definition + 6, static_cast<uint8_t>(part ? 32 + i / 83 : 0));
        word(object + 0x88, 1);
        real(object + 0x0C, static_cast<float>(i % 40) * 25.0f);
        real(object + 0x14, static_cast<float>(i / 40) * 25.0f + 100.0f);
        definition_of[i] = definition;
        object_of[i] = object;
    }
    byte(game_record + 0x30 + 95 / 8, 0xFF); // every unlock flag of byte +0x3B

    recomp_context ctx{};
    uint64_t sink = 0;
    const double frame_ns = dwg::bench::median_ns_per_call(2'000, [&] {
        for (int i = 0; i < objects; ++i) {
            ctx.r20 = static_cast<gpr>(static_cast<int32_t>(definition_of[i]));
            ctx.r9 = static_cast<gpr>(static_cast<int32_t>(object_of[i]));
            dwg_track_ship_part_collectable(memory.data(), &ctx);
        }
        word(debug_cursor, debug_text); // the game's printer empties the buffer every frame
        sink += static_cast<uint64_t>(dwg_update_ship_part_scanner(memory.data(), &ctx));
    });

    const double pass_ns = dwg::bench::median_ns_per_call(2'000, [&] {
        float nearest = 3.4e38f;
        for (int i = 0; i < objects; ++i) {
            const float x = real(object_of[i] + 0x0C), y = real(object_of[i] + 0x10), z = real(object_of[i] + 0x14);
            const float squared = x * x + y * y + z * z;
            if (squared < nearest) nearest = squared;
        }
        sink += static_cast<uint64_t>(nearest);
    });

    std::printf("ship-part scanner frame, 1,000 collectables and 12 rows: %.0f ns; one pass over the 1,000 objects: "
                "%.0f ns; ratio %.2f (checksum %llu)\n",
                frame_ns, pass_ns, frame_ns / pass_ns, static_cast<unsigned long long>(sink));
    return 0;
}
