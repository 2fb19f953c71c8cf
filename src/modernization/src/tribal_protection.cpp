// Invulnerable Tribals: the protection test and the death guard. The kill hook that shares the test
// has a file of its own, so a program may lend a stand-in for it alone.

#include "tribal_protection.hpp"

#include "modernization/game_globals.hpp"
#include "guest_memory/guest_memory.hpp"
#include "modernization/options.hpp"
#include "modernization/tribal_classifier.hpp"
#include "modernization/tribal_hooks.hpp"
#include "modernization/tribal_records.hpp"

namespace dwg::modernization {

namespace {

constexpr int16_t squad_actor_kind = 24;
constexpr uint32_t stats_health = 6; // s16
constexpr uint32_t stats_readable = 8;

// Whether the game already settled this Tribal: its bit is set in its level's rescued or lost mask.
bool already_settled(const uint8_t* rdram, uint32_t tribal_index) {
    const auto level = tribal::current_level_record(rdram);
    if (!level) return false;
    const uint32_t level_id = guest::read_u8(rdram, *level + tribal::level_id);
    if (level_id >= tribal::level_count) return false;
    const auto game = tribal::current_game_record(rdram, tribal::lost_masks + 2 * level_id + 2);
    if (!game) return false;
    const uint32_t masks = guest::read_u16(rdram, tribal::rescued_mask_at(*game, level_id)) |
                           guest::read_u16(rdram, tribal::lost_mask_at(*game, level_id));
    return (masks >> tribal_index & 1u) != 0;
}

} // namespace

bool protect_tribal_object(uint8_t* rdram, uint32_t object) {
    if (!invulnerable_tribals() || !guest::valid(object, globals::object_readable)) return false;
    if (guest::read_s16(rdram, object + globals::object_kind) != squad_actor_kind) return false;
    const auto actor = tribal::actor_identity(rdram, object);
    if (!actor || !is_tribal_actor_type(actor->type)) return false;
    const auto stats = tribal::pointer_at(rdram, object + globals::object_stats, stats_readable);
    if (!stats) return false;
    if (already_settled(rdram, actor->tribal_index)) return false;
    if (guest::read_s16(rdram, *stats + stats_health) <= 0) guest::write_u16(rdram, *stats + stats_health, 1);
    return true;
}

} // namespace dwg::modernization

namespace {

namespace guest = dwg::guest;

constexpr uint32_t death_object_word = 0x168; // the object, in the control routine's frame
constexpr uint32_t actor_health = 0xA6;       // s16 in the squad actor record
constexpr uint32_t actor_readable = 0xA8;

} // namespace

extern "C" void dwg_protect_tribal_death(uint8_t* rdram, recomp_context* ctx) {
    if (static_cast<int32_t>(ctx->r4) > 0) return;
    const auto sp = static_cast<uint32_t>(ctx->r29);
    if (!guest::valid(sp + death_object_word, 4)) return;
    const uint32_t object = guest::read_u32(rdram, sp + death_object_word);
    if (!dwg::modernization::protect_tribal_object(rdram, object)) return;
    const auto record = static_cast<uint32_t>(ctx->r30);
    if (!guest::valid(record, actor_readable)) return;
    guest::write_u16(rdram, record + actor_health, 1);
    ctx->r4 = 1;
}
