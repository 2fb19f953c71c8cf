#include "modernization/boss_changes.hpp"

#include <algorithm>
#include <atomic>
#include <stdexcept>

#include "modernization/economy_hooks.hpp"
#include "guest_memory/guest_memory.hpp"
#include "native_hud/native_data.hpp"
#include "recomp/overlays.hpp"

namespace dwg::modernization::boss {

namespace {

namespace guest = dwg::guest;
using namespace records;

std::atomic<bool> half_health_flag{false};
std::atomic<bool> double_pistol_damage_flag{true};
std::atomic<bool> phase_ammo_refill_flag{true};
std::atomic<bool> mantis_final_vulnerability_flag{true};

// The actors' behaviour routines sit at fixed offsets of their overlays.
constexpr uint32_t wim_wom_section = 201;
constexpr uint32_t wim_wom_behaviour = 0x3278;
constexpr uint32_t wim_wom_last_offset = 0x7FCD30;
constexpr uint32_t slug_section = 209;
constexpr uint32_t slug_behaviour = 0x2250;
constexpr uint32_t slug_last_offset = 0x7FDD78;
constexpr uint32_t vexor_last_offset = 0x7ECF18;

constexpr uint32_t shot_owner = 0x70;
constexpr uint32_t shot_weapon = 0x7C;

uint16_t type_of(const uint8_t* rdram, uint32_t object) { return guest::read_u16(rdram, object + object_type); }

bool usable_object(uint32_t object) { return guest::valid(object, object_bytes, 4); }

// The actor's behaviour word, 0 when its data record is unusable.
uint32_t behaviour_of(const uint8_t* rdram, uint32_t object) {
    const auto data = guest::read_pointer(rdram, object + object_data, actor_behaviour + 4, 4);
    return data ? guest::read_u32(rdram, *data + actor_behaviour) : 0;
}

Kind actor_kind(uint32_t behaviour) {
    if (behaviour == 0) return Kind::none;
    const uint32_t wim_wom = section_address(wim_wom_section, wim_wom_last_offset);
    if (wim_wom != 0 && behaviour == wim_wom + wim_wom_behaviour) return Kind::wim_wom;
    const uint32_t slug = section_address(slug_section, slug_last_offset);
    if (slug != 0 && behaviour == slug + slug_behaviour) return Kind::slug;
    return Kind::none;
}

int32_t halved_up(int32_t h) { return h > 0 ? (h >> 1) + (h & 1) : h; }

const PartBudget* budget_of(Kind kind, uint32_t part) {
    for (const PartBudget& entry : part_table(kind)) {
        if (entry.part == part) return &entry;
    }
    return nullptr;
}

} // namespace

std::span<const PartBudget> part_table(Kind kind) {
    switch (kind) {
    case Kind::wim_wom: return wim_wom_parts;
    case Kind::slug: return slug_parts;
    default: return {};
    }
}

Budgets definitions_budgets() {
    const auto& definitions = native_data::get();
    return {definitions.boss_thresholds, definitions.mantis_budgets};
}

uint32_t section_address(uint32_t section, uint32_t last_offset) {
    if (section_addresses == nullptr) return 0;
    const auto address = static_cast<uint32_t>(section_addresses[section]);
    if (!guest::direct_mapped(address) || address % 4 != 0 || guest::offset_of(address) > last_offset) return 0;
    return address;
}

uint32_t vexor_tables() { return section_address(vexor_section, vexor_last_offset); }

Kind kind(const uint8_t* rdram, uint32_t object) {
    if (rdram == nullptr || !usable_object(object)) return Kind::none;
    switch (type_of(rdram, object)) {
    case vexor_type: return Kind::vexor;
    case mantis_type: return Kind::mantis;
    case actor_type: return actor_kind(behaviour_of(rdram, object));
    default: return Kind::none;
    }
}

PartArray part_array(const uint8_t* rdram, uint32_t hit) {
    if (!guest::valid(hit, hit_bytes, 4)) return {};
    const int16_t count = guest::read_s16(rdram, hit + hit_part_count);
    if (count < 1 || count > 256) return {};
    const auto entries = static_cast<uint32_t>(count);
    const uint32_t address = guest::read_u32(rdram, hit + hit_parts);
    if (!guest::valid(address, entries * part_stride, 4)) return {};
    return {address, entries};
}

void set_half_health(bool on) { half_health_flag.store(on, std::memory_order_relaxed); }
void set_double_pistol_damage(bool on) { double_pistol_damage_flag.store(on, std::memory_order_relaxed); }
void set_phase_ammo_refill(bool on) { phase_ammo_refill_flag.store(on, std::memory_order_relaxed); }
void set_mantis_final_vulnerability(bool on) { mantis_final_vulnerability_flag.store(on, std::memory_order_relaxed); }
bool half_health() { return half_health_flag.load(std::memory_order_relaxed); }
bool double_pistol_damage() { return double_pistol_damage_flag.load(std::memory_order_relaxed); }
bool phase_ammo_refill() { return phase_ammo_refill_flag.load(std::memory_order_relaxed); }
bool mantis_final_vulnerability() { return mantis_final_vulnerability_flag.load(std::memory_order_relaxed); }

void initialize_boss_parts(uint8_t* rdram, uint32_t object, bool slug_boss, const Budgets& budgets) {
    if (rdram == nullptr || !usable_object(object) || type_of(rdram, object) != actor_type) {
        throw std::runtime_error("Invalid boss health initialization object");
    }
    const auto data = guest::read_pointer(rdram, object + object_data, actor_behaviour + 4, 4);
    if (!data) throw std::runtime_error("Invalid boss state");
    if (guest::read_u32(rdram, *data + actor_behaviour) != 0) return; // already running
    const auto hit = guest::read_pointer(rdram, object + object_hit, hit_bytes, 4);
    if (!hit) throw std::runtime_error("Invalid boss hit header");
    const PartArray parts = part_array(rdram, *hit);
    if (parts.count == 0) throw std::runtime_error("Invalid boss hit parts");
    const Kind boss = slug_boss ? Kind::slug : Kind::wim_wom;
    const uint32_t last_authored = slug_boss ? 9 : 22;
    if (parts.count <= last_authored) throw std::runtime_error("Missing authored boss health part");
    for (const PartBudget& entry : part_table(boss)) {
        const uint32_t damage = parts.address + part_stride * entry.part + part_damage;
        const int32_t half = budgets.thresholds[entry.threshold] / 2;
        const int16_t taken = guest::read_s16(rdram, damage);
        guest::write_u16(rdram, damage, static_cast<uint16_t>(std::max<int32_t>(taken, half)));
    }
}

// The hooks, with C linkage, beside the code they use.

extern "C" int32_t dwg_boss_initial_health(int32_t health) { return half_health() ? halved_up(health) : health; }

extern "C" void dwg_initialize_boss_parts(uint8_t* rdram, uint32_t object, int slug_boss) {
    if (!half_health()) return;
    initialize_boss_parts(rdram, object, slug_boss != 0, definitions_budgets());
}

extern "C" void dwg_initialize_vexor_health(uint8_t* rdram) {
    if (!half_health()) return;
    const uint32_t tables = vexor_tables();
    if (rdram == nullptr || tables == 0) throw std::runtime_error("Invalid Vexor health overlay");
    for (uint32_t i = 0; i < vexor_phase_count; ++i) {
        const uint32_t health = tables + vexor_phases + 32 * i + 0x10;
        guest::write_u16(rdram, health, static_cast<uint16_t>(halved_up(guest::read_s16(rdram, health))));
    }
}

extern "C" int32_t dwg_boss_pistol_damage(uint8_t* rdram, uint32_t target, uint32_t source, uint32_t part, int32_t damage) {
    if (rdram == nullptr || !double_pistol_damage() || damage <= 0) return damage;
    if (!usable_object(source) || type_of(rdram, source) != pistol_shot_type) return damage;
    const auto shot = guest::read_pointer(rdram, source + object_data, shot_weapon + 1, 4);
    if (!shot || guest::read_u8(rdram, *shot + shot_weapon) != 0) return damage;
    const uint32_t owner = guest::read_u32(rdram, *shot + shot_owner);
    if (!usable_object(owner) || type_of(rdram, owner) != player_type) return damage;
    if (kind(rdram, target) == Kind::none) return damage;
    if (!guest::valid(part, part_stride, 4) || guest::read_u8(rdram, part + part_exposure) == 0xFF) return damage;
    const int32_t taken = std::max<int32_t>(0, guest::read_s16(rdram, part + part_damage));
    return static_cast<int32_t>(std::min<int64_t>(2 * int64_t{damage}, 0x7FFF - taken));
}

extern "C" void dwg_boss_part_completed(uint8_t* rdram, uint32_t object, unsigned part) {
    if (rdram == nullptr || !phase_ammo_refill()) return;
    if (!guest::valid(object, object_bytes, 4) || guest::read_u16(rdram, object + object_type) != actor_type) return;
    const Kind boss = kind(rdram, object);
    if (boss != Kind::wim_wom && boss != Kind::slug) return;
    const PartBudget* budget = budget_of(boss, part);
    if (budget == nullptr || (boss == Kind::slug && part == 7)) return; // the slug's part 7 never refills
    if (definitions_budgets().thresholds[budget->threshold] == 0) return;
    const auto hit = guest::read_pointer(rdram, object + object_hit, hit_bytes, 4);
    if (!hit) return;
    const PartArray parts = part_array(rdram, *hit);
    if (part >= parts.count) return;
    if ((guest::read_u32(rdram, parts.address + part_stride * part + part_flags) & destroyed_flag) != 0) return;
    dwg_refill_boss_phase_ammo(rdram);
}

extern "C" void dwg_boss_mantis_weapon_completed(uint8_t* rdram, uint32_t object, unsigned group) {
    if (rdram == nullptr || !phase_ammo_refill() || (group != 2 && group != 3 && group != 5)) return;
    if (kind(rdram, object) != Kind::mantis) return;
    const auto data = guest::read_pointer(rdram, object + object_data, mantis_data_bytes);
    if (!data || (guest::read_u8(rdram, *data + mantis_groups + group) & 1) != 0) return;
    dwg_refill_boss_phase_ammo(rdram);
}

extern "C" void dwg_boss_vexor_damage(uint8_t* rdram, uint32_t object, unsigned group, int32_t damage) {
    if (rdram == nullptr || !phase_ammo_refill() || group < 2 || group > 6) return;
    if (kind(rdram, object) != Kind::vexor) return;
    const uint32_t tables = vexor_tables();
    if (tables == 0) return;
    const uint32_t phase = tables + vexor_phases + 32 * group;
    const int16_t health = guest::read_s16(rdram, phase + 0x10);
    if (guest::read_u8(rdram, phase + 0x13) == 0 || health <= 0 || health > damage) return;
    dwg_refill_boss_phase_ammo(rdram);
}

extern "C" uint32_t dwg_mantis_group_status(uint8_t* rdram, uint32_t object, uint32_t group, uint32_t status) {
    if (rdram == nullptr || !mantis_final_vulnerability() || group != 1 || (status & 1) != 0) return status;
    if (kind(rdram, object) != Kind::mantis) return status;
    const auto data = guest::read_pointer(rdram, object + object_data, mantis_data_bytes);
    const auto hit = guest::read_pointer(rdram, object + object_hit, hit_bytes, 4);
    if (!data || !hit) return status;
    for (uint32_t weapon_group : {2u, 3u, 5u}) {
        if ((guest::read_u8(rdram, *data + mantis_groups + weapon_group) & 1) == 0) return status;
    }
    const uint8_t state = guest::read_u8(rdram, *data + mantis_state);
    if (state > 21 || state == 17 || state == 18 || state == 19) return status;
    if (guest::read_s16(rdram, *hit + hit_health) <= 0) return status;
    return status | 2;
}

} // namespace dwg::modernization::boss
