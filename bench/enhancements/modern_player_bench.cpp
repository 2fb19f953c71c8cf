// Prints the median time of one frame of the modern player-control hooks for four players (each:
// begin, control table, routed joypad read, the borrowed fine-aim pass through a small handler,
// the state-zero skip, the manual aim's entry and return, the dispatch commit and the end), next to
// copying the four players' records, and their ratio.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "bench_support/median.hpp"
#include "enhancements/camera_hooks.hpp"
#include "enhancements/modern_controls.hpp"
#include "enhancements/modern_input_hooks.hpp"
#include "enhancements/modern_look_hooks.hpp"
#include "enhancements/modern_player_hooks.hpp"

namespace {

namespace enh = dwg::enhancements;

constexpr long frames = 100'000;
constexpr int players = 4;
// Guest memory up to the reserved query stack and the patch data above the game's 8 MiB.
constexpr std::size_t memory_bytes = 0x810000;
constexpr uint32_t first_player = 0x80200000u;
constexpr uint32_t first_object = 0x80210000u;
constexpr uint32_t record_stride = 0x1000u;
constexpr uint32_t player_record_bytes = 0x5C4;
constexpr uint32_t control_stack = 0x80300000u;
constexpr uint32_t dispatch_stack = 0x80300400u;
constexpr uint32_t aim_stack = 0x80300800u;

uint8_t* guest = nullptr;

// A selector reduced to its attached-camera decision.
void selector(uint8_t*, recomp_context* ctx) { ctx->r2 = 1; }

// A fine-aim handler reduced to moving the forward velocity.
void handler(uint8_t*, recomp_context* ctx) {
    const uint32_t player = static_cast<uint32_t>(ctx->r5);
    float forward;
    std::memcpy(&forward, guest + (player & 0x1FFFFFFFu) + 4, sizeof forward);
    forward = forward * 0.5f - 1.0f;
    std::memcpy(guest + (player & 0x1FFFFFFFu) + 4, &forward, sizeof forward);
}

void store(std::vector<uint8_t>& memory, uint32_t address, uint32_t value) {
    std::memcpy(&memory[address & 0x1FFFFFFFu], &value, sizeof value);
}

void store_byte(std::vector<uint8_t>& memory, uint32_t address, uint8_t value) {
    memory[(address & 0x1FFFFFFFu) ^ 3u] = value;
}

} // namespace

int main() {
    std::vector<uint8_t> memory(memory_bytes);
    guest = memory.data();
    dwg::camera::set_camera_selector(selector);
    enh::set_modern_controls(true);
    for (int i = 0; i < players; ++i) {
        const uint32_t player = first_player + record_stride * i;
        const uint32_t object = first_object + record_stride * i;
        store_byte(memory, player, static_cast<uint8_t>(i));
        store(memory, object + 0x68, player);
    }
    const float timestep = 1.0f;
    uint32_t timestep_bits;
    std::memcpy(&timestep_bits, &timestep, sizeof timestep_bits);
    store(memory, aim_stack + 0x20, timestep_bits);

    uint32_t frame = 0;
    const double hooks_ns = dwg::bench::median_ns_per_call(frames, [&] {
        for (int i = 0; i < players; ++i) {
            enh::sample_aim(i, 0.25f, -0.5f, static_cast<float>(frame & 7), 1.0f);
            enh::sample_direct_actions(i, (frame & 16) != 0, false);
        }
        for (int i = 0; i < players; ++i) {
            const uint32_t player = first_player + record_stride * i;
            const uint32_t object = first_object + record_stride * i;
            store(memory, control_stack + 0x90, object);
            recomp_context ctx{};
            ctx.r16 = static_cast<gpr>(static_cast<int32_t>(player));
            ctx.r29 = static_cast<gpr>(static_cast<int32_t>(control_stack));
            dwg_begin_modern_player_control(guest, &ctx);
            dwg_select_modern_control_table(guest, &ctx);
            recomp_context read{};
            read.r16 = i;
            store(memory, enh::joypad_held_word, (frame & 16) != 0 ? enh::button_a : 0);
            store(memory, enh::joypad_stick_y_word, 40);
            dwg_route_modern_input(guest, &read);
            recomp_context dispatch{};
            dispatch.r29 = static_cast<gpr>(static_cast<int32_t>(dispatch_stack));
            dwg_apply_modern_l2_movement_and_vertical_look(guest, &dispatch, handler, object, player, 0, 0,
                                                           timestep_bits);
            dwg_should_skip_borrowed_state_zero(guest, player);
            recomp_context aim{};
            aim.r5 = aim.r16 = ctx.r16;
            aim.r6 = aim.r7 = 100;
            aim.r29 = static_cast<gpr>(static_cast<int32_t>(aim_stack));
            dwg_adjust_modern_manual_aim_rate(guest, &aim);
            dwg_finalize_modern_manual_aim(guest, &aim);
            dwg_finalize_modern_character_dispatch(guest, player);
            dwg_end_modern_player_control(guest, &ctx);
        }
        ++frame;
    });

    std::vector<uint8_t> copies(players * player_record_bytes);
    uint64_t copied = 0;
    const double copy_ns = dwg::bench::median_ns_per_call(frames, [&] {
        for (int i = 0; i < players; ++i) {
            const uint32_t player = first_player + record_stride * i;
            store(memory, player + 4, frame++);
            std::memcpy(&copies[i * player_record_bytes], &memory[player & 0x1FFFFFFFu], player_record_bytes);
            copied += copies[i * player_record_bytes + 4];
        }
    });

    float forward;
    std::memcpy(&forward, &memory[(first_player & 0x1FFFFFFFu) + 4], sizeof forward);
    std::printf("one frame of the modern control hooks for four players %.1f ns, copy of four player records %.1f ns, "
                "ratio %.1f (checksums %g %llu)\n",
                hooks_ns, copy_ns, hooks_ns / copy_ns, static_cast<double>(forward),
                static_cast<unsigned long long>(copied));
    return 0;
}
