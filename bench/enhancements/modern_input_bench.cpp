// Prints the median time of one routed joypad read (the gameplay path: a transaction armed, all four
// controllers sampled with stick, mouse and actions first, as the input thread does every poll),
// next to copying the game's 28-byte joypad record, and their ratio.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bench_support/median.hpp"
#include "enhancements/camera_hooks.hpp"
#include "enhancements/modern_controls.hpp"
#include "enhancements/modern_input_hooks.hpp"

namespace {

namespace enh = dwg::enhancements;

constexpr long calls = 1'000'000;
// Guest memory up to the reserved query stack and the patch data above the game's 8 MiB.
constexpr std::size_t memory_bytes = 0x810000;
constexpr uint32_t player = 0x80200000u;
constexpr uint32_t object = 0x80210000u;

// A selector reduced to its attached-camera decision.
void selector(uint8_t*, recomp_context* ctx) { ctx->r2 = 1; }

void store(std::vector<uint8_t>& memory, uint32_t address, uint32_t value) {
    std::memcpy(&memory[address & 0x1FFFFFFFu], &value, sizeof value);
}

} // namespace

int main() {
    std::vector<uint8_t> memory(memory_bytes);
    dwg::camera::set_camera_selector(selector);
    store(memory, object + 0x68, player);
    enh::set_modern_controls(true);
    enh::set_mouse_acceleration(true);
    recomp_context ctx{};
    uint32_t frame = 0;
    const double routed_ns = dwg::bench::median_ns_per_call(calls, [&] {
        for (int c = 0; c < enh::modern_controller_count; ++c) {
            enh::sample_aim(c, 0.25f, -0.5f, static_cast<float>(frame & 7), 1.0f);
            enh::sample_direct_actions(c, (frame & 16) != 0, (frame & 32) != 0);
        }
        store(memory, enh::joypad_held_word, (frame & 16) != 0 ? enh::button_a : 0);
        store(memory, enh::joypad_stick_x_word, frame & 31);
        enh::ModernPlayerScope& scope = enh::modern_player_scopes[0];
        scope.player = player;
        scope.object = object;
        scope.active = scope.armed = true;
        dwg_route_modern_input(memory.data(), &ctx);
        ++frame;
    });

    uint32_t record[7] = {};
    uint64_t copied = 0;
    const double copy_ns = dwg::bench::median_ns_per_call(calls, [&] {
        store(memory, enh::joypad_held_word, frame++);
        std::memcpy(record, &memory[enh::joypad_held_word & 0x1FFFFFFFu], sizeof record);
        copied += record[0];
    });

    uint32_t held = 0;
    std::memcpy(&held, &memory[enh::joypad_held_word & 0x1FFFFFFFu], sizeof held);
    std::printf("routed joypad read with four controllers sampled %.1f ns, copy of the 28-byte record %.1f ns, "
                "ratio %.1f (checksums %08X %llu)\n",
                routed_ns, copy_ns, routed_ns / copy_ns, held, static_cast<unsigned long long>(copied));
    return 0;
}
