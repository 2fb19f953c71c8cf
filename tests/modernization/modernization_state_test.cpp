// The modernization save-state payload: sizes, block order, the defaults older schemas leave, and
// the format errors of the reader.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "modernization/modernization_state.hpp"

namespace {

namespace mod = dwg::modernization;
using dwg::state::ModernizationState;
using dwg::state::modernization_state_sizes;
using dwg::state::parse_modernization_payload;
using dwg::state::validate_modernization_state;
using dwg::state::write_modernization_payload;

// A state with a distinct value in every block, each value inside its field's range.
std::unique_ptr<ModernizationState> sample_state() {
    auto s = std::make_unique<ModernizationState>();
    uint32_t n = 1;
    auto each = [&](mod::SlotMetadata& m) {
        for (auto& w : m.rescue_words) w = static_cast<uint16_t>(n++);
        for (auto& k : m.landing_keys) {
            k = 0x100000000ull * n + (n ^ 0x5A5A5A5Au);
            ++n;
        }
        for (auto& k : m.travel_keys) k = mod::legacy_sequence_key_bit | n++;
        m.final_gate_unlocked = (n & 1) != 0;
        for (auto& c : m.weapon_shortcuts)
            for (auto& e : c) e = static_cast<uint8_t>(n++ % 17);
        for (auto& t : m.quick_throwables) t = static_cast<uint8_t>(9 + n++ % 3);
    };
    for (auto& slot : s->slots) each(slot);
    for (auto& b : s->bindings) {
        b.owner = 0x80100000u + 0x538u * n++;
        b.slot = static_cast<int32_t>(n % 6);
        each(b.metadata);
    }
    s->pending_save_slot = 3;
    s->pending_save_game = 0x80200000u;
    s->pending_clear_slot = 5;
    s->actions_initialized = true;
    s->previous_quick_switch_action = true;
    s->sprint = {1.25f, 0x80300000u, 0x80300100u, 2, true};
    s->sequence.previous_sequence_state = 7;
    s->sequence.active_key = 0x123456789ull;
    s->sequence.active_legacy_key = 0xBEEF;
    s->sequence.active_route = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    s->sequence.active_kind = mod::SequenceKind::travel;
    s->sequence.pending_key = 0x987654321ull;
    s->sequence.pending_route = {11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1};
    s->sequence.pending_kind = mod::SequenceKind::landing;
    s->sequence.seen_skip_applied = true;
    s->sequence.committed_transition = {12, 1, 2, 3, 4};
    s->sequence.committed_transition_valid = true;
    for (auto& part : s->scanner.tracked) part = {static_cast<uint8_t>(n % 200), 0x80400000u + n, 1.5f, -2.0f,
                                                  static_cast<float>(n++), 0x500000000ull + n};
    s->scanner.frame = 0x700000001ull;
    s->scanner.level = 17;
    s->scanner.audio_target = 4;
    s->scanner.audio_countdown = 30;
    s->health_recharge = {0x80500000u, 0x80500100u, 0x80500200u, 900, 1500, 120, 60, 1};
    s->quick_grenade = {0x80600000u, 0x80600100u, 0x80600200u, 3, mod::QuickGrenade::holding, 1, 12};
    s->previous_weapon_actions = 0x1234;
    s->pressed_weapon_actions = 0x0F0F;
    for (auto& w : s->completed_corpses) w = n++ * 2654435761u;
    for (auto& w : s->weapons.contact_bits) w = n++ * 40503u;
    for (size_t i = 0; i < s->weapons.debit_carry.size(); ++i) s->weapons.debit_carry[i] = i % 2;
    for (auto& shocker : s->weapons.shockers) {
        shocker.beam = 0x80700000u + n++;
        shocker.owner = 0x80710000u + n++;
        for (auto& b : shocker.spawn) b = static_cast<uint8_t>(n++);
        for (auto& arc : shocker.arcs) arc = {n++, n++, n++};
    }
    return s;
}

uint32_t word_at(const std::vector<uint8_t>& p, size_t offset) {
    uint32_t v = 0;
    std::memcpy(&v, p.data() + offset, 4);
    return v;
}
void put_word(std::vector<uint8_t>& p, size_t offset, uint32_t v) { std::memcpy(p.data() + offset, &v, 4); }

std::string parse_error(const std::vector<uint8_t>& payload) {
    try {
        parse_modernization_payload(payload);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "(accepted)";
}

// Offsets of single fields, from the block layout.
constexpr size_t slot_block = 1284;
constexpr size_t slot0_landing_key0 = 4 + 64 * 4;
constexpr size_t slot0_final_gate = 4 + 1280;
constexpr size_t binding0_owner = 4 + 6 * slot_block;
constexpr size_t tracked_part0_level = 18236;
constexpr size_t recharge_damaged = 18592 + 28;
constexpr size_t block_e = 19500;
constexpr size_t debit_carry0 = 392748 + 65536 * 4;

TEST(ModernizationState, WritesTheNewestSchemaAtItsExactSizeAndReadsItBackUnchanged) {
    const auto state = sample_state();
    const auto payload = write_modernization_payload(*state);
    ASSERT_EQ(payload.size(), 655836u);
    EXPECT_EQ(word_at(payload, 0), 7u);
    EXPECT_EQ(word_at(payload, binding0_owner), state->bindings[0].owner);
    EXPECT_EQ(word_at(payload, slot0_final_gate), state->slots[0].final_gate_unlocked ? 1u : 0u);
    EXPECT_EQ(word_at(payload, tracked_part0_level), state->scanner.tracked[0].level);
    EXPECT_EQ(word_at(payload, tracked_part0_level + 4), state->scanner.tracked[0].object);
    EXPECT_EQ(word_at(payload, recharge_damaged - 4), 60u); // the step, before the damage flag
    EXPECT_EQ(word_at(payload, block_e), state->slots[0].rescue_words[64]);
    EXPECT_EQ(word_at(payload, debit_carry0 + 4), 1u);
    EXPECT_EQ(word_at(payload, debit_carry0 - 4), state->weapons.contact_bits.back());

    const auto parsed = parse_modernization_payload(payload);
    EXPECT_EQ(parsed->slots, state->slots);
    EXPECT_EQ(parsed->bindings, state->bindings);
    EXPECT_EQ(parsed->sprint, state->sprint);
    EXPECT_EQ(parsed->sequence.active_route.sequence_group, 11u);
    EXPECT_EQ(parsed->sequence.pending_kind, mod::SequenceKind::landing);
    EXPECT_EQ(parsed->sequence.committed_transition, state->sequence.committed_transition);
    EXPECT_EQ(parsed->scanner.tracked[11].frame, state->scanner.tracked[11].frame);
    EXPECT_EQ(parsed->health_recharge, state->health_recharge);
    EXPECT_EQ(parsed->quick_grenade, state->quick_grenade);
    EXPECT_EQ(parsed->completed_corpses, state->completed_corpses);
    EXPECT_EQ(parsed->weapons.contact_bits, state->weapons.contact_bits);
    EXPECT_EQ(parsed->weapons.shockers[3].spawn, state->weapons.shockers[3].spawn);
    EXPECT_EQ(parsed->weapons.shockers[3].arcs[2].target, state->weapons.shockers[3].arcs[2].target);
    EXPECT_EQ(write_modernization_payload(*parsed), payload);
}

TEST(ModernizationState, AU64TravelsLowWordFirst) {
    auto state = sample_state();
    state->slots[0].landing_keys[0] = 0x1122334455667788ull;
    auto payload = write_modernization_payload(*state);
    EXPECT_EQ(word_at(payload, slot0_landing_key0), 0x55667788u);
    EXPECT_EQ(word_at(payload, slot0_landing_key0 + 4), 0x11223344u);

    put_word(payload, slot0_landing_key0, 0x00000002u);
    put_word(payload, slot0_landing_key0 + 4, 0x00000001u);
    EXPECT_EQ(parse_modernization_payload(payload)->slots[0].landing_keys[0], 0x100000002ull);
}

// Each older schema is a prefix of the newest with its own schema word; what it lacks keeps its
// default.
TEST(ModernizationState, OlderSchemasReadWithDefaultsForWhatTheyLack) {
    const auto full = write_modernization_payload(*sample_state());
    const ModernizationState defaults;
    for (uint32_t schema = 1; schema <= 7; ++schema) {
        SCOPED_TRACE("schema " + std::to_string(schema));
        std::vector<uint8_t> payload(full.begin(), full.begin() + modernization_state_sizes[schema - 1]);
        put_word(payload, 0, schema);
        const auto parsed = parse_modernization_payload(payload);
        EXPECT_EQ(parsed->slots[5].travel_keys, sample_state()->slots[5].travel_keys);
        if (schema < 2) { EXPECT_EQ(parsed->health_recharge, defaults.health_recharge); }
        if (schema < 2) { EXPECT_EQ(parsed->health_recharge.last_health, -1); }
        if (schema < 3) {
            EXPECT_EQ(parsed->slots[0].weapon_shortcuts, defaults.slots[0].weapon_shortcuts);
            EXPECT_EQ(parsed->bindings[7].metadata.weapon_shortcuts, defaults.slots[0].weapon_shortcuts);
            EXPECT_EQ(parsed->previous_weapon_actions, 0);
            EXPECT_EQ(parsed->quick_grenade.state, 0);
        }
        if (schema < 4) {
            EXPECT_EQ(parsed->quick_grenade.quick_weapon, 8);
            for (const auto& slot : parsed->slots)
                for (uint8_t t : slot.quick_throwables) EXPECT_EQ(t, 8);
            for (const auto& b : parsed->bindings)
                for (uint8_t t : b.metadata.quick_throwables) EXPECT_EQ(t, 8);
        }
        if (schema < 5) {
            for (int i = mod::legacy_rescue_word_count; i < mod::rescue_word_count; ++i) {
                ASSERT_EQ(parsed->slots[2].rescue_words[i], 0) << i;
                ASSERT_EQ(parsed->bindings[4].metadata.rescue_words[i], 0) << i;
            }
            EXPECT_EQ(parsed->slots[2].rescue_words[63], sample_state()->slots[2].rescue_words[63]);
        }
        if (schema < 6) { EXPECT_EQ(parsed->completed_corpses, defaults.completed_corpses); }
        if (schema < 7) {
            EXPECT_EQ(parsed->weapons.contact_bits, defaults.weapons.contact_bits);
            EXPECT_EQ(parsed->weapons.shockers[0].beam, 0u);
        }
        if (schema == 7) { EXPECT_EQ(write_modernization_payload(*parsed), full); }
    }
}

TEST(ModernizationState, FormatErrors) {
    const auto full = write_modernization_payload(*sample_state());
    const std::string range = "Save-state integer or boolean is outside its field range";
    struct Case {
        const char* name;
        size_t size;             // bytes kept from the full payload
        uint32_t schema;         // written as the schema word
        size_t offset;           // one word replaced, unless offset is 0
        uint32_t value;
        std::string message;
    };
    const std::vector<Case> cases{
        {"schema 8", full.size(), 8, 0, 0, "Unsupported modernization state schema"},
        {"schema 0", full.size(), 0, 0, 0, "Unsupported modernization state schema"},
        {"one word short", 655832, 7, 0, 0, "Invalid modernization state section length"},
        {"schema 1 with a word more", 18596, 1, 0, 0, "Invalid modernization state section length"},
        {"schema 6 at schema 7's size", full.size(), 6, 0, 0, "Invalid modernization state section length"},
        {"no schema word", 3, 7, 0, 0, "Truncated save-state section"},
        {"bool word 2", full.size(), 7, slot0_final_gate, 2, range},
        {"bool byte 2", full.size(), 7, recharge_damaged, 2, range},
        {"rescue word 0x10000", full.size(), 7, 4, 0x10000, range},
        {"per-region rescue word 0x10000", full.size(), 7, block_e, 0x10000, range},
        {"ship-part level 256", full.size(), 7, tracked_part0_level, 256, range},
        {"debit carry 256", full.size(), 7, debit_carry0, 256, range},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> payload(full.begin(), full.begin() + std::min(c.size, full.size()));
        payload.resize(c.size);
        if (payload.size() >= 4) put_word(payload, 0, c.schema);
        if (c.offset != 0) put_word(payload, c.offset, c.value);
        EXPECT_EQ(parse_error(payload), c.message);
    }
}

std::vector<uint8_t> script_payload(uint32_t schema) {
    std::ifstream in(std::string(STATE_PAYLOADS_DIR) + "/schema" + std::to_string(schema) + ".bin", std::ios::binary);
    EXPECT_TRUE(in) << "schema " << schema;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The payloads of the independent script: every value follows a rule of its position (see
// modernization_state/make_payloads.py); what a schema lacks has its default.
TEST(ModernizationState, TheScriptsPayloadsOfEverySchemaParse) {
    const ModernizationState defaults;
    std::vector<uint8_t> newest;
    for (uint32_t schema = 1; schema <= 7; ++schema) {
        SCOPED_TRACE("schema " + std::to_string(schema));
        const auto payload = script_payload(schema);
        ASSERT_EQ(payload.size(), modernization_state_sizes[schema - 1]);
        const auto s = parse_modernization_payload(payload);
        for (int m = 0; m < 14; ++m) {
            const auto& meta = m < 6 ? s->slots[m] : s->bindings[m - 6].metadata;
            ASSERT_EQ(meta.rescue_words[63], (m * 2048 + 63) & 0xFFFF) << m;
            ASSERT_EQ(meta.landing_keys[5], (uint64_t(m + 1) << 32) | 5) << m;
            ASSERT_EQ(meta.travel_keys[63], mod::legacy_sequence_key_bit | uint64_t(m * 64 + 64)) << m;
            ASSERT_EQ(meta.final_gate_unlocked, (m & 1) != 0) << m;
            ASSERT_EQ(meta.weapon_shortcuts[2][3], schema >= 3 ? (m + 11) % 17 : 0) << m;
            ASSERT_EQ(meta.quick_throwables[1], schema >= 4 ? 10 : 8) << m;
            ASSERT_EQ(meta.rescue_words[2047], schema >= 5 ? (m * 2048 + 2047) & 0xFFFF : 0) << m;
        }
        EXPECT_EQ(s->bindings[7].owner, 0x80100000u + 7 * 0x538u);
        EXPECT_EQ(s->bindings[0].slot, -1);
        EXPECT_EQ(s->pending_clear_slot, -1);
        EXPECT_TRUE(s->sprint.toggled);
        EXPECT_FALSE(s->previous_sprint_action);
        EXPECT_EQ(s->sprint.multiplier, 1.25f);
        EXPECT_EQ(s->sprint.player, 0x80300100u);
        EXPECT_EQ(s->sequence.active_key, 0x500000003ull);
        EXPECT_EQ(s->sequence.pending_route.sequence_group, 1u);
        EXPECT_EQ(s->sequence.committed_transition.mode, 4);
        EXPECT_EQ(s->scanner.tracked[11].z, 2.0f);
        EXPECT_EQ(s->scanner.tracked[11].frame, (11ull << 32) | 7);
        EXPECT_EQ(s->scanner.frame, 0x900000001ull);
        EXPECT_EQ(s->scanner.audio_countdown, 30);
        if (schema >= 2) {
            EXPECT_EQ(s->health_recharge.full_health, 1500);
            EXPECT_EQ(s->health_recharge.damaged, 1);
        } else {
            EXPECT_EQ(s->health_recharge, defaults.health_recharge);
            EXPECT_EQ(s->health_recharge.last_health, -1);
        }
        EXPECT_EQ(s->quick_grenade.state, schema >= 3 ? 2 : 0);
        EXPECT_EQ(s->pressed_weapon_actions, schema >= 3 ? 0x0F0F : 0);
        EXPECT_EQ(s->quick_grenade.quick_weapon, schema >= 4 ? 12 : 8);
        EXPECT_EQ(s->completed_corpses[65535], schema >= 6 ? uint32_t(65535u * 2654435761u) : 0u);
        EXPECT_EQ(s->weapons.contact_bits[65535], schema >= 7 ? uint32_t(65535u * 40503u) : 0u);
        EXPECT_EQ(s->weapons.debit_carry[15], schema >= 7 ? 1 : 0);
        EXPECT_EQ(s->weapons.shockers[3].spawn[43], schema >= 7 ? (3 * 44 + 43) & 0xFF : 0);
        EXPECT_EQ(s->weapons.shockers[3].arcs[2].target, schema >= 7 ? 36u : 0u);
        if (schema == 7) { EXPECT_EQ(write_modernization_payload(*s), payload); }
    }
}

// A state every rule accepts, with a tracked health recharge and a held quick grenade.
std::unique_ptr<ModernizationState> valid_state() {
    auto s = std::make_unique<ModernizationState>();
    s->sprint.multiplier = 1.0f;
    s->scanner.frame = 1;
    s->health_recharge = {0x80500000u, 0x80500100u, 0x80500200u, 900, 2304, 1800, 100, 0};
    s->quick_grenade = {0x80600000u, 0x80600100u, 0x80600202u, 3, mod::QuickGrenade::holding, 1, 14};
    s->bindings[0].owner = 0x80100000u;
    s->bindings[0].slot = 2;
    s->slots[1].landing_keys[0] = mod::max_identity_key;
    s->slots[1].travel_keys[0] = mod::legacy_sequence_key_bit | 0xFFFF;
    s->scanner.audio_target = 43;
    return s;
}

std::string validation_error(const ModernizationState& state) {
    try {
        validate_modernization_state(state);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "(accepted)";
}

TEST(ModernizationState, ValidationOneMutationPerRule) {
    ASSERT_EQ(validation_error(*valid_state()), "(accepted)");
    ASSERT_EQ(validation_error(*parse_modernization_payload(write_modernization_payload(*valid_state()))), "(accepted)");
    const std::string owner = "Invalid save-state modernization owner address";
    const std::string grenade = "Invalid quick grenade continuation";
    const std::string recharge = "Invalid health recharge state";
    const std::string slot = "Invalid save-state game slot";
    const std::string sprint = "Invalid save-state sprint state";
    const std::string route = "Invalid save-state cinematic route identity";
    const std::string scanner = "Invalid save-state scanner identity";
    const std::string accepted = "(accepted)";
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* name;
        std::function<void(ModernizationState&)> mutate;
        std::string message;
    };
    const std::vector<Case> cases{
        {"grenade object unaligned", [](auto& s) { s.quick_grenade.object = 0x80600002u; }, owner},
        {"grenade player past its bound", [](auto& s) { s.quick_grenade.player = 0x807FFA2Cu; }, owner},
        {"grenade state 4", [](auto& s) { s.quick_grenade.state = 4; }, grenade},
        {"grenade previous weapon 16", [](auto& s) { s.quick_grenade.previous_weapon = 16; }, grenade},
        {"grenade quick weapon 13", [](auto& s) { s.quick_grenade.quick_weapon = 13; }, grenade},
        {"previous weapon actions 0x400", [](auto& s) { s.previous_weapon_actions = 0x400; }, grenade},
        {"pressed weapon actions 0x400", [](auto& s) { s.pressed_weapon_actions = 0x400; }, grenade},
        {"idle grenade with an object", [](auto& s) { s.quick_grenade.state = 0; }, grenade},
        {"idle grenade, all clear", [](auto& s) { s.quick_grenade = {}; }, accepted},
        {"held grenade without a player", [](auto& s) { s.quick_grenade.player = 0; }, grenade},
        {"held grenade, odd character record", [](auto& s) { s.quick_grenade.character_record = 0x80600203u; }, grenade},
        {"inactive recharge with a timer",
         [](auto& s) { s.health_recharge = {}; s.health_recharge.timer = 1; }, "Invalid inactive health recharge state"},
        {"inactive recharge, all clear", [](auto& s) { s.health_recharge = {}; }, accepted},
        {"recharge object past its bound", [](auto& s) { s.health_recharge.object = 0x807FFF98u; }, owner},
        {"recharge stats 0", [](auto& s) { s.health_recharge.stats = 0; }, recharge},
        {"recharge health address odd", [](auto& s) { s.health_recharge.health_address = 0x80500201u; }, recharge},
        {"last health 32768", [](auto& s) { s.health_recharge.last_health = 32768; }, recharge},
        {"full health 1500", [](auto& s) { s.health_recharge.full_health = 1500; }, recharge},
        {"timer 5401", [](auto& s) { s.health_recharge.timer = 5401; }, recharge},
        {"timer 1800 with step 0", [](auto& s) { s.health_recharge.step = 0; }, recharge},
        {"timer 1799 with a step", [](auto& s) { s.health_recharge.timer = 1799; }, recharge},
        {"step at full health - 255", [](auto& s) { s.health_recharge.step = 2304 - 255; }, recharge},
        {"damage flag with a timer", [](auto& s) { s.health_recharge.damaged = 1; }, recharge},
        {"slot quick throwable 13", [](auto& s) { s.slots[4].quick_throwables[2] = 13; }, "Invalid saved quick throwable"},
        {"slot quick throwable 15", [](auto& s) { s.slots[4].quick_throwables[0] = 15; }, "Invalid saved quick throwable"},
        {"slot weapon shortcut 17", [](auto& s) { s.slots[0].weapon_shortcuts[2][3] = 17; }, "Invalid saved weapon shortcut"},
        {"landing key past the identities",
         [](auto& s) { s.slots[5].landing_keys[63] = mod::max_identity_key + 1; }, "Invalid saved landing identity"},
        {"travel legacy id 0",
         [](auto& s) { s.slots[5].travel_keys[0] = mod::legacy_sequence_key_bit; }, "Invalid saved travel identity"},
        {"binding owner unaligned", [](auto& s) { s.bindings[3].owner = 0x80100002u; }, owner},
        {"binding slot 6", [](auto& s) { s.bindings[3].slot = 6; }, slot},
        {"binding shortcut 17",
         [](auto& s) { s.bindings[7].metadata.weapon_shortcuts[0][0] = 17; }, "Invalid saved weapon shortcut"},
        {"two bindings with one owner",
         [](auto& s) { s.bindings[5].owner = s.bindings[0].owner; }, "Duplicate save-state game binding"},
        {"two bindings with owner 0", [](auto& s) { s.bindings[0].owner = 0; }, accepted},
        {"pending save slot -2", [](auto& s) { s.pending_save_slot = -2; }, slot},
        {"pending clear slot 6", [](auto& s) { s.pending_clear_slot = 6; }, slot},
        {"pending save game past its bound", [](auto& s) { s.pending_save_game = 0x807FFEA8u; }, owner},
        {"sprint player past its bound", [](auto& s) { s.sprint.player = 0x807FFA40u; }, owner},
        {"sprint object in KSEG1", [](auto& s) { s.sprint.object = 0xA0000000u; }, owner},
        {"sprint mode 3", [](auto& s) { s.sprint.previous_mode = 3; }, sprint},
        {"sprint multiplier 1.6", [](auto& s) { s.sprint.multiplier = 1.6f; }, sprint},
        {"sprint multiplier NaN", [nan](auto& s) { s.sprint.multiplier = nan; }, sprint},
        {"sprint multiplier 0.99", [](auto& s) { s.sprint.multiplier = 0.99f; }, sprint},
        {"active kind 3", [](auto& s) { s.sequence.active_kind = static_cast<mod::SequenceKind>(3); }, route},
        {"pending kind 3", [](auto& s) { s.sequence.pending_kind = static_cast<mod::SequenceKind>(3); }, route},
        {"all-ones route with key 5", [](auto& s) { s.sequence.active_key = 5; }, route},
        {"pending all-ones route with key 5", [](auto& s) { s.sequence.pending_key = 5; }, route},
        {"route with its key",
         [](auto& s) {
             s.sequence.active_route = {12, 1, 2, 3, 4, 13, 2, 5, 6, 7, 8};
             s.sequence.active_key = mod::sequence_identity_key(s.sequence.active_route);
         },
         accepted},
        {"route with another key",
         [](auto& s) {
             s.sequence.active_route = {12, 1, 2, 3, 4, 13, 2, 5, 6, 7, 8};
             s.sequence.active_key = mod::sequence_identity_key(s.sequence.active_route) + 1;
         },
         route},
        {"committed transition character 4",
         [](auto& s) {
             s.sequence.committed_transition = {511, 4, 31, 255, 127};
             s.sequence.committed_transition_valid = true;
         },
         route},
        {"committed transition at its bounds",
         [](auto& s) {
             s.sequence.committed_transition = {511, 3, 31, 255, 127};
             s.sequence.committed_transition_valid = true;
         },
         accepted},
        {"tracked part object past its bound", [](auto& s) { s.scanner.tracked[11].object = 0x80800000u; }, owner},
        {"tracked part y infinite",
         [](auto& s) { s.scanner.tracked[3].y = std::numeric_limits<float>::infinity(); },
         "Invalid save-state scanner position"},
        {"scanner frame 0", [](auto& s) { s.scanner.frame = 0; }, scanner},
        {"scanner audio target 31", [](auto& s) { s.scanner.audio_target = 31; }, scanner},
        {"scanner audio target 44", [](auto& s) { s.scanner.audio_target = 44; }, scanner},
        {"scanner audio target 255", [](auto& s) { s.scanner.audio_target = 255; }, accepted},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto state = valid_state();
        c.mutate(*state);
        EXPECT_EQ(validation_error(*state), c.message);
    }
}

} // namespace
