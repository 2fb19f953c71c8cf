#include "modernization/economy_hooks.hpp"

#include "modernization/game_state.hpp"
#include "modernization/options.hpp"
#include "player_records.hpp"

#include <algorithm>

namespace dwg::modernization {

namespace health {
namespace {

thread_local HealthRecharge tracked;

constexpr uint32_t player_readable = 0x5C4;

void reset() { tracked = HealthRecharge{}; }

// What observation reads of the first player; empty when anything fails its test.
struct Observed {
    uint32_t object, stats, health_address;
    int32_t health, full;
};

std::optional<Observed> first_player(const uint8_t* rdram) {
    if (guest::read_u8(rdram, globals::health_guard_byte) != 0) return std::nullopt;
    if (guest::read_u8(rdram, globals::frontend_mode) != globals::frontend_gameplay) return std::nullopt;
    const uint32_t c = players::current_character(rdram);
    if (c == 3) return std::nullopt;
    if (guest::read_u32(rdram, globals::player_count) != 1) return std::nullopt;
    const auto list = guest::read_pointer(rdram, globals::player_list, 4, 4);
    const auto game = players::current_game(rdram, 4);
    if (!list || !game) return std::nullopt;
    const uint32_t object = guest::read_u32(rdram, *list);
    if (!guest::valid(object, globals::object_readable, 4)) return std::nullopt;
    const auto stats = guest::read_pointer(rdram, object + globals::object_stats, globals::stats_readable, 2);
    const auto player = guest::read_pointer(rdram, object + globals::object_controller, player_readable, 4);
    if (!stats || !player) return std::nullopt;
    if (guest::read_u8(rdram, *player + globals::player_index) != 0 || players::player_character(rdram, *player) != c) {
        return std::nullopt;
    }
    const uint32_t record = globals::character_record(*game, c);
    const int32_t containers = guest::read_s16(rdram, record + globals::character_containers);
    if (containers > globals::max_containers) return std::nullopt;
    return Observed{object, *stats, record + globals::character_health,
                    guest::read_s16(rdram, *stats + globals::stats_health), globals::full_health(containers)};
}

bool recharge_frozen(const uint8_t* rdram) {
    return !players::play_running(rdram) || cinematic_active(rdram);
}

} // namespace
} // namespace health

HealthRecharge& health_recharge() { return health::tracked; }

bool observe_health(const uint8_t* rdram) {
    using namespace health;
    if (consume_health_reset_request()) reset();
    if (!aurel_health()) {
        reset();
        return false;
    }
    const auto seen = first_player(rdram);
    if (!seen) {
        reset();
        return false;
    }
    if (seen->object == tracked.object && seen->stats == tracked.stats && seen->health_address == tracked.health_address &&
        seen->full == tracked.full_health) {
        if (seen->health < tracked.last_health) {
            tracked.damaged = 1;
            tracked.timer = 0;
        }
        tracked.last_health = seen->health;
    } else {
        // A new lifetime: respawning, a character change or an area change starts a fresh delay.
        tracked = HealthRecharge{seen->object, seen->stats, seen->health_address, seen->health, seen->full, 0, 0, 0};
    }
    if (seen->health <= recharge::dead_health || seen->health >= seen->full) tracked.timer = 0;
    return true;
}

} // namespace dwg::modernization

namespace mod = dwg::modernization;

extern "C" void dwg_reset_health_recharge() { mod::health::reset(); }

extern "C" void dwg_observe_health(uint8_t* rdram) {
    if (rdram != nullptr) mod::observe_health(rdram);
}

extern "C" void dwg_advance_health_recharge(uint8_t* rdram, int32_t ticks) {
    namespace guest = dwg::guest;
    using namespace mod::recharge;
    if (rdram == nullptr || !mod::observe_health(rdram)) return;
    mod::HealthRecharge& s = mod::health::tracked;
    if (s.damaged != 0) {
        s.damaged = 0; // no healing in the frame that took damage
        return;
    }
    if (ticks <= 0 || s.last_health <= dead_health || s.last_health >= s.full_health || mod::health::recharge_frozen(rdram)) {
        return;
    }
    const int32_t old = s.timer;
    s.timer = old + std::min(ticks, timer_cap - old);
    const int32_t steps_before = old >= delay_ticks ? (old - delay_ticks) / step_ticks : 0;
    if (old < delay_ticks) {
        if (s.timer < delay_ticks) return;
        s.step = s.full_health - s.last_health; // the missing health is fixed when recharging begins
    }
    const int32_t steps_now = std::max(s.timer - delay_ticks, 0) / step_ticks;
    if (steps_now == steps_before) return;
    const int64_t step = s.step;
    const int64_t health =
        std::min<int64_t>(s.full_health, s.last_health + step * steps_now / steps - step * steps_before / steps);
    guest::write_u16(rdram, s.stats + mod::globals::stats_health, static_cast<uint16_t>(health));
    guest::write_u16(rdram, s.health_address, static_cast<uint16_t>(health));
    s.last_health = static_cast<int32_t>(health);
}
