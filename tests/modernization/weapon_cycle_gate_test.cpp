// The weapon-cycle gate: allowed only while five fields are zero, and its fatal owner check.

#include <gtest/gtest.h>

#include "exit_paths.hpp"
#include "guest_memory.hpp"
#include "modernization/weapon_cycle_gate.hpp"

#include <cstdio>

namespace weapon_cycle_gate_test {

using dwg::modernization::weapon_cycle_block_word;

constexpr uint32_t kPlayer = 0x80200000u;

hook_harness::GuestMemory& memory() { return hook_harness::shared_guest_memory(); }

class WeaponCycleGate : public testing::Test {
protected:
    void SetUp() override { memory().clear(); }
};

TEST_F(WeaponCycleGate, TheWeaponCycleIsAllowedOnlyWhenItsFiveFieldsAreZero) {
    EXPECT_EQ(dwg_allow_player_weapon_cycle(memory().rdram(), kPlayer), 1u);
    const struct {
        const char* what;
        uint32_t address;
        bool word;
    } fields[] = {{"cycling blocked", weapon_cycle_block_word, true},
                  {"player word 0x5C0", kPlayer + 0x5C0, true},
                  {"player byte 0x18E", kPlayer + 0x18E, false},
                  {"player byte 0x1F9", kPlayer + 0x1F9, false},
                  {"player byte 0x1FA", kPlayer + 0x1FA, false}};
    for (const auto& field : fields) {
        SCOPED_TRACE(field.what);
        if (field.word) {
            memory().store_word(field.address, 0x100);
        } else {
            memory().store_byte(field.address, 1);
        }
        EXPECT_EQ(dwg_allow_player_weapon_cycle(memory().rdram(), kPlayer), 0u);
        memory().store_word(field.address & ~3u, 0);
        EXPECT_EQ(dwg_allow_player_weapon_cycle(memory().rdram(), kPlayer), 1u);
    }
    // The neighbouring bytes are not part of the gate; the last usable record is still checked.
    memory().store_byte(kPlayer + 0x18F, 1);
    memory().store_byte(kPlayer + 0x1FB, 1);
    EXPECT_EQ(dwg_allow_player_weapon_cycle(memory().rdram(), kPlayer), 1u);
    EXPECT_EQ(dwg_allow_player_weapon_cycle(memory().rdram(), 0xA07FFA3Cu), 1u);
    EXPECT_TRUE(memory().stray_bytes().empty());
}

TEST_F(WeaponCycleGate, AWeaponCycleOwnerOutsideGuestMemoryEndsTheProgram) {
    for (const uint32_t player : {0x80000002u, 0u, 0x807FFA40u, 0x00200000u, 0xC0200000u, 0x80200001u}) {
        char line[80];
        std::snprintf(line, sizeof line, "DWG weapon-cycle input: invalid player owner 0x%08X\n", player);
        EXPECT_TRUE(hook_harness::exits_with_line([&] { dwg_allow_player_weapon_cycle(memory().rdram(), player); },
                                                  line));
    }
}

} // namespace weapon_cycle_gate_test
