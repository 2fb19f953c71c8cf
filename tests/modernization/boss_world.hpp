#pragma once

// Bosses laid out in the harness's guest memory as the boss hooks read them: the code sections the
// recognition compares against (a section table the tests own), a boss object with its data record,
// hit record and part entries, and the first player in ordinary play owning one weapon, so a refill
// shows as that weapon's ammunition rising from 2 to 5.

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>

#include "modernization/boss_changes.hpp"
#include "modernization/boss_target.hpp"
#include "native_definitions.hpp"
#include "player_world.hpp"
#include "recomp/overlays.hpp"

namespace boss_world {

using player_world::memory;

constexpr uint32_t wim_wom_section = 0x80600000u;
constexpr uint32_t slug_section = 0x80610000u;
constexpr uint32_t mantis_section = 0x80620000u; // the group table at + 0x44F0
constexpr uint32_t vexor_section = 0x80640000u;  // the phase tables at + 0x12550 and + 0x12F88
constexpr uint32_t object = 0x80400000u;
constexpr uint32_t data = 0x80401000u;
constexpr uint32_t hit = 0x80402000u;
constexpr uint32_t parts = 0x80403000u;
constexpr uint32_t refill_weapon = 9;

inline uint32_t part(uint32_t index) { return parts + 52 * index; }
inline uint32_t range_record(uint32_t i) { return vexor_section + 0x12550 + 12 * i; }
inline uint32_t phase_record(uint32_t i) { return vexor_section + 0x12F88 + 32 * i; }
inline void store_float(uint32_t address, float value) { memory().store_word(address, std::bit_cast<uint32_t>(value)); }
inline int16_t read_s16(uint32_t address) { return static_cast<int16_t>(player_world::read_half(address)); }

class BossWorld : public ::testing::Test {
protected:
    BossWorld() : saved_table_(section_addresses) {}
    void SetUp() override {
        native_definitions::ensure();
        player_world::lay_out(0, 2, 1000);
        const uint32_t record = player_world::character_record(0);
        memory().store_half(record + 0x0A, 1u << refill_weapon);
        memory().store_half(record + 0x34 + 2 * refill_weapon, 10);
        memory().store_half(record + 0x14 + 2 * refill_weapon, 2);
        sections_.fill(0);
        sections_[201] = static_cast<int32_t>(wim_wom_section);
        sections_[209] = static_cast<int32_t>(slug_section);
        sections_[111] = static_cast<int32_t>(mantis_section);
        sections_[112] = static_cast<int32_t>(vexor_section);
        section_addresses = sections_.data();
        dwg::modernization::boss::set_half_health(false);
        dwg::modernization::boss::set_double_pistol_damage(true);
        dwg::modernization::boss::set_phase_ammo_refill(true);
        dwg::modernization::boss::set_mantis_final_vulnerability(true);
        dwg::modernization::boss::set_target_hud(false);
        dwg::modernization::boss::set_weak_point_effect(true);
        dwg::modernization::boss::invalidate_target();
    }
    void TearDown() override { section_addresses = saved_table_; }

    // The boss object of type `type` with its records and `count` exposed, undamaged part entries.
    void boss(uint16_t type, uint32_t count) {
        memory().store_half(object + 0x48, type);
        memory().store_word(object + 0x4C, hit);
        memory().store_word(object + 0x68, data);
        memory().store_half(hit + 0x32, static_cast<uint16_t>(count));
        memory().store_word(hit + 0x40, parts);
        for (uint32_t i = 0; i < count; ++i) memory().store_byte(part(i) + 0x2F, 1);
    }
    // An actor whose behaviour is `offset` into the section at `section` (0: not running yet).
    void actor(uint32_t section, uint32_t offset, uint32_t count) {
        boss(0x18, count);
        memory().store_word(data + 0xA8, section == 0 ? 0 : section + offset);
    }
    void wim_wom(uint32_t count = 23) { actor(wim_wom_section, 0x3278, count); }
    void slug(uint32_t count = 10) { actor(slug_section, 0x2250, count); }
    // A mantis whose parts 0..count-1 belong to the given weapon groups (group 6 and above: no part).
    void mantis(std::initializer_list<uint8_t> groups, int16_t health) {
        boss(0x82, static_cast<uint32_t>(groups.size()));
        uint32_t i = 0;
        for (uint8_t g : groups) memory().store_byte(mantis_section + 0x44F0 + 2 * i++ + 1, g);
        memory().store_half(hit + 0x06, static_cast<uint16_t>(health));
    }

    int16_t refill_ammo() {
        return static_cast<int16_t>(player_world::read_half(player_world::character_record(0) + 0x14 + 2 * refill_weapon));
    }
    bool refilled() { return refill_ammo() == 5; }

    std::array<int32_t, 256> sections_{};
    int32_t* saved_table_ = nullptr;
};

} // namespace boss_world
