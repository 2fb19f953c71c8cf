#include "modernization/boss_target.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <stdexcept>

#include "guest_memory/guest_memory.hpp"

namespace dwg::modernization::boss {

namespace {

namespace guest = dwg::guest;
using namespace records;

std::atomic<bool> target_hud_flag{false};
std::atomic<bool> weak_point_effect_flag{true};

// The last boss aim observation of the first player.
struct Aim {
    const uint8_t* rdram = nullptr; // null: none
    uint32_t player = 0;
    uint32_t target = 0;
    uint32_t hit = 0;
    uint32_t part = 0;
    uint32_t frame = 0;
};

std::mutex aim_mutex;
Aim aim; // guarded by aim_mutex

void clear_aim() {
    std::lock_guard lock(aim_mutex);
    aim = {};
}

constexpr uint32_t mantis_section = 111;
constexpr uint32_t mantis_group_table = 0x44F0; // two bytes per part index, the group in the second
constexpr uint32_t mantis_last_offset = 0x7FBA90;
constexpr uint32_t mantis_last_index = 63;
constexpr uint32_t mantis_groups_with_parts = 6;

// The weak-point object reads: no-weak-point bits, the model index and its list, the model's part
// positions (one float triple per part entry) and each part's radii.
constexpr uint32_t weak_point_object_bytes = 0x70;
constexpr uint32_t object_flags = 0x06;
constexpr uint16_t no_weak_points = 0x0C00;
constexpr uint32_t object_model_index = 0x3A;
constexpr uint32_t object_models = 0x6C;
constexpr uint32_t model_positions = 0x70;
constexpr uint32_t part_radius_xz = 0x24;
constexpr uint32_t part_radius_y = 0x28;
constexpr float largest_radius = 65536.0f;

const char* label_of(Kind kind) {
    switch (kind) {
    case Kind::wim_wom: return "WIM-WOM";
    case Kind::slug: return "DRUBB";
    case Kind::mantis: return "SKARROW";
    case Kind::vexor: return "VEXOR";
    default: return nullptr;
    }
}

// The figures of a part once its full and remaining health are known.
BossTarget settle(const char* label, int32_t remaining, int32_t full, bool vulnerable, bool destroyed) {
    if (destroyed) return {label, 0, full, false, true};
    if (remaining < 0) {
        if (full > 0) return {label, 0, full, false, true};
        return {label, full, full, false, false};
    }
    if (full <= 0) vulnerable = false;
    if (remaining > full) return {label, full, full, vulnerable, false};
    const bool emptied = remaining == 0 && full > 0;
    return {label, remaining, full, vulnerable && !emptied, emptied};
}

// The final boss's range record that holds part `index`: the first match whose phase is active, else
// the first match; -1 for none.
int vexor_range(const uint8_t* rdram, uint32_t tables, uint32_t index) {
    int first = -1;
    for (uint32_t i = 0; i < vexor_phase_count; ++i) {
        const uint32_t range = tables + vexor_ranges + 12 * i;
        const int32_t low = guest::read_s16(rdram, range);
        const int32_t high = guest::read_s16(rdram, range + 2);
        if (low < 0 || static_cast<int64_t>(index) < low || static_cast<int64_t>(index) > high) continue;
        if (guest::read_u8(rdram, tables + vexor_phases + 32 * i + 0x13) != 0) return static_cast<int>(i);
        if (first < 0) first = static_cast<int>(i);
    }
    return first;
}

} // namespace

void set_target_hud(bool on) { target_hud_flag.store(on, std::memory_order_relaxed); }
void set_weak_point_effect(bool on) { weak_point_effect_flag.store(on, std::memory_order_relaxed); }
bool target_hud() { return target_hud_flag.load(std::memory_order_relaxed); }
bool weak_point_effect() { return weak_point_effect_flag.load(std::memory_order_relaxed); }

void invalidate_target() { clear_aim(); }

BossTarget part_target(const uint8_t* rdram, Kind kind, uint32_t object, uint32_t hit, uint32_t part, uint32_t index,
                       uint32_t& slot, const Budgets& budgets) {
    slot = 0;
    const char* label = label_of(kind);
    if (label == nullptr) return {};
    const uint32_t flags = guest::read_u32(rdram, part + part_flags);
    bool vulnerable = guest::read_u8(rdram, part + part_exposure) != 0 && (flags & closed_flags) == 0;
    bool destroyed = (flags & destroyed_flag) != 0;
    int32_t full = 0;
    int32_t remaining = 0;
    switch (kind) {
    case Kind::wim_wom:
    case Kind::slug: {
        const int32_t taken = std::max<int32_t>(0, guest::read_s16(rdram, part + part_damage));
        const auto table = part_table(kind);
        const auto listed = std::find_if(table.begin(), table.end(), [&](const PartBudget& e) { return e.part == index; });
        if (listed != table.end()) {
            full = budgets.thresholds[listed->threshold];
            remaining = full - taken;
            slot = static_cast<uint32_t>(listed - table.begin());
        } else {
            remaining = -taken;
        }
        break;
    }
    case Kind::mantis: {
        const uint32_t groups = section_address(mantis_section, mantis_last_offset);
        const auto data = guest::read_pointer(rdram, object + object_data, mantis_data_bytes);
        if (groups == 0 || !data || index > mantis_last_index) return {};
        const uint32_t group = guest::read_u8(rdram, groups + mantis_group_table + 2 * index + 1);
        if (group >= mantis_groups_with_parts) return {label, 0, 0, false, destroyed};
        slot = group;
        destroyed = destroyed || (guest::read_u8(rdram, *data + mantis_groups + group) & 1) != 0;
        const uint32_t budget = (guest::read_u8(rdram, *data + mantis_budget_high) & 1) != 0
                                    ? 2
                                    : guest::read_u8(rdram, *data + mantis_budget_low) & 1;
        full = budgets.mantis[budget];
        remaining = guest::read_s16(rdram, hit + hit_health);
        break;
    }
    case Kind::vexor: {
        const uint32_t tables = vexor_tables();
        if (tables == 0) return {};
        const int range = vexor_range(rdram, tables, index);
        if (range < 0) return {label, 0, 0, false, destroyed};
        const auto i = static_cast<uint32_t>(range);
        slot = i;
        full = std::max<int32_t>(0, guest::read_s16(rdram, tables + vexor_ranges + 12 * i + 4));
        const uint32_t phase = tables + vexor_phases + 32 * i;
        remaining = guest::read_s16(rdram, phase + 0x10);
        vulnerable = vulnerable && guest::read_u8(rdram, phase + 0x13) != 0;
        break;
    }
    default: return {};
    }
    return settle(label, remaining, full, vulnerable, destroyed);
}

BossTarget current_target(const uint8_t* rdram, uint32_t player) {
    if (rdram == nullptr || !target_hud()) return {};
    Aim seen;
    {
        std::lock_guard lock(aim_mutex);
        seen = aim;
    }
    if (seen.rdram != rdram || seen.player != player) return {};
    if (guest::read_u32(rdram, target_words::frame_counter) != seen.frame) return {};
    const Kind boss = kind(rdram, seen.target);
    if (boss == Kind::none) return {};
    if (!guest::valid(seen.hit, hit_bytes, 4) || guest::read_u32(rdram, seen.target + object_hit) != seen.hit) return {};
    const PartArray parts = part_array(rdram, seen.hit);
    if (parts.count == 0 || seen.part < parts.address) return {};
    const uint32_t offset = seen.part - parts.address;
    if (offset % part_stride != 0 || offset / part_stride >= parts.count) return {};
    uint32_t slot = 0;
    return part_target(rdram, boss, seen.target, seen.hit, seen.part, offset / part_stride, slot, definitions_budgets());
}

WeakPoints weak_points(const uint8_t* rdram, uint32_t object) {
    WeakPoints result;
    if (rdram == nullptr || !weak_point_effect() || !guest::valid(object, weak_point_object_bytes, 4)) return result;
    const Kind boss = kind(rdram, object);
    if (boss == Kind::none || (guest::read_u16(rdram, object + object_flags) & no_weak_points) != 0) return result;
    const uint32_t hit = guest::read_u32(rdram, object + object_hit);
    const PartArray parts = part_array(rdram, hit);
    if (parts.count == 0) return result;
    const uint32_t model_index = guest::read_u8(rdram, object + object_model_index);
    const auto models = guest::read_pointer(rdram, object + object_models, 4 * model_index + 4, 4);
    if (!models) return result;
    const auto model = guest::read_pointer(rdram, *models + 4 * model_index, model_positions + 4, 4);
    if (!model) return result;
    const auto positions = guest::read_pointer(rdram, *model + model_positions, 12 * parts.count, 4);
    if (!positions) return result;

    // The final boss's figures all come from its own tables.
    const Budgets budgets = boss == Kind::vexor ? Budgets{} : definitions_budgets();
    WeakPointBox slots[max_weak_points];
    bool used[max_weak_points] = {};
    for (uint32_t i = 0; i < parts.count; ++i) {
        const uint32_t part = parts.address + part_stride * i;
        uint32_t slot = 0;
        if (!part_target(rdram, boss, object, hit, part, i, slot, budgets).vulnerable || slot >= max_weak_points) continue;
        WeakPointBox& box = slots[slot];
        for (uint32_t axis = 0; axis < 3; ++axis) {
            const float c = guest::read_f32(rdram, *positions + 12 * i + 4 * axis);
            const float r = guest::read_f32(rdram, part + (axis == 1 ? part_radius_y : part_radius_xz));
            if (!std::isfinite(c) || !std::isfinite(r) || r < 0.0f || r > largest_radius) {
                throw std::runtime_error("Invalid boss weak-point bounds");
            }
            if (!used[slot]) {
                box.min[axis] = c - r;
                box.max[axis] = c + r;
            } else {
                box.min[axis] = std::min(box.min[axis], c - r);
                box.max[axis] = std::max(box.max[axis], c + r);
            }
        }
        if (!used[slot]) {
            box.part = part;
            used[slot] = true;
        }
    }
    for (uint32_t slot = 0; slot < max_weak_points; ++slot) {
        if (used[slot]) result.boxes[result.count++] = slots[slot];
    }
    return result;
}

// The hooks, with C linkage, beside the code they use.

extern "C" void dwg_begin_boss_target(uint8_t* rdram, uint32_t object) {
    if (rdram == nullptr || !guest::valid(object, records::object_bytes, 4)) return;
    if (guest::read_u16(rdram, object + records::object_type) != records::player_type) return;
    const auto data = guest::read_pointer(rdram, object + records::object_data, 1);
    if (data && guest::read_u8(rdram, *data) == 0) clear_aim();
}

extern "C" void dwg_observe_boss_target(uint8_t* rdram, recomp_context* ctx) {
    if (rdram == nullptr || ctx == nullptr || !target_hud() || static_cast<int32_t>(ctx->r2) <= 0) return;
    const auto player = static_cast<uint32_t>(ctx->r17);
    if (!guest::valid(player, 1) || guest::read_u8(rdram, player) != 0) return;
    const auto result = guest::read_pointer(rdram, static_cast<uint32_t>(ctx->r29) + 0x60, 12, 4);
    if (!result) return;
    const uint32_t target = guest::read_u32(rdram, *result);
    if (kind(rdram, target) == Kind::none) return;
    const uint32_t hit = guest::read_u32(rdram, *result + 4);
    const uint32_t part = guest::read_u32(rdram, *result + 8);
    const uint32_t frame = guest::read_u32(rdram, target_words::frame_counter);
    std::lock_guard lock(aim_mutex);
    aim = {rdram, player, target, hit, part, frame};
}

} // namespace dwg::modernization::boss
