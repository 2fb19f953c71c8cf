// Prints the median time of one weak-point draw of the final boss with 16 vulnerable parts in its 11
// ranges (11 boxes, the most a boss has: 5,296 bytes of block), next to the median time of copying
// the same number of bytes, and their ratio.

#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bench_support/guest_words.hpp"
#include "bench_support/median.hpp"
#include "enhancements/allocation_hooks.hpp"
#include "enhancements/boss_weak_point_hooks.hpp"
#include "modernization/boss_target.hpp"
#include "recomp/overlays.hpp"

namespace {

using namespace bench_guest;

constexpr uint32_t parts_count = 16;
constexpr uint32_t object = 0x80400000u;
constexpr uint32_t hit = 0x80400100u;
constexpr uint32_t parts = 0x80400200u;
constexpr uint32_t models = 0x80401000u;
constexpr uint32_t model = 0x80401100u;
constexpr uint32_t positions = 0x80401200u;
constexpr uint32_t tables = 0x80500000u;
constexpr uint32_t arena = 0x80600000u;



} // namespace

int main() {
    namespace words = dwg::modernization::boss::target_words;
    std::array<int32_t, 256> sections{};
    sections[112] = static_cast<int32_t>(tables);
    section_addresses = sections.data();

    half(object + 0x48, 0x6C);
    word(object + 0x4C, hit);
    half(hit + 0x32, parts_count);
    word(hit + 0x40, parts);
    word(object + 0x6C, models);
    word(models, model);
    word(model + 0x70, positions);
    for (uint32_t i = 0; i < parts_count; ++i) {
        byte(parts + 52 * i + 0x2F, 1);
        real(parts + 52 * i + 0x24, 1.0f + static_cast<float>(i % 3));
        real(parts + 52 * i + 0x28, 2.0f);
        real(positions + 12 * i, 3.0f * static_cast<float>(i));
        real(positions + 12 * i + 8, -50.0f);
    }
    // Ranges 0..4 hold two parts each (0..9), ranges 5..10 one each (10..15).
    for (uint32_t r = 0; r < 11; ++r) {
        half(tables + 0x12550 + 12 * r, static_cast<uint16_t>(r < 5 ? 2 * r : r + 5));
        half(tables + 0x12550 + 12 * r + 2, static_cast<uint16_t>(r < 5 ? 2 * r + 1 : r + 5));
        half(tables + 0x12550 + 12 * r + 4, 100);
        half(tables + 0x12F88 + 32 * r + 0x10, 80);
        byte(tables + 0x12F88 + 32 * r + 0x13, 1);
    }
    for (uint32_t i = 0; i < 3; ++i) real(words::camera_matrix + 20 * i, 1.0f);
    word(words::buffer_starts, arena);
    word(words::buffer_length, 0x10000);
    dwg_record_effect_birth(object, 0x100);

    const uint32_t boxes = dwg::modernization::boss::weak_points(memory.data(), object).count;
    const uint32_t bytes = dwg::modernization::boss::weak_point_block_bytes(boxes);
    uint64_t sink = 0;
    const double draw_ns = dwg::bench::median_ns_per_call(20'000, [&] {
        word(words::list_cursor, arena);
        dwg_draw_boss_weak_points(memory.data(), nullptr, object);
        sink += memory[(arena & 0x1FFFFFFFu) + 4];
    });
    std::vector<uint8_t> source(bytes, 0x5A);
    const double copy_ns = dwg::bench::median_ns_per_call(20'000, [&] {
        std::memcpy(at(arena), source.data(), bytes);
        sink += memory[(arena & 0x1FFFFFFFu) + 4];
        source[0] = static_cast<uint8_t>(sink);
    });

    std::printf("boss weak points, %u boxes (%u bytes): %.0f ns; copying %u bytes: %.0f ns; ratio %.2f (checksum %llu)\n",
                boxes, bytes, draw_ns, bytes, copy_ns, draw_ns / copy_ns, static_cast<unsigned long long>(sink));
    return 0;
}
