// The capture of the CPU framebuffer effects against the test game's own effect routines, from the
// module built once (the seeded one): the routines of game/cpu_effects.S, with the capture's hooks at
// their stores (config/cpu.toml.in), draw the frame of game/cpu_effects.h into guest memory through
// the cartridge's forwarders. The sealed packet, replayed over the picture by the CPU reading of the
// packet, gives every pixel the routines' qemu reference run gave, bit for bit, as does the guest
// memory the routines wrote; the same frame with part of its additions separated as the aim
// cursor's layers, at displacement 0, gives the same pixels again.
#include <gtest/gtest.h>

#include "cart_files.hpp"
#include "cart_run.hpp"
#include "seeded_run.hpp"

#include "cpu_effects.h"
#include "cpu_replayer.hpp"
#include "dwg_host_imports.h"
#include "native_hud/effects_capture.hpp"
#include "re64/cpu_framebuffer_effects.hpp"
#include "test_support/child_process.hpp"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <map>
#include <span>
#include <sstream>
#include <string>
#include <vector>

// The cartridge's forwarders of the effect routines.
extern "C" {
void dwg_fwd_cart_cart_fx_line(uint8_t* rdram, recomp_context* ctx);
void dwg_fwd_cart_cart_fx_plot_add(uint8_t* rdram, recomp_context* ctx);
void dwg_fwd_cart_cart_fx_refract(uint8_t* rdram, recomp_context* ctx);
}

namespace cart_test::cpu_effects {
namespace {

namespace fx = dwg::framebuffer_effects;
using Layout = RE64::CpuFramebufferEffects;

constexpr uint32_t kStackTop = 0x80800000u - 0x100;
constexpr uint32_t kPicture = 0x80200000u;
constexpr uint32_t kSamples = 0x80210000u;
constexpr uint32_t kSources = 0x80211000u;
constexpr uint32_t kPlayer = 0x80150000u;
// The game's data the capture reads (the capture's own table of guest addresses).
constexpr uint32_t kVideoModeSizes = 0x800A392Cu;
constexpr uint32_t kFinishing = 0x800FECB0u;
constexpr uint32_t kQueueBank = 0x80103B90u;
constexpr uint32_t kLineQueues = 0x80102DC0u;
constexpr uint32_t kTextQueues = 0x80103700u;
constexpr uint32_t kLineCounts = 0x80103B80u;
constexpr uint32_t kTextCounts = 0x80103B88u;

// The arithmetic of the test game's line routine (game/effect_spans.S, game/cpu_effects.S): the
// colour's low bits added to red, the shift's intensity crossed into green, blue from the colour's
// middle bits, the alpha bit kept; an opaque pixel takes the colour with its alpha bit.
const native_hud_test::RainArithmetic cart_rain{
    [](uint16_t value, uint32_t operation) {
        const uint32_t intensity = operation >> 16 & 0x1Fu;
        const uint32_t red = ((value >> 11) + (operation & 0x1Fu)) & 0x1Fu;
        const uint32_t green = (value >> 6 & 0x1Fu) ^ intensity;
        const uint32_t blue = operation >> 5 & 0x3Eu;
        return uint16_t(red << 11 | green << 6 | blue | (value & 1u));
    },
    [](uint16_t, uint32_t operation) { return uint16_t((operation & 0xFFFFu) | 1u); }};

// Guest memory as the generated code keeps it: big-endian words as host words.
class Guest {
public:
    Guest() : bytes_(0x800000) {}
    uint8_t* rdram() { return bytes_.data(); }
    void store_word(uint32_t address, uint32_t value) { std::memcpy(&bytes_.at(address & 0x1FFFFFFFu), &value, 4); }
    void store_half(uint32_t address, uint16_t value) {
        std::memcpy(&bytes_.at((address & 0x1FFFFFFFu) ^ 2u), &value, 2);
    }
    uint16_t half(uint32_t address) const {
        uint16_t value;
        std::memcpy(&value, &bytes_.at((address & 0x1FFFFFFFu) ^ 2u), 2);
        return value;
    }

private:
    std::vector<uint8_t> bytes_;
};

uint32_t pixel_address(uint32_t index) { return kPicture + 2 * index; }

// Runs a routine through its forwarder with a0.. as given and the fifth argument in its stack slot.
void call(Guest& guest, recomp_func_t* forwarder, std::initializer_list<uint32_t> arguments, uint32_t fifth = 0) {
    recomp_context ctx{};
    ctx.r29 = static_cast<gpr>(static_cast<int32_t>(kStackTop));
    guest.store_word(kStackTop + 16, fifth);
    gpr* const registers[] = {&ctx.r4, &ctx.r5, &ctx.r6, &ctx.r7};
    size_t i = 0;
    for (uint32_t argument : arguments) *registers[i++] = static_cast<gpr>(static_cast<int32_t>(argument));
    forwarder(guest.rdram(), &ctx);
}

// Video mode 0 (the zeroed mode byte) of the picture's size, finishing the picture; the buffer
// filled with the picture.
void lay_out_frame(Guest& guest) {
    std::memset(guest.rdram(), 0, 0x800000);
    guest.store_word(kVideoModeSizes, CART_FX_WIDTH);
    guest.store_word(kVideoModeSizes + 4, CART_FX_HEIGHT);
    guest.store_word(kFinishing, kPicture);
    for (uint32_t i = 0; i < CART_FX_BUFFER_PIXELS; ++i) guest.store_half(pixel_address(i), cart_fx_picture(i));
}

// The frame of cpu_effects.h through the routines; `before` runs before each operation.
void draw_frame(Guest& guest, const std::function<void(int operation)>& before) {
    for (int i = 0; i < CART_FX_OPERATIONS; ++i) {
        before(i);
        const uint32_t* a = cart_fx_operations[i].args;
        switch (cart_fx_operations[i].kind) {
        case CART_FX_LINE:
            call(guest, dwg_fwd_cart_cart_fx_line, {pixel_address(a[0]), a[1], a[2], a[3]}, 2 * a[4]);
            break;
        case CART_FX_REFRACT:
            for (uint32_t k = 0; k < a[1]; ++k) {
                const uint32_t* row = cart_fx_sources[a[2] + k];
                guest.store_word(kSources + 8 * k, row[0] == 0 ? 0 : pixel_address(row[0] - 1));
                guest.store_word(kSources + 8 * k + 4, row[1]);
            }
            call(guest, dwg_fwd_cart_cart_fx_refract, {kSamples, pixel_address(a[0]), 2 * a[1], kSources});
            break;
        case CART_FX_PLOT_ADD:
            call(guest, dwg_fwd_cart_cart_fx_plot_add, {pixel_address(a[0]), a[1], a[2], a[3]});
            break;
        }
    }
}

// Seals the frame's packet, replays it over the picture and prints "<key> <pixel> <value>" for every
// pixel and "<key>.kind <kind>"; then completes the frame.
void replay_and_print(const std::string& key) {
    const std::span<const uint32_t> sealed = fx::capture_provider().pending(kPicture);
    const std::vector<uint32_t> packet(sealed.begin(), sealed.end());
    std::printf("%s.kind %u\n", key.c_str(), packet.empty() ? 0u : packet[Layout::KindWord]);
    if (!packet.empty()) {
        Layout::validate(packet.data(), packet.size());
        std::vector<uint16_t> picture(CART_FX_PIXELS);
        for (uint32_t i = 0; i < CART_FX_PIXELS; ++i) picture[i] = cart_fx_picture(i);
        const std::vector<uint16_t> replayed = native_hud_test::replay(packet, picture, cart_rain);
        for (uint32_t i = 0; i < CART_FX_PIXELS; ++i) std::printf("%s %u %04X\n", key.c_str(), i, replayed[i]);
    }
    fx::capture_provider().completed();
}

void draw_plain_frame(Guest& guest) {
    lay_out_frame(guest);
    fx::reset_capture();
    fx::begin_frame(guest.rdram());
    dwg_cpu_effect_begin(guest.rdram(), kPicture, CART_FX_WIDTH, CART_FX_HEIGHT);
    draw_frame(guest, [](int) {});
    for (uint32_t i = 0; i < CART_FX_PIXELS; ++i) std::printf("native %u %04X\n", i, guest.half(pixel_address(i)));
    replay_and_print("plain");
}

// One frame records the aim cursor in bank 0 (lines 2..5, texts 1..2); the next replays bank 0 and
// puts the frame's additions in every stage: the first before the cursor's lines, then the
// cursor's lines, what follows them, the cursor's text and the rest.
void draw_cursor_frames(Guest& guest) {
    lay_out_frame(guest);
    fx::reset_capture();
    fx::begin_frame(guest.rdram());
    guest.store_word(kQueueBank, 0);
    guest.store_word(kLineCounts, 2);
    guest.store_word(kTextCounts, 1);
    dwg_cpu_cursor_begin(guest.rdram(), kPlayer, 40, 30, 3, 1);
    guest.store_word(kLineCounts, 5);
    guest.store_word(kTextCounts, 2);
    dwg_cpu_cursor_end(guest.rdram());
    fx::capture_provider().pending(kPicture);
    fx::capture_provider().completed();

    guest.store_word(kQueueBank, 1);
    fx::begin_frame(guest.rdram());
    dwg_cpu_effect_begin(guest.rdram(), kPicture, CART_FX_WIDTH, CART_FX_HEIGHT);
    dwg_cpu_cursor_output_begin(guest.rdram());
    draw_frame(guest, [](int operation) {
        switch (operation) {
        case 8: dwg_cpu_cursor_line(kLineQueues + 8 * 3); break;
        case 9: dwg_cpu_cursor_line(kLineQueues + 8 * 6); break;
        case 10: dwg_cpu_cursor_text(kTextQueues + 36 * 1); break;
        case 11: dwg_cpu_cursor_text(kTextQueues + 36 * 4); break;
        default: break;
        }
    });
    dwg_cpu_cursor_output_end();
    replay_and_print("cursor");
}

TEST(CartCpuEffects, TheCapturedPacketReplaysTheRoutinesQemuPictureBitForBit) {
    TempFolder folder;
    const dwg::profile::GameProfile& profile = seeded_cart_profile(folder.path() / "seed-kit");
    const dwg::test::ChildResult child = dwg::test::run_in_child([&] {
        CartRunOptions options;
        options.profile = &profile;
        run_cartridge(cart_dir(), folder.path() / "run", options);
        Guest guest;
        draw_plain_frame(guest);
        draw_cursor_frames(guest);
        std::fflush(stdout);
    });
    ASSERT_TRUE(child.exited && child.status == 0) << child.out << child.err;

    std::map<std::string, std::string> values;
    std::istringstream lines(child.out);
    for (std::string line; std::getline(lines, line);) {
        const size_t space = line.find(' ');
        char key[16];
        unsigned index = 0, value = 0;
        if (std::sscanf(line.c_str(), "%15s %u %x", key, &index, &value) == 3) {
            values[std::string(key) + "." + std::to_string(index)] = std::to_string(value);
        } else if (space != std::string::npos) {
            values[line.substr(0, space)] = line.substr(space + 1);
        }
    }
    EXPECT_EQ(values["plain.kind"], std::to_string(Layout::KindPixels));
    EXPECT_EQ(values["cursor.kind"], std::to_string(Layout::KindCursor));

    std::istringstream table(read_text(cart_dir() / "cpu_effects.table"));
    uint32_t pixel = 0;
    size_t changed = 0, differences = 0;
    for (std::string line; std::getline(table, line); ++pixel) {
        ASSERT_EQ(line.substr(0, 3), "fx=") << line;
        const uint32_t expected = uint32_t(std::stoul(line.substr(3), nullptr, 16));
        changed += expected != cart_fx_picture(pixel);
        for (const char* key : {"native", "plain", "cursor"}) {
            const std::string found = values[std::string(key) + "." + std::to_string(pixel)];
            if (found != std::to_string(expected) && ++differences <= 12) {
                ADD_FAILURE() << key << " pixel " << pixel << ": " << found << ", qemu " << expected;
            }
        }
    }
    EXPECT_EQ(pixel, uint32_t(CART_FX_PIXELS));
    EXPECT_EQ(differences, 0u);
    EXPECT_GT(changed, 40u) << "the frame's effects reach a good part of the picture";
}

} // namespace
} // namespace cart_test::cpu_effects
