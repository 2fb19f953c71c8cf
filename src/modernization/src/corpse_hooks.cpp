#include "modernization/corpse_hooks.hpp"

#include "modernization/corpse_tables.hpp"
#include "modernization/game_globals.hpp"
#include "guest_memory/guest_memory.hpp"
#include "modernization/options.hpp"

#include <algorithm>
#include <stdexcept>

namespace dwg::modernization::corpses {
namespace {

constexpr int16_t kind_squad_actor = 24;
constexpr uint32_t object_extent = 0xA4; // what the fading test reads of an object
constexpr uint32_t stats_health = 6;     // s16 of the stats record
constexpr uint32_t stats_extent = 8;

// The squad actor record (the object's controller).
constexpr uint32_t actor_word = 0x00;       // bit 0x4000: detached from its squad by the retirement
constexpr uint32_t actor_flags = 0x07;      // bit 7
constexpr uint32_t actor_death = 0x55;      // u8, non-zero once dying
constexpr uint32_t actor_health = 0xA6;     // s16
constexpr uint32_t actor_resources = 0xBC;  // word: link to a squad resource record
constexpr uint32_t actor_extent = 0xC8;
constexpr uint32_t actor_resource_extent = 0xC0;
constexpr uint32_t detached = 0x4000;
constexpr uint8_t flagged = 0x80;
constexpr uint32_t resource_back_link = 0x1C; // word of the resource record, the link field's address
constexpr uint32_t resource_extent = 0x20;

constexpr uint32_t fade_object_slot = 0x168; // word of SquaddieControl's frame
constexpr uint32_t fade_frame_extent = 0x16C;

constexpr uint32_t limb_kind = 0x17; // u8 of the severed-limb record
constexpr uint32_t limb_extent = 0x18;
constexpr uint32_t limb_fade = 0x39; // u8 of the object
constexpr int32_t longest_frame_delta = 0x7FFF;
constexpr int32_t health_lifetime = 128;

// The object whose clean-up runs inside the retirement scope (0 = none); game thread only.
thread_local uint32_t corpse_retirement_object = 0;

uint32_t low_word(gpr value) { return static_cast<uint32_t>(value); }
gpr sign_extended(uint32_t value) { return static_cast<gpr>(static_cast<int32_t>(value)); }

// The object's controller, for a 4-aligned object with its first 0x6C bytes in guest memory.
bool controller_of(const uint8_t* rdram, uint32_t object, uint32_t& controller) {
    if (!guest::valid(object, globals::object_readable, 4)) return false;
    controller = guest::read_u32(rdram, object + globals::object_controller);
    return true;
}

bool is_fading_corpse(const uint8_t* rdram, uint32_t object, uint32_t record, bool allow_flagged) {
    if (!guest::valid(object, object_extent, 4) || !guest::valid(record, actor_extent, 4)) return false;
    if (guest::read_s16(rdram, object + globals::object_kind) != kind_squad_actor) return false;
    if (guest::read_u32(rdram, object + globals::object_controller) != record) return false;
    if (!allow_flagged && (guest::read_u8(rdram, record + actor_flags) & flagged) != 0) return false;
    if (guest::read_s16(rdram, record + actor_health) > 0) return false;
    if (guest::read_u8(rdram, record + actor_death) == 0) return false;
    const uint32_t stats = guest::read_u32(rdram, object + globals::object_stats);
    if (!guest::valid(stats, stats_extent, 4)) return false;
    return guest::read_s16(rdram, stats + stats_health) <= 0;
}

// A fading corpse led by its own controller record.
bool is_own_fading_corpse(const uint8_t* rdram, uint32_t object, bool allow_flagged) {
    uint32_t record = 0;
    return controller_of(rdram, object, record) && is_fading_corpse(rdram, object, record, allow_flagged);
}

// The game's clean-up routines take the object in a0 on a copy of the caller's context, on the
// caller's own stack frame.
void call_for_object(recomp_func_t* routine, uint8_t* rdram, const recomp_context& caller, uint32_t object) {
    recomp_context copy = caller;
    copy.f_odd = copy.mips3_float_mode ? &copy.f1.u32l : &copy.f0.u32h;
    copy.r4 = sign_extended(object);
    routine(rdram, &copy);
}

// The retirement scope, closed again however the clean-up inside it ends.
class RetirementScope {
public:
    explicit RetirementScope(uint32_t object) {
        if (corpse_retirement_object != 0) throw std::runtime_error("Nested corpse retirement");
        corpse_retirement_object = object;
    }
    ~RetirementScope() { corpse_retirement_object = 0; }
    RetirementScope(const RetirementScope&) = delete;
    RetirementScope& operator=(const RetirementScope&) = delete;
};

} // namespace

// The hooks keep C linkage; defined here so that their bodies see this file's helpers first.

extern "C" void dwg_begin_corpse_retirement(uint8_t* rdram, recomp_context* ctx) {
    if (corpse_retirement_object != 0) throw std::runtime_error("Nested corpse retirement");
    const uint32_t object = low_word(ctx->r4);
    if (is_own_fading_corpse(rdram, object, false)) corpse_retirement_object = object;
}

extern "C" void dwg_end_corpse_retirement() { corpse_retirement_object = 0; }

extern "C" int dwg_corpse_reward_completed(uint32_t object) {
    return object != 0 && object == corpse_retirement_object && corpse_completed(object) ? 1 : 0;
}

extern "C" int dwg_retain_completed_corpse(uint8_t* rdram, recomp_context* ctx, recomp_func_t* tidy_squad,
                                           recomp_func_t* clear_targets, recomp_func_t* clear_events) {
    if (!persistent_corpses()) return 0;
    const uint32_t object = low_word(ctx->r16);
    if (object == 0 || object != corpse_retirement_object) return 0;
    uint32_t record = 0;
    if (!controller_of(rdram, object, record) || !is_fading_corpse(rdram, object, record, true)) return 0;
    if (clear_targets == nullptr || clear_events == nullptr)
        throw std::runtime_error("Missing native corpse reference cleanup");

    guest::write_u32(rdram, record + actor_resources, 0);
    call_for_object(clear_targets, rdram, *ctx, object);
    call_for_object(clear_events, rdram, *ctx, object);
    if ((guest::read_u32(rdram, record + actor_word) & detached) == 0) {
        if (tidy_squad == nullptr) throw std::runtime_error("Missing native squad retirement");
        call_for_object(tidy_squad, rdram, *ctx, object);
        guest::write_u32(rdram, record + actor_word, guest::read_u32(rdram, record + actor_word) | detached);
    }
    mark_corpse_retained(object);
    guest::write_u8(rdram, record + actor_flags, guest::read_u8(rdram, record + actor_flags) & ~flagged & 0xFFu);
    guest::write_u8(rdram, record + actor_death, 1);
    return 1;
}

extern "C" void dwg_preserve_corpse_fade(uint8_t* rdram, recomp_context* ctx, recomp_func_t* remove_squaddie) {
    if (!persistent_corpses()) return;
    const uint32_t sp = low_word(ctx->r29);
    if (!guest::valid(sp, fade_frame_extent, 4)) return;
    const uint32_t object = guest::read_u32(rdram, sp + fade_object_slot);
    const uint32_t record = low_word(ctx->r8);
    if (!is_fading_corpse(rdram, object, record, false) || !corpse_completed(object)) return;

    if (!corpse_retired(object)) {
        // Restored from a save state with its completed bit only: retire it again through the game.
        if (remove_squaddie == nullptr || corpse_retirement_object != 0)
            throw std::runtime_error("Invalid retained corpse cleanup scope");
        const RetirementScope scope(object);
        call_for_object(remove_squaddie, rdram, *ctx, object);
    }
    guest::write_u8(rdram, record + actor_death, 1);
    ctx->r2 = 1;
    ctx->r4 = 0;
}

extern "C" void dwg_preserve_detached_squad_resources(uint8_t* rdram, recomp_context* ctx) {
    const uint32_t object = low_word(ctx->r16);
    const uint32_t record = low_word(ctx->r3);
    uint32_t controller = 0;
    if (!controller_of(rdram, object, controller) || !guest::valid(record, actor_resource_extent, 4)) return;
    if (!corpse_completed(object) || controller != record) return;
    if ((guest::read_u32(rdram, record + actor_word) & detached) == 0) return;

    ctx->r4 = 0;
    const uint32_t field = record + actor_resources;
    const uint32_t link = guest::read_u32(rdram, field);
    const bool linked_back = guest::valid(link, resource_extent, 4) && guest::read_u32(rdram, link + resource_back_link) == field;
    if (link != 0 && !linked_back) guest::write_u32(rdram, field, 0);
}

extern "C" void dwg_forget_corpse(uint32_t object) {
    if (guest::valid(object, globals::object_readable, 4)) forget_corpse(object);
}

extern "C" void dwg_corpse_opacity(uint8_t* rdram, recomp_context* ctx) {
    if (!persistent_corpses()) return;
    if (is_fading_corpse(rdram, low_word(ctx->r7), low_word(ctx->r12), false)) ctx->r13 = 0;
}

extern "C" void dwg_preserve_dropped_collectible(uint8_t* rdram, recomp_context* ctx) {
    if (!persistent_dropped_pickups()) return;
    const uint32_t object = low_word(ctx->r7);
    const uint32_t limb = low_word(ctx->r3);
    const auto delta = static_cast<int32_t>(low_word(ctx->r5));
    uint32_t controller = 0;
    if (!controller_of(rdram, object, controller) || !guest::valid(limb, limb_extent, 2)) return;
    if (controller != limb || delta > longest_frame_delta) return;
    const uint8_t kind = guest::read_u8(rdram, limb + limb_kind);
    if (kind < 2 || kind > 4) return;

    // The game's 32-bit arithmetic: the sum wraps as its own addition would.
    const int64_t lifetime = std::max<int32_t>(static_cast<int32_t>(low_word(ctx->r2)), 1);
    ctx->r2 = sign_extended(static_cast<uint32_t>(lifetime + 2 * int64_t{delta}));
    guest::write_u8(rdram, object + limb_fade, 0xFF);
}

extern "C" void dwg_preserve_dropped_health(recomp_context* ctx) {
    if (!persistent_dropped_pickups()) return;
    const auto lifetime = static_cast<int32_t>(low_word(ctx->r2));
    if (lifetime <= 0) return;
    ctx->r14 = 0;
    ctx->r2 = sign_extended(static_cast<uint32_t>(std::max(lifetime, health_lifetime)));
}

} // namespace dwg::modernization::corpses

namespace dwg::modernization {

bool corpse_retirement_in_progress() { return corpses::corpse_retirement_object != 0; }

} // namespace dwg::modernization
