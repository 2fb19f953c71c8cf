#include "modernization/weapon_hooks.hpp"

#include "modernization/game_call.hpp"
#include "guest_memory/guest_memory.hpp"
#include "modernization/weapon_fault.hpp"
#include "modernization/weapon_update.hpp"
#include "weapon_world.hpp"

#include <algorithm>
#include <array>

// One hit update of the game, from its begin hook to its end hook. Everything it keeps lies in
// fixed arrays: nothing is allocated while the game's hit update runs.

namespace {

namespace guest = dwg::guest;
using namespace dwg::modernization::weapons;
using namespace dwg::modernization::weapons::world;

constexpr uint32_t query_frame_word = 0x10; // the caller's fifth argument word

bool contains(const ShockerContacts& contacts, uint32_t object) {
    return std::find(contacts.objects.begin(), contacts.objects.begin() + contacts.count, object) !=
           contacts.objects.begin() + contacts.count;
}

// The word count at `slot` of the hit update's frame and the list the game global `list` names,
// checked to hold that many words.
uint32_t listed_count(const uint8_t* rdram, const recomp_context& ctx, uint32_t slot, const char* fault) {
    const uint32_t sp = low_word(ctx.r29);
    require_guest_span(sp + slot, 4);
    const uint32_t count = guest::read_u32(rdram, sp + slot);
    if (count > list_limit) invalid_weapon(fault);
    return count;
}

uint32_t list_address(const uint8_t* rdram, uint32_t global, uint32_t count) {
    const uint32_t list = guest::read_u32(rdram, global);
    require_guest_span(list, 4 * count);
    return list;
}

struct Candidate {
    float reach = 0; // squared distance
    uint32_t enemy = 0;
};

// Links arc `k` of `port` onward from `previous`; returns the arc's new target, or 0 when the chain
// stops here.
uint32_t extend_chain(uint8_t* rdram, const recomp_context& ctx, recomp_func_t* visibility, recomp_func_t* create,
                      uint32_t port, uint32_t k, uint32_t previous, const std::array<uint32_t, 3>& chosen,
                      const std::array<uint32_t, list_limit>& targets, uint32_t target_total) {
    ShockerRecord& record = hook_state().shockers[port];
    Arc& arc = record.arcs[k];
    if (previous == 0 || !enemy(rdram, previous)) {
        unlink_and_silence(rdram, arc);
        return 0;
    }
    const Point start = hit_center(rdram, previous);
    const ShockerContacts& contacts = update_state().contacts[port];
    std::array<Candidate, list_limit> candidates;
    uint32_t candidate_total = 0;
    for (uint32_t i = 0; i < target_total; ++i) {
        const uint32_t object = targets[i];
        if (object == 0 || object == previous || contains(contacts, object) ||
            std::find(chosen.begin(), chosen.end(), object) != chosen.end() || !enemy(rdram, object))
            continue;
        const float reach = squared_distance(start, hit_center(rdram, object));
        if (reach >= 1.0f && reach <= chain_reach_squared) candidates[candidate_total++] = {reach, object};
    }
    std::sort(candidates.begin(), candidates.begin() + candidate_total, [](const Candidate& a, const Candidate& b) {
        return a.reach != b.reach ? a.reach < b.reach : a.enemy < b.enemy;
    });
    uint32_t next = 0;
    for (uint32_t i = 0; i < candidate_total && next == 0; ++i)
        if (clear_line(rdram, ctx, visibility, previous, candidates[i].enemy, start, hit_center(rdram, candidates[i].enemy)))
            next = candidates[i].enemy;
    if (next == 0) {
        unlink_and_silence(rdram, arc);
        return 0;
    }
    if (arc.beam == 0) {
        const uint32_t setup = chain_scratch(ctx);
        for (uint32_t i = 0; i < record.spawn.size(); ++i) guest::write_u8(rdram, setup + i, record.spawn[i]);
        const uint32_t beam =
            call_game(chain_call, create, rdram, ctx, {GameArgument::address(setup), GameArgument::integer(1)});
        if (beam == 0) {
            unlink_and_silence(rdram, arc);
            return 0;
        }
        beam_state(rdram, beam);
        guest::write_u32(rdram, beam + object_spawned, 0);
        arc.beam = beam;
    }
    arc.source = previous;
    arc.target = next;
    return next;
}

} // namespace

extern "C" void dwg_shocker_hits_begin(uint8_t* rdram, recomp_context* ctx, recomp_func_t* visibility,
                                       recomp_func_t* rotate) {
    UpdateState& update = update_state();
    if (update.hit_update_active) invalid_weapon("recursive native hit update");
    update.hit_update_active = true;
    State& live = hook_state();
    const bool any_open = std::any_of(live.shockers.begin(), live.shockers.end(),
                                      [](const ShockerRecord& record) { return record.beam != 0; });
    if (!upgrade_enabled(Upgrade::shocker) || !any_open) {
        update.chain_processing = false;
        return;
    }
    update.chain_processing = true;
    update.contacts = {};
    for (ShockerRecord& record : live.shockers) {
        for (Arc& arc : record.arcs) {
            if (arc.beam == 0) continue;
            bool holds = active(rdram, record) && enemy(rdram, arc.source) && enemy(rdram, arc.target);
            if (holds) {
                const Point source = center(rdram, *ctx, rotate, arc.source);
                const Point target = center(rdram, *ctx, rotate, arc.target);
                holds = squared_distance(source, target) <= chain_reach_squared &&
                        clear_line(rdram, *ctx, visibility, arc.source, arc.target, source, target);
            }
            if (!holds) silence(rdram, arc);
        }
    }
}

extern "C" void dwg_shocker_hits_order(uint8_t* rdram, recomp_context* ctx) {
    if (!update_state().chain_processing) return;
    const uint32_t count = listed_count(rdram, *ctx, attacker_count, "native attacker count out of range");
    const uint32_t list = list_address(rdram, attacker_list, count);

    std::array<uint32_t, list_limit> ordered{};
    uint32_t total = 0;
    std::array<bool, 12> listed{};
    const State& live = hook_state();
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t attacker = guest::read_u32(rdram, list + 4 * i);
        ArcSlot slot;
        if (find_arc(attacker, slot))
            listed[slot.port * 3 + slot.index] = true;
        else
            ordered[total++] = attacker;
    }
    for (uint32_t s = 0; s < listed.size(); ++s)
        if (listed[s]) ordered[total++] = live.shockers[s / 3].arcs[s % 3].beam;
    if (total < count) invalid_weapon("duplicate native chain attacker");
    for (uint32_t i = 0; i < count; ++i) guest::write_u32(rdram, list + 4 * i, ordered[i]);
}

extern "C" int dwg_shocker_query(uint8_t* rdram, recomp_context* ctx, recomp_func_t* query) {
    const uint32_t attacker = low_word(ctx->r20);
    ArcSlot slot;
    if (!find_arc(attacker, slot)) return 0;
    ctx->r2 = 0;
    const UpdateState& update = update_state();
    const ShockerRecord& record = hook_state().shockers[slot.port];
    const Arc& arc = record.arcs[slot.index];
    const ShockerContacts& contacts = update.contacts[slot.port];
    if (!update.chain_processing) return 1;
    if (slot.index == 0 ? !contains(contacts, arc.source) : !contacts.arc_hit[slot.index - 1]) return 1;
    if (!active(rdram, record) || contains(contacts, arc.target) || !enemy(rdram, arc.target)) return 1;

    const uint32_t count = low_word(ctx->r6);
    if (count > list_limit) invalid_weapon("native query target count out of range");
    if (count == 0) return 1;
    const uint32_t list = low_word(ctx->r7);
    require_guest_span(list, 4 * count);
    bool listed = false;
    for (uint32_t i = 0; i < count && !listed; ++i) listed = guest::read_u32(rdram, list + 4 * i) == arc.target;
    if (!listed) return 1;

    const uint32_t one_entry = chain_scratch(*ctx);
    const uint32_t sp = low_word(ctx->r29);
    require_guest_span(sp + query_frame_word, 4);
    guest::write_u32(rdram, one_entry, arc.target);
    const uint32_t hits = call_game(chain_call, query, rdram, *ctx,
                                    {GameArgument::address(attacker), GameArgument::address(low_word(ctx->r23)),
                                     GameArgument::integer(1), GameArgument::address(one_entry),
                                     GameArgument::address(guest::read_u32(rdram, sp + query_frame_word)),
                                     GameArgument::address(low_word(ctx->r21))});
    ctx->r2 = static_cast<gpr>(static_cast<int32_t>(hits));
    return 1;
}

extern "C" void dwg_shocker_hit(uint8_t* rdram, recomp_context* ctx) {
    UpdateState& update = update_state();
    if (!update.chain_processing || static_cast<int32_t>(low_word(ctx->r3)) <= 0) return;
    const uint32_t victim = low_word(ctx->r18);
    const uint32_t attacker = low_word(ctx->r20);
    const State& live = hook_state();
    ArcSlot slot;
    if (find_arc(attacker, slot) && live.shockers[slot.port].arcs[slot.index].target == victim) {
        update.contacts[slot.port].arc_hit[slot.index] = true;
        return;
    }
    for (uint32_t port = 0; port < live.shockers.size(); ++port) {
        if (attacker == 0 || live.shockers[port].beam != attacker) continue;
        ShockerContacts& contacts = update.contacts[port];
        if (!enemy(rdram, victim) || contains(contacts, victim)) return;
        if (contacts.count == list_limit) invalid_weapon("too many native shocker contacts");
        contacts.objects[contacts.count++] = victim;
        return;
    }
}

extern "C" void dwg_shocker_hits_end(uint8_t* rdram, recomp_context* ctx, recomp_func_t* visibility,
                                     recomp_func_t* create) {
    UpdateState& update = update_state();
    if (!update.chain_processing) {
        update.hit_update_active = false;
        return;
    }
    State& live = hook_state();
    const bool any_contact = std::any_of(update.contacts.begin(), update.contacts.end(),
                                         [](const ShockerContacts& contacts) { return contacts.count != 0; });
    if (!any_contact) {
        for (ShockerRecord& record : live.shockers)
            for (Arc& arc : record.arcs) unlink_and_silence(rdram, arc);
        update.hit_update_active = false;
        return;
    }
    const uint32_t count = listed_count(rdram, *ctx, target_count, "native target count out of range");
    const uint32_t list = list_address(rdram, target_list, count);
    std::array<uint32_t, list_limit> targets{};
    for (uint32_t i = 0; i < count; ++i) targets[i] = guest::read_u32(rdram, list + 4 * i);

    for (uint32_t port = 0; port < live.shockers.size(); ++port) {
        const ShockerContacts& contacts = update.contacts[port];
        uint32_t previous = active(rdram, live.shockers[port]) && contacts.count != 0 ? contacts.objects[0] : 0;
        std::array<uint32_t, 3> chosen{};
        for (uint32_t k = 0; k < 3; ++k) {
            previous = extend_chain(rdram, *ctx, visibility, create, port, k, previous, chosen, targets, count);
            chosen[k] = previous;
        }
    }
    update.hit_update_active = false;
}
