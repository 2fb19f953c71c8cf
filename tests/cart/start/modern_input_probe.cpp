#include "modern_input_probe.hpp"

#include <gtest/gtest.h>

#include "camera_selector.h"
#include "enhancements/modern_controls.hpp"
#include "enhancements/modern_input_hooks.hpp"
#include "local_aot/host_api.hpp"
#include "recomp/start.hpp"
#include "scratch_memory.hpp"

#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>
#include <string_view>
#include <vector>

extern "C" void dwg_fwd_cart_cart_read_joypad(uint8_t* rdram, recomp_context* ctx);

namespace cart_test::modern_input {

namespace {

namespace enh = dwg::enhancements;

constexpr uint32_t kStackTop = 0x80800000u - 0x100;
constexpr uint32_t kPlayer = 0x80310000u; // driven by controller 0
constexpr uint32_t kObject = 0x80300000u; // a kind the selector gives the attached camera

// The 8 MiB, and above them the reserved stack of the camera query up to the patch data.
class Memory : public ScratchMemory {
public:
    Memory() : ScratchMemory(recomp::patch_data_address & 0x1FFFFFFFu) {}
};

bool routing_resolved() {
    for (size_t i = 0; i < dwg::local_aot::callback_count; ++i) {
        if (dwg::local_aot::callback_names[i] == std::string_view("dwg_route_modern_input")) {
            return dwg::local_aot::callbacks[i] == reinterpret_cast<DwgAotCallback>(&dwg_route_modern_input);
        }
    }
    return false;
}

// One read of A held with Jump sampled, as the shell hands both over for a Jump binding.
void read_with_jump(Memory& memory, const char* name, bool scheme, bool transaction) {
    enh::set_modern_controls(scheme);
    enh::sample_direct_actions(0, true, false);
    enh::modern_player_scopes = {};
    if (transaction) {
        enh::ModernPlayerScope& scope = enh::modern_player_scopes[0];
        scope.player = kPlayer;
        scope.object = kObject;
        scope.active = scope.armed = true;
    }
    memory.store(enh::joypad_held_word, 0);
    recomp_context ctx{};
    ctx.mips3_float_mode = 1;
    ctx.f_odd = &ctx.f1.u32l;
    ctx.r29 = static_cast<gpr>(static_cast<int32_t>(kStackTop));
    ctx.r4 = 0;
    ctx.r5 = enh::button_a;
    dwg_fwd_cart_cart_read_joypad(memory.rdram(), &ctx);
    std::printf("joypad.%s.pressed %X\n", name, static_cast<uint32_t>(ctx.r2));
    std::printf("joypad.%s.held %X\n", name, memory.word(enh::joypad_held_word));
}

} // namespace

void print_routes() {
    Memory memory;
    memory.store(kObject, 3); // the selector's kind word: the attached camera takes it
    memory.store(kObject + 0x68, kPlayer);
    memory.store(kPlayer, 0);
    read_with_jump(memory, "modern", true, true);
    read_with_jump(memory, "menu", true, false);
    read_with_jump(memory, "native", false, true);
    std::printf("joypad.import %d\n", routing_resolved() ? 1 : 0);
    enh::set_modern_controls(true);
    enh::modern_player_scopes = {};
    enh::active_modern_input_controller = -1;
}

void expect_routes(const std::string& child_out) {
    std::map<std::string, std::string> values;
    std::istringstream lines(child_out);
    for (std::string line; std::getline(lines, line);) {
        const size_t space = line.find(' ');
        if (space != std::string::npos && line.rfind("joypad.", 0) == 0) {
            values[line.substr(0, space)] = line.substr(space + 1);
        }
    }
    const std::map<std::string, std::string> expected = {
        // Inside the transaction Jump is the virtual button and physical A is taken out.
        {"joypad.modern.pressed", "10000"}, {"joypad.modern.held", "10000"},
        // Without a transaction, and with the scheme off, the game sees plain A.
        {"joypad.menu.pressed", "8000"},    {"joypad.menu.held", "8000"},
        {"joypad.native.pressed", "8000"},  {"joypad.native.held", "8000"},
        {"joypad.import", "1"},
    };
    EXPECT_EQ(values, expected);
}

} // namespace cart_test::modern_input
