// The modernization sidecar over live state built on the hook harness: a capture is the newest
// schema at its exact size and the independent script reads it back field by field; capture refuses
// (with nothing changed) a held writer failure, the three native scopes and a state that could not
// be restored; commit installs everything, clears what a restore invalidates and leaves
// "modernization.sav" alone until the next persist; a second commit ends the process; preparing and
// destroying changes nothing; the rendezvous and shell slots carry section 9 both ways.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <functional>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "filebytes/replace_file.hpp"
#include "guest_context.hpp"
#include "modernization/corpse_hooks.hpp"
#include "modernization/corpse_tables.hpp"
#include "modernization/economy_hooks.hpp"
#include "modernization/game_bindings.hpp"
#include "modernization/metadata_file.hpp"
#include "modernization/modernization_sidecar.hpp"
#include "modernization/modernization_state.hpp"
#include "modernization/options.hpp"
#include "modernization/quick_actions.hpp"
#include "modernization/sequence_keys.hpp"
#include "modernization/tribal_rescues.hpp"
#include "modernization/weapon_state.hpp"
#include "modernization/weapon_update.hpp"
#include "player_world.hpp"
#include "test_support/files.hpp"
#include "test_support/run_program.hpp"

namespace modernization_sidecar_test {

namespace fs = std::filesystem;
namespace mod = dwg::modernization;
using Bytes = std::vector<uint8_t>;
using dwg::state::PreparedModernization;
using player_world::game;
using player_world::object;
using player_world::player;

constexpr uint32_t kept_corpse = 0x80200000u;
constexpr uint32_t other_corpse = 0x80200100u;
constexpr int bound_slot = 2;

std::string thrown(const std::function<void()>& body) {
    try {
        body();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "nothing thrown";
}

uint64_t revision() {
    std::lock_guard lock(mod::metadata_mutex);
    return mod::save_metadata.metadata_revision;
}

mod::SlotMetadata slot(int index) {
    std::lock_guard lock(mod::metadata_mutex);
    return mod::save_metadata.slots[index];
}

// Everything the sidecar carries back at its start values; the revision keeps counting.
void reset_live_state() {
    {
        std::lock_guard lock(mod::metadata_mutex);
        mod::reset_save_metadata_locked();
        mod::clear_tribal_reconciliation_locked();
    }
    mod::quick_action_state() = {};
    mod::sprint_state() = {};
    mod::sequence_tracking() = {};
    mod::ship_part_scanner_state() = {};
    mod::health_recharge() = {};
    mod::clear_corpse_tables();
    static const auto empty_weapons = std::make_unique<dwg::modernization::weapons::State>();
    dwg::modernization::weapons::restore_state(*empty_weapons);
    dwg_end_corpse_retirement();
}

// The first player in play with character 1 and a game bound to slot 2, through the hooks that keep
// them; then the per-thread records and tables the other hooks keep.
void build_live_state() {
    player_world::lay_out(1, 4, 6000); // full health 4 × 1280 + 1024 = 6144
    player_world::memory().store_byte(game + mod::game_record_slot_byte, bound_slot);
    mod::set_aurel_health(true);
    dwg_observe_health(player_world::memory().rdram());
    {
        std::lock_guard lock(mod::metadata_mutex);
        auto& slot2 = mod::save_metadata.slots[bound_slot];
        slot2.rescue_words[70] = 0x55;
        slot2.landing_keys[0] = mod::legacy_sequence_key_bit | 0x42;
        slot2.weapon_shortcuts[1][2] = 6;
        slot2.quick_throwables[1] = 11;
        mod::save_metadata.slots[4].final_gate_unlocked = true;
        mod::bind_game(player_world::memory().rdram(), game, bound_slot);
        mod::save_metadata.pending_clear_slot = 4;
        mod::tribal_reconciliation[0].game = game;
    }
    auto& actions = mod::quick_action_state();
    actions.actions_initialized = true;
    actions.previous_quick_switch_action = true;
    actions.previous_weapon_actions = 0x0F;
    actions.pressed_weapon_actions = 0x100;
    actions.quick_grenade = {object, player, player_world::character_record(1), 5, mod::QuickGrenade::holding, 1, 10};
    mod::sprint_state() = {1.3f, object, player, 1, true};
    auto& sequence = mod::sequence_tracking();
    sequence.active_route = {12, 1, 2, 3, 4, 13, 2, 5, 6, 7, 8};
    sequence.active_key = mod::sequence_identity_key(sequence.active_route);
    sequence.active_kind = mod::SequenceKind::landing;
    auto& scanner = mod::ship_part_scanner_state();
    scanner.tracked[3] = {5, 0x80400000u, 1.0f, -2.5f, 3.0f, 7};
    scanner.frame = 9;
    scanner.audio_target = 35;
    mod::mark_corpse_retained(kept_corpse);
    dwg::modernization::weapons::hook_state().contact_bits[5] = 1;
    dwg::modernization::weapons::hook_state().debit_carry[2] = 1;
}

class ModernizationSidecar : public testing::Test {
protected:
    void SetUp() override {
        reset_live_state();
        build_live_state();
    }
    void TearDown() override {
        filebytes::fail_replace_step_for_testing(filebytes::ReplaceStep::none);
        mod::forget_save_metadata_failure_for_testing();
        mod::set_aurel_health(false);
        reset_live_state();
    }
};

// The script's "name=value" lines.
std::map<std::string, std::string> read_with_script(const Bytes& payload) {
    dwg::test::TempFolder folder("dwg-qol-sidecar");
    const fs::path file = folder.path() / "section9.bin";
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(payload.data()),
                                                static_cast<std::streamsize>(payload.size()));
    const auto result = dwg::test::run_program({DWG_PYTHON3, STATE_PAYLOADS_SCRIPT, "--read", file.string()});
    EXPECT_TRUE(result.exited && result.status == 0) << result.out << result.err;
    std::map<std::string, std::string> fields;
    std::istringstream lines(result.out);
    for (std::string line; std::getline(lines, line);) {
        const auto eq = line.find('=');
        if (eq != std::string::npos) fields[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return fields;
}

TEST_F(ModernizationSidecar, ACaptureIsTheNewestSchemaAndTheScriptReadsItBackFieldByField) {
    const Bytes payload = dwg::state::capture_modernization();
    ASSERT_EQ(payload.size(), 655836u);
    auto fields = read_with_script(payload);
    const std::string game_text = std::to_string(game);
    const std::map<std::string, std::string> expected{
        {"schema", "7"},
        {"slots[2].rescue_words[70]", "85"},
        {"slots[2].landing_keys[0]", std::to_string(mod::legacy_sequence_key_bit | 0x42)},
        {"slots[2].weapon_shortcuts[1][2]", "6"},
        {"slots[2].quick_throwables[1]", "11"},
        {"slots[4].final_gate_unlocked", "1"},
        {"bindings[0].owner", game_text},
        {"bindings[0].slot", "2"},
        {"bindings[0].metadata.rescue_words[70]", "85"},
        {"bindings[1].slot", "-1"},
        {"pending_save_slot", "-1"},
        {"pending_clear_slot", "4"},
        {"actions_initialized", "1"},
        {"previous_quick_switch_action", "1"},
        {"sprint.player", std::to_string(player)},
        {"sprint.object", std::to_string(object)},
        {"sprint.previous_mode", "1"},
        {"sprint.toggled", "1"},
        {"sequence.active_key", std::to_string(mod::sequence_identity_key({12, 1, 2, 3, 4, 13, 2, 5, 6, 7, 8}))},
        {"sequence.active_route.next_level", "13"},
        {"sequence.active_kind", "1"},
        {"sequence.pending_route.current_level", "4294967295"},
        {"scanner.tracked[3].level", "5"},
        {"scanner.tracked[3].frame", "7"},
        {"scanner.frame", "9"},
        {"scanner.audio_target", "35"},
        {"health_recharge.object", std::to_string(object)},
        {"health_recharge.stats", std::to_string(player_world::stats)},
        {"health_recharge.last_health", "6000"},
        {"health_recharge.full_health", "6144"},
        {"health_recharge.timer", "0"},
        {"quick_grenade.character_record", std::to_string(player_world::character_record(1))},
        {"quick_grenade.state", "3"},
        {"quick_grenade.quick_weapon", "10"},
        {"previous_weapon_actions", "15"},
        {"pressed_weapon_actions", "256"},
        {"completed_corpses[16384]", "1"},
        {"weapons.contact_bits[5]", "1"},
        {"weapons.debit_carry[2]", "1"},
        {"weapons.shockers[0].beam", "0"},
    };
    for (const auto& [name, value] : expected) {
        SCOPED_TRACE(name);
        EXPECT_EQ(fields[name], value);
    }
    EXPECT_EQ(std::stof(fields["sprint.multiplier"]), 1.3f);
    EXPECT_EQ(std::stof(fields["scanner.tracked[3].y"]), -2.5f);
    // Only what the state holds: one completed corpse, one contact word.
    int corpse_lines = 0, contact_lines = 0;
    for (const auto& [name, value] : fields) {
        corpse_lines += name.rfind("completed_corpses[", 0) == 0;
        contact_lines += name.rfind("weapons.contact_bits[", 0) == 0;
    }
    EXPECT_EQ(corpse_lines, 1);
    EXPECT_EQ(contact_lines, 1);
}

// What a refused capture must leave as it was.
struct LiveSnapshot {
    std::array<mod::SlotMetadata, mod::save_slot_count> slots;
    std::array<mod::GameBinding, mod::game_binding_count> bindings;
    int32_t pending_clear_slot;
    mod::QuickActionState actions = mod::quick_action_state();
    mod::SprintState sprint = mod::sprint_state();
    mod::HealthRecharge recharge = mod::health_recharge();
    std::vector<uint32_t> completed{mod::completed_corpse_words().begin(), mod::completed_corpse_words().end()};
    bool retired = mod::corpse_retired(kept_corpse);
    std::vector<uint32_t> contact_bits{dwg::modernization::weapons::hook_state().contact_bits.begin(),
                                       dwg::modernization::weapons::hook_state().contact_bits.end()};
    bool hit_update_active = dwg::modernization::weapons::update_state().hit_update_active;
    const dwg::modernization::weapons::Ignition* ignition = dwg::modernization::weapons::current_ignition();

    LiveSnapshot() {
        std::lock_guard lock(mod::metadata_mutex);
        slots = mod::save_metadata.slots;
        bindings = mod::save_metadata.bindings;
        pending_clear_slot = mod::save_metadata.pending_clear_slot;
    }
    bool operator==(const LiveSnapshot&) const = default;
};

// The registers of the held throw's weapon update: its object and player.
hook_harness::GuestContext weapon_update() {
    hook_harness::GuestContext ctx;
    ctx.set("a0", object).set("a1", player);
    return ctx;
}

// Each refusal is tried with the state otherwise saveable: the capture throws and changes nothing,
// and once the scope has closed again a capture succeeds.
TEST_F(ModernizationSidecar, CaptureRefusesInsideNativeScopesAndAStateThatCouldNotLoad) {
    struct Case {
        const char* name;
        std::function<void()> enter, leave;
        std::string message;
    };
    const std::vector<Case> cases{
        {"corpse retirement",
         [] {
             auto& m = player_world::memory();
             constexpr uint32_t record = 0x80210000u, stats = 0x80220000u;
             m.store_half(other_corpse + 0x48, 24);
             m.store_word(other_corpse + 0x4C, stats);
             m.store_word(other_corpse + 0x68, record);
             m.store_half(record + 0xA6, 0);
             m.store_byte(record + 0x55, 2);
             m.store_half(stats + 6, 0xFFF6);
             hook_harness::GuestContext ctx;
             ctx.set("a0", other_corpse);
             dwg_begin_corpse_retirement(m.rdram(), ctx.get());
             ASSERT_TRUE(mod::corpse_retirement_in_progress());
         },
         [] { dwg_end_corpse_retirement(); }, "Save requested inside native corpse retirement"},
        {"quick grenade input scope",
         [] {
             // The game's control table names the fire button; the held throw's weapon update opens
             // the scope.
             auto& m = player_world::memory();
             constexpr uint32_t control_table = 0x800A18B0u, controls = 0x80360000u;
             m.store_word(control_table, controls);
             m.store_word(controls, 0x8000);
             dwg_begin_quick_grenade_input(m.rdram(), weapon_update().get());
             ASSERT_TRUE(mod::quick_action_state().grenade_input_scoped);
         },
         [] { dwg_end_quick_grenade_input(player_world::memory().rdram(), weapon_update().get()); },
         "Save requested inside native weapon input scope"},
        {"weapon hit update", [] { dwg::modernization::weapons::update_state().hit_update_active = true; },
         [] { dwg::modernization::weapons::update_state().hit_update_active = false; },
         "Save requested inside native weapon contact"},
        {"flame contact",
         [] {
             static dwg::modernization::weapons::Ignition ignition;
             dwg::modernization::weapons::current_ignition() = &ignition;
         },
         [] { dwg::modernization::weapons::current_ignition() = nullptr; }, "Save requested inside native weapon contact"},
        {"sprint multiplier past 1.5", [] { mod::sprint_state().multiplier = 1.6f; },
         [] { mod::sprint_state().multiplier = 1.3f; }, "Invalid save-state sprint state"},
        {"two bindings of one game",
         [] {
             std::lock_guard lock(mod::metadata_mutex);
             mod::save_metadata.bindings[5].owner = game;
         },
         [] {
             std::lock_guard lock(mod::metadata_mutex);
             mod::save_metadata.bindings[5].owner = 0;
         },
         "Duplicate save-state game binding"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.enter();
        const LiveSnapshot before;
        const uint64_t revision_before = revision();
        EXPECT_EQ(thrown([] { dwg::state::capture_modernization(); }), c.message);
        EXPECT_TRUE(LiveSnapshot() == before);
        EXPECT_EQ(revision(), revision_before);
        c.leave();
        EXPECT_EQ(thrown([] { dwg::state::capture_modernization(); }), "nothing thrown");
    }
}

// The writer's stored failure ends every later capture, which changes nothing.
TEST_F(ModernizationSidecar, CaptureRefusesWithTheWritersStoredFailure) {
    dwg::test::TempFolder folder("dwg-qol-sidecar");
    reset_live_state();
    ASSERT_TRUE(mod::initialize_save_metadata(folder.path()));
    build_live_state();
    testing::internal::CaptureStderr();
    filebytes::fail_replace_step_for_testing(filebytes::ReplaceStep::sync_folder);
    {
        std::lock_guard lock(mod::metadata_mutex);
        ASSERT_TRUE(mod::persist_locked());
    }
    const LiveSnapshot before;
    const uint64_t revision_before = revision();
    const std::string failure = "File replaced, but directory durability sync failed";
    EXPECT_EQ(thrown([] { dwg::state::capture_modernization(); }), failure);
    EXPECT_EQ(thrown([] { dwg::state::capture_modernization(); }), failure) << "the failure is kept";
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(revision(), revision_before);
    EXPECT_TRUE(LiveSnapshot() == before);
    EXPECT_EQ(slot(bound_slot).rescue_words[70], 0x55);
}

fs::path metadata_file(const dwg::test::TempFolder& folder) { return folder.path() / mod::metadata_file_name; }

TEST_F(ModernizationSidecar, CommitInstallsEverythingAndLeavesTheFileForTheNextPersist) {
    const Bytes payload = dwg::state::capture_modernization();

    // Another run: the file holds other slots, other corpses and caches, a health reset pending.
    dwg::test::TempFolder folder("dwg-qol-sidecar");
    reset_live_state();
    ASSERT_TRUE(mod::initialize_save_metadata(folder.path()));
    {
        std::lock_guard lock(mod::metadata_mutex);
        mod::save_metadata.slots[0].rescue_words[3] = 9;
        ASSERT_TRUE(mod::persist_locked());
        mod::tribal_reconciliation[3].game = game;
    }
    mod::flush_save_metadata();
    const Bytes file_before = dwg::test::read_file_bytes(metadata_file(folder));
    mod::mark_corpse_retained(other_corpse);
    mod::sprint_state() = {1.5f, 0, 0, 2, false};
    mod::set_aurel_health(false);
    mod::set_aurel_health(true);
    ASSERT_TRUE(mod::health_reset_requested());
    const uint64_t revision_before = revision();

    PreparedModernization prepared(payload);
    prepared.commit();
    EXPECT_EQ(dwg::state::capture_modernization(), payload);
    EXPECT_EQ(revision(), revision_before + 1);
    EXPECT_FALSE(mod::health_reset_requested());
    EXPECT_EQ(mod::health_recharge().full_health, 6144) << "the restored recharge stands";
    {
        std::lock_guard lock(mod::metadata_mutex);
        for (const auto& entry : mod::tribal_reconciliation) EXPECT_EQ(entry, mod::TribalReconciliation{});
    }
    EXPECT_TRUE(mod::corpse_completed(kept_corpse));
    EXPECT_FALSE(mod::corpse_retired(kept_corpse)) << "retired again on its next update";
    EXPECT_FALSE(mod::corpse_completed(other_corpse));
    EXPECT_FALSE(mod::corpse_retired(other_corpse));

    mod::flush_save_metadata();
    EXPECT_EQ(dwg::test::read_file_bytes(metadata_file(folder)), file_before);
    {
        std::lock_guard lock(mod::metadata_mutex);
        ASSERT_TRUE(mod::persist_locked());
    }
    mod::flush_save_metadata();
    const auto written = mod::decode_metadata(dwg::test::read_file_bytes(metadata_file(folder)));
    ASSERT_TRUE(written.has_value());
    EXPECT_EQ((*written)[bound_slot].rescue_words[70], 0x55);
    EXPECT_EQ((*written)[0].rescue_words[3], 0);
}

TEST_F(ModernizationSidecar, ASecondCommitEndsTheProcess) {
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    const Bytes payload = dwg::state::capture_modernization();
    EXPECT_DEATH(
        {
            PreparedModernization prepared(payload);
            prepared.commit();
            prepared.commit();
        },
        "terminate called without an active exception");
}

TEST_F(ModernizationSidecar, PreparingAndDestroyingChangesNothing) {
    const Bytes before = dwg::state::capture_modernization();
    Bytes other = before;
    other[4] = 0x77; // slot 0's first rescue word
    mod::set_aurel_health(false);
    mod::set_aurel_health(true);
    const uint64_t revision_before = revision();
    { PreparedModernization prepared(other); }
    EXPECT_EQ(dwg::state::capture_modernization(), before);
    EXPECT_EQ(revision(), revision_before);
    EXPECT_TRUE(mod::health_reset_requested());
    EXPECT_TRUE(mod::corpse_retired(kept_corpse));
    std::lock_guard lock(mod::metadata_mutex);
    EXPECT_EQ(mod::tribal_reconciliation[0].game, game);
}

// A payload that parses but breaks a rule is refused before anything is installed.
TEST_F(ModernizationSidecar, PreparationRefusesAPayloadThatBreaksARule) {
    const Bytes before = dwg::state::capture_modernization();
    Bytes bad = before;
    auto state = dwg::state::parse_modernization_payload(before);
    state->scanner.frame = 0;
    bad = dwg::state::write_modernization_payload(*state);
    EXPECT_EQ(thrown([&] { PreparedModernization{bad}; }), "Invalid save-state scanner identity");
    EXPECT_EQ(thrown([&] { PreparedModernization{Bytes(before.begin(), before.end() - 4)}; }),
              "Invalid modernization state section length");
    EXPECT_EQ(dwg::state::capture_modernization(), before);
}

TEST_F(ModernizationSidecar, TheRendezvousLinkCapturesAndRestoresSectionNine) {
    dwg::state::ModernizationSidecar sidecar;
    const Bytes payload = dwg::state::capture_modernization();
    EXPECT_EQ(sidecar.capture(), payload);
    auto prepared = sidecar.prepare(payload);
    reset_live_state();
    ASSERT_NE(dwg::state::capture_modernization(), payload);
    prepared->commit();
    EXPECT_EQ(sidecar.capture(), payload);
}

// The sidecar lent to the save states, also for the rendezvous probe: prepares without touching live
// state; the link's null refuses both calls.
TEST_F(ModernizationSidecar, TheLentSidecarPreparesAndTheNullRefuses) {
    const Bytes payload = dwg::state::capture_modernization();
    const uint64_t revision_before = revision();
    dwg::state::ModernizationSidecar sidecar;
    EXPECT_NE(sidecar.prepare(payload), nullptr);
    EXPECT_EQ(dwg::state::capture_modernization(), payload);
    EXPECT_EQ(revision(), revision_before);
    EXPECT_EQ(thrown([&] { sidecar.prepare(Bytes(payload.begin(), payload.begin() + 3)); }),
              "Truncated save-state section");
    EXPECT_EQ(thrown([&] { dwg::state::NoModernizationSidecar{}.prepare(payload); }),
              dwg::state::missing_modernization_message);
    EXPECT_EQ(thrown([&] { dwg::state::NoModernizationSidecar{}.capture(); }),
              dwg::state::missing_modernization_message);
}

} // namespace modernization_sidecar_test
