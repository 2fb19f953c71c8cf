// Prints the median time of one shocker hit update (begin, one main-beam hit per port, end) with
// 256 listed targets and four players whose chains relink every update, next to the median time of
// sorting 256 candidates with std::sort, their ratio, and the operator-new calls the timed updates
// made (there must be none: the hit update keeps everything in fixed storage).

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "bench_support/guest_words.hpp"
#include "bench_support/median.hpp"
#include "modernization/weapon_hooks.hpp"
#include "modernization/weapon_state.hpp"
#include "new_counter.hpp"

namespace {

using namespace bench_guest;

constexpr uint32_t stack = 0x80180000u;
constexpr uint32_t target_list = 0x80170000u;
constexpr uint32_t attacker_list = 0x80171000u;
constexpr int targets = 256;

uint32_t next_address = 0x80200000u;


uint32_t allocate(uint32_t bytes) {
    const uint32_t address = next_address;
    next_address += (bytes + 0xFu) & ~0xFu;
    return address;
}

uint32_t object(uint16_t type, uint32_t data_bytes) {
    const uint32_t object = allocate(0xA4);
    word(object + 0x4C, allocate(0x18));
    word(object + 0x68, allocate(data_bytes));
    half(object + 0x48, type);
    real(object + 0x08, 1.0f);
    return object;
}

uint32_t beam(uint32_t owner) {
    const uint32_t beam = object(0x98, 0xA84);
    const uint32_t data = word(beam + 0x68);
    word(data + 0xA38, owner);
    byte(data + 0xA7D, 1);
    half(data + 0xA78, 100);
    return beam;
}

uint32_t enemy(float x, float z) {
    const uint32_t enemy = object(0x18, 0xA8);
    half(enemy + 0x4A, 0x10);
    half(word(enemy + 0x68) + 0xA6, 5);
    const uint32_t hits = word(enemy + 0x4C);
    half(hits + 6, 10);
    for (const uint32_t base : {enemy + 0x0C, hits + 0x0C}) {
        real(base, x);
        real(base + 8, z);
    }
    return enemy;
}

// The game routines: every line is clear, points are not rotated, new beams come from a pool.
std::vector<uint32_t> spare_beams;
void clear_line(uint8_t*, recomp_context* ctx) { ctx->r2 = 0; }
void rotate(uint8_t* rdram, recomp_context* ctx) {
    std::memmove(rdram + (ctx->r7 & 0x1FFFFFFFu), rdram + (ctx->r6 & 0x1FFFFFFFu), 12);
}
void setup_object(uint8_t*, recomp_context* ctx) {
    uint32_t beam = 0;
    if (!spare_beams.empty()) {
        beam = spare_beams.back();
        spare_beams.pop_back();
    }
    ctx->r2 = static_cast<gpr>(static_cast<int32_t>(beam));
}

} // namespace

int main() {
    recomp_context ctx{};
    ctx.r29 = static_cast<gpr>(static_cast<int32_t>(stack));
    ctx.mips3_float_mode = 1;
    ctx.f_odd = &ctx.f1.u32l;

    std::vector<uint32_t> enemies;
    for (int i = 0; i < targets; ++i) enemies.push_back(enemy(static_cast<float>(i % 16) * 9.0f, static_cast<float>(i / 16) * 9.0f));
    dwg::modernization::weapons::State stored{};
    std::array<uint32_t, 4> main_beams{};
    for (uint8_t port = 0; port < 4; ++port) {
        const uint32_t player = object(1, 0x564);
        byte(word(player + 0x68), port);
        main_beams[port] = beam(player);
        word(word(player + 0x68) + 0x560, main_beams[port]);
        auto& record = stored.shockers[port];
        record.beam = main_beams[port];
        record.owner = player;
        record.spawn[1] = 0xB6;
        record.spawn[2] = 0x2C;
        for (int i = 0; i < 4; ++i) record.spawn[16 + i] = static_cast<uint8_t>(player >> (24 - 8 * i));
        for (int k = 0; k < 3; ++k) spare_beams.push_back(beam(player));
    }
    dwg::modernization::weapons::restore_state(stored);
    word(0x801047E8u, target_list);
    word(0x801047ECu, attacker_list);
    word(stack + 0x124, targets);
    word(stack + 0x120, 4);
    for (int i = 0; i < targets; ++i) word(target_list + 4 * i, enemies[i]);

    uint64_t sink = 0;
    const auto update = [&] {
        for (int i = 0; i < 4; ++i) word(attacker_list + 4 * i, main_beams[i]);
        dwg_shocker_hits_begin(memory.data(), &ctx, clear_line, rotate);
        dwg_shocker_hits_order(memory.data(), &ctx);
        for (uint32_t port = 0; port < 4; ++port) {
            recomp_context hit = ctx;
            hit.r20 = main_beams[port];
            hit.r18 = enemies[port * 61];
            hit.r3 = 1;
            dwg_shocker_hit(memory.data(), &hit);
        }
        dwg_shocker_hits_end(memory.data(), &ctx, clear_line, setup_object);
        sink += dwg::modernization::weapons::state().shockers[3].arcs[2].target;
    };
    update(); // spawns the arc beams once
    // Counted over a plain loop: the timing helper keeps its own samples on the heap.
    const uint64_t allocations_before = dwg_bench::operatorNewCalls();
    for (int i = 0; i < 1'000; ++i) update();
    const uint64_t update_allocations = dwg_bench::operatorNewCalls() - allocations_before;
    const double update_ns = dwg::bench::median_ns_per_call(2'000, update);

    struct Candidate {
        float reach;
        uint32_t enemy;
    };
    std::mt19937 random(7);
    std::uniform_real_distribution<float> reach(1.0f, 40000.0f);
    std::vector<Candidate> unsorted(targets), candidates(targets);
    for (int i = 0; i < targets; ++i) unsorted[i] = {reach(random), enemies[i]};
    const double sort_ns = dwg::bench::median_ns_per_call(2'000, [&] {
        candidates = unsorted;
        std::sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
            return a.reach != b.reach ? a.reach < b.reach : a.enemy < b.enemy;
        });
        sink += candidates.front().enemy;
    });

    std::printf("shocker hit update, 256 targets on four ports: %.0f ns; std::sort of 256 candidates: %.0f ns; "
                "ratio %.2f; operator new calls during the updates: %llu (checksum %llu)\n",
                update_ns, sort_ns, update_ns / sort_ns, static_cast<unsigned long long>(update_allocations),
                static_cast<unsigned long long>(sink));
    return update_allocations == 0 ? 0 : 1;
}
