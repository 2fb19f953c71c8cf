// The save transaction hooks on synthetic game records: a table of binding scenarios (new game,
// load, eviction, both copy texts of the front end, save, clear, erase and the refused inputs), the
// sequence keys and the weapon-shortcut query. Each test starts from a fresh start-up load in a
// scratch folder, so persist writes a real file.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "guest_context.hpp"
#include "guest_memory.hpp"
#include "modernization/game_bindings.hpp"
#include "modernization/metadata_file.hpp"
#include "modernization/save_slot_hooks.hpp"
#include "modernization/sequence_keys.hpp"
#include "recomp.h"
#include "test_support/files.hpp"

namespace save_slot_hooks_test {

using namespace dwg::modernization;
using hook_harness::GuestContext;

hook_harness::GuestMemory& memory() { return hook_harness::shared_guest_memory(); }

constexpr uint32_t current_game_word = 0x800FD7D4u;
constexpr uint32_t stack_pointer = 0x80300000u;

// Game record i, laid out one after another as the game's record array.
uint32_t record(int i) { return 0x80200000u + static_cast<uint32_t>(i) * game_record_size; }

void set_record_slot(uint32_t game, int slot) { memory().store_byte(game + 3, static_cast<uint8_t>(slot)); }

void play(uint32_t game) { memory().store_word(current_game_word, game); }

// Metadata told apart by a marker in several fields.
SlotMetadata marked(uint64_t marker) {
    SlotMetadata metadata;
    metadata.landing_keys[0] = marker;
    metadata.travel_keys[5] = marker + 1;
    metadata.rescue_words[3] = static_cast<uint16_t>(marker);
    metadata.weapon_shortcuts[1] = {static_cast<uint8_t>(marker % 16 + 1), 0, 3, 0};
    metadata.quick_throwables[2] = 14;
    return metadata;
}

SaveMetadataState state_now() {
    std::lock_guard lock(metadata_mutex);
    return save_metadata;
}

const GameBinding* bound(const SaveMetadataState& state, uint32_t owner) {
    for (const GameBinding& binding : state.bindings) {
        if (binding.owner == owner) return &binding;
    }
    return nullptr;
}

// The hooks as the recompiler configuration calls them, registers set by name.
void new_game(uint32_t game) { dwg_begin_default_game(memory().rdram(), GuestContext().set("a0", game).get()); }

void load(uint32_t game, int slot) {
    set_record_slot(game, slot);
    memory().store_word(stack_pointer + 0x30, static_cast<uint32_t>(slot));
    memory().store_word(stack_pointer + 0x34, game);
    dwg_finish_game_load(memory().rdram(), GuestContext().set("sp", stack_pointer).get());
}

void save(uint32_t game, int slot) {
    set_record_slot(game, slot);
    GuestContext ctx;
    ctx.set("a0", static_cast<uint32_t>(slot)).set("a1", game);
    dwg_begin_game_save(memory().rdram(), ctx.get());
    dwg_finish_game_save(memory().rdram(), ctx.get());
    dwg_end_game_save(memory().rdram(), ctx.get());
}

// Continue: v1 points just past the preview record, v0 is the active game.
void continue_copy(uint32_t preview, uint32_t active) {
    GuestContext context;
    context.set("v1", preview + game_record_size).set("v0", active);
    recomp_context* ctx = context.get();
    dwg_copy_game_binding(memory().rdram(), (uint32_t)ctx->r3 - 0x538U, (uint32_t)ctx->r2);
}

// Copy and rename: t0 is the record array, s1 points at the chosen record's index, s0 the
// destination.
void selection_copy(int source_index, uint32_t destination) {
    constexpr uint32_t index_byte = 0x80310003u;
    memory().store_byte(index_byte, static_cast<uint8_t>(source_index));
    GuestContext context;
    context.set("t0", record(0)).set("s1", index_byte).set("s0", destination);
    recomp_context* ctx = context.get();
    uint8_t* rdram = memory().rdram();
    dwg_copy_game_binding(rdram, (uint32_t)ctx->r8 + (uint32_t)MEM_BU(0, ctx->r17) * 0x538U, (uint32_t)ctx->r16);
}

// Work done in a game: the binding's working copy changes, as the features write it.
void progress(uint32_t game, uint64_t marker) {
    std::lock_guard lock(metadata_mutex);
    GameBinding* binding = binding_of(game);
    ASSERT_NE(binding, nullptr);
    binding->metadata = marked(marker);
}

template <typename Body>
std::string thrown_by(Body body) {
    try {
        body();
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "";
}

class SaveSlotHooks : public testing::Test {
protected:
    void SetUp() override {
        memory().clear();
        ASSERT_TRUE(initialize_save_metadata(folder_.path()));
        std::lock_guard lock(metadata_mutex);
        for (int slot = 0; slot < save_slot_count; ++slot) {
            save_metadata.slots[slot] = marked(100 + slot);
        }
    }
    // The writer must be done with the scratch folder before it goes.
    void TearDown() override { flush_save_metadata(); }

public:
    // The slots as the file on disk holds them, once the writer is done.
    SlotImages written_slots() {
        flush_save_metadata();
        const auto image = dwg::test::read_file_bytes(folder_.path() / metadata_file_name);
        const auto slots = decode_metadata(image);
        EXPECT_TRUE(slots.has_value());
        return slots.value_or(SlotImages{});
    }

private:
    dwg::test::TempFolder folder_{"dwg-qol-hooks"};
};

struct Scenario {
    const char* name;
    std::function<void(SaveSlotHooks&)> run;
};

TEST_F(SaveSlotHooks, BindingScenarios) {
    const std::vector<Scenario> scenarios = {
        {"a new game starts empty and unsaved",
         [](SaveSlotHooks&) {
             new_game(record(0));
             const auto state = state_now();
             ASSERT_NE(bound(state, record(0)), nullptr);
             EXPECT_EQ(bound(state, record(0))->slot, -1);
             EXPECT_TRUE(bound(state, record(0))->metadata == SlotMetadata{});
         }},
        {"slot 2 loaded into a never-saved record takes slot 2's metadata",
         [](SaveSlotHooks&) {
             new_game(record(0));
             progress(record(0), 7);
             load(record(0), 2);
             const auto state = state_now();
             EXPECT_EQ(bound(state, record(0))->slot, 2);
             EXPECT_TRUE(bound(state, record(0))->metadata == marked(102));
             EXPECT_EQ(&state.bindings[0], bound(state, record(0))); // the same binding, reloaded
         }},
        {"a ninth record evicts the first binding neither in play nor being saved",
         [](SaveSlotHooks&) {
             load(record(0), 1); // the current game
             load(record(1), 2); // being saved
             new_game(record(2));
             load(record(3), 4); // the first one that may go
             load(record(4), 5);
             for (int i = 5; i < 8; ++i) new_game(record(i));
             play(record(0));
             GuestContext save_ctx;
             save_ctx.set("a0", 2).set("a1", record(1));
             dwg_begin_game_save(memory().rdram(), save_ctx.get());
             new_game(record(8));
             const auto state = state_now();
             EXPECT_EQ(state.bindings[3].owner, record(8));
             EXPECT_EQ(state.bindings[3].slot, -1);
             EXPECT_TRUE(state.bindings[3].metadata == SlotMetadata{});
             EXPECT_EQ(state.bindings[4].owner, record(4));
             EXPECT_EQ(bound(state, record(3)), nullptr);
             EXPECT_EQ(state.pending_save_game, record(1));
         }},
        {"eight unsaved records leave no binding to take",
         [](SaveSlotHooks&) {
             for (int i = 0; i < 8; ++i) new_game(record(i));
             const auto before = state_now();
             EXPECT_EQ(thrown_by([] { new_game(record(8)); }), "QoL save bindings exhausted by live unsaved owners");
             const auto after = state_now();
             EXPECT_TRUE(after.bindings == before.bindings);
             EXPECT_TRUE(after.slots == before.slots);
         }},
        {"Continue copies the preview's working metadata into the active game",
         [](SaveSlotHooks&) {
             load(record(0), 1); // the preview
             progress(record(0), 9);
             set_record_slot(record(1), 1);
             play(record(1));
             continue_copy(record(0), record(1));
             const auto state = state_now();
             EXPECT_EQ(bound(state, record(1))->slot, 1);
             EXPECT_TRUE(bound(state, record(1))->metadata == marked(9));
         }},
        {"Continue from an unsaved preview starts the active game empty",
         [](SaveSlotHooks&) {
             new_game(record(0));
             progress(record(0), 9);
             set_record_slot(record(1), 1);
             play(record(1));
             continue_copy(record(0), record(1));
             const auto state = state_now();
             EXPECT_EQ(bound(state, record(1))->slot, -1);
             EXPECT_TRUE(bound(state, record(1))->metadata == SlotMetadata{});
         }},
        {"copy into another slot carries the source's progress tied to the destination's slot",
         [](SaveSlotHooks&) {
             load(record(2), 0);
             progress(record(2), 11);
             const uint32_t destination = record(6);
             set_record_slot(destination, 4);
             play(destination);
             selection_copy(2, destination);
             const auto state = state_now();
             EXPECT_EQ(bound(state, destination)->slot, 4);
             EXPECT_TRUE(bound(state, destination)->metadata == marked(11));
             EXPECT_TRUE(state.slots[4] == marked(104)); // nothing committed before the save
         }},
        {"copy from a record whose slot byte no longer matches its binding starts empty",
         [](SaveSlotHooks&) {
             load(record(2), 0);
             progress(record(2), 11);
             set_record_slot(record(2), 3);
             set_record_slot(record(6), 4);
             play(record(6));
             selection_copy(2, record(6));
             const auto state = state_now();
             EXPECT_EQ(bound(state, record(6))->slot, -1);
             EXPECT_TRUE(bound(state, record(6))->metadata == SlotMetadata{});
         }},
        {"a save of slot 3 reaches every live binding of slot 3 and persists once",
         [](SaveSlotHooks& test) {
             load(record(0), 3);
             load(record(1), 3);
             load(record(2), 5);
             progress(record(0), 21);
             play(record(0));
             const uint64_t revision = state_now().metadata_revision;
             save(record(0), 3);
             const auto state = state_now();
             EXPECT_EQ(state.metadata_revision, revision + 1);
             EXPECT_TRUE(state.slots[3] == marked(21));
             EXPECT_TRUE(bound(state, record(1))->metadata == marked(21));
             EXPECT_TRUE(bound(state, record(2))->metadata == marked(105));
             EXPECT_EQ(state.pending_save_slot, -1);
             EXPECT_EQ(state.pending_save_game, 0u);
             EXPECT_TRUE(test.written_slots() == state.slots);
         }},
        {"a new game saved into slot 0 commits its progress and is tied to the slot",
         [](SaveSlotHooks&) {
             new_game(record(0));
             progress(record(0), 30);
             play(record(0));
             save(record(0), 0);
             const auto state = state_now();
             EXPECT_EQ(bound(state, record(0))->slot, 0);
             EXPECT_TRUE(state.slots[0] == marked(30));
         }},
        {"a save of a record with no binding binds it to its slot first",
         [](SaveSlotHooks&) {
             save(record(5), 2);
             const auto state = state_now();
             EXPECT_EQ(bound(state, record(5))->slot, 2);
             EXPECT_TRUE(state.slots[2] == marked(102));
         }},
        {"a clear is applied only when s0 says 127",
         [](SaveSlotHooks& test) {
             load(record(0), 2);
             load(record(1), 4);
             dwg_begin_game_clear(memory().rdram(), GuestContext().set("a0", 2).get());
             const auto before = state_now();
             dwg_finish_game_clear(memory().rdram(), GuestContext().set("s0", 126).get());
             dwg_finish_game_clear(memory().rdram(), GuestContext().set64("s0", 0x100000000ull + 127).get());
             const auto kept = state_now();
             EXPECT_TRUE(kept.slots == before.slots);
             EXPECT_TRUE(kept.bindings == before.bindings);
             EXPECT_EQ(kept.pending_clear_slot, 2);
             dwg_finish_game_clear(memory().rdram(), GuestContext().set("s0", 127).get());
             const auto cleared = state_now();
             EXPECT_TRUE(cleared.slots[2] == SlotMetadata{});
             EXPECT_EQ(bound(cleared, record(0)), nullptr);
             EXPECT_EQ(bound(cleared, record(1))->slot, 4);
             EXPECT_EQ(cleared.pending_clear_slot, -1);
             EXPECT_TRUE(test.written_slots() == cleared.slots);
         }},
        {"an erase is applied only when s4 says 8",
         [](SaveSlotHooks& test) {
             load(record(0), 2);
             new_game(record(1));
             GuestContext save_ctx;
             save_ctx.set("a0", 5).set("a1", record(0));
             dwg_begin_game_save(memory().rdram(), save_ctx.get());
             const auto before = state_now();
             dwg_finish_all_game_clear(memory().rdram(), GuestContext().set("s4", 7).get());
             EXPECT_TRUE(state_now().bindings == before.bindings);
             EXPECT_TRUE(state_now().slots == before.slots);
             dwg_finish_all_game_clear(memory().rdram(), GuestContext().set("s4", 8).get());
             const auto erased = state_now();
             EXPECT_TRUE(erased.slots == SlotImages{});
             EXPECT_TRUE(erased.bindings == SaveMetadataState{}.bindings);
             EXPECT_EQ(erased.pending_save_slot, 5); // pending values stay
             EXPECT_EQ(erased.pending_save_game, record(0));
             EXPECT_TRUE(test.written_slots() == SlotImages{});
         }},
        {"the record in play follows its slot byte unless it is being saved",
         [](SaveSlotHooks&) {
             load(record(0), 1);
             progress(record(0), 40);
             play(record(0));
             GuestContext save_ctx;
             save_ctx.set("a0", 3).set("a1", record(0));
             dwg_begin_game_save(memory().rdram(), save_ctx.get());
             set_record_slot(record(0), 3);
             {
                 std::lock_guard lock(metadata_mutex);
                 EXPECT_TRUE(active_binding(memory().rdram())->metadata == marked(40));
             }
             dwg_end_game_save(memory().rdram(), save_ctx.get());
             std::lock_guard lock(metadata_mutex);
             const GameBinding* binding = active_binding(memory().rdram());
             EXPECT_EQ(binding->slot, 3);
             EXPECT_TRUE(binding->metadata == marked(103));
         }},
    };
    for (const Scenario& scenario : scenarios) {
        SCOPED_TRACE(scenario.name);
        memory().clear();
        {
            std::lock_guard lock(metadata_mutex);
            save_metadata.bindings = SaveMetadataState{}.bindings;
            save_metadata.pending_save_slot = -1;
            save_metadata.pending_save_game = 0;
            save_metadata.pending_clear_slot = -1;
            for (int slot = 0; slot < save_slot_count; ++slot) {
                save_metadata.slots[slot] = marked(100 + slot);
            }
        }
        scenario.run(*this);
    }
}

// Bad registers and records: the Part's message or nothing at all, the state as it was, and no
// access outside guest memory.
TEST_F(SaveSlotHooks, RefusedInputsChangeNothing) {
    load(record(0), 1);
    play(record(1));
    set_record_slot(record(1), 1);
    const auto before = state_now();
    uint8_t* rdram = memory().rdram();
    const uint32_t last_record = 0x80800000u - game_record_size;

    struct Refused {
        const char* what;
        std::function<void()> call;
        const char* message; // "" when the hook does nothing
    };
    const std::vector<Refused> cases = {
        {"new game past the end of RDRAM", [] { new_game(0x80800000u - game_record_size + 1); },
         "Invalid new-game metadata owner"},
        {"new game at a user-segment address", [] { new_game(0x00200000u); }, "Invalid new-game metadata owner"},
        {"new game at a mapped-segment address", [] { new_game(0xC0200000u); }, "Invalid new-game metadata owner"},
        {"copy without guest memory", [] { dwg_copy_game_binding(nullptr, record(0), record(1)); },
         "Invalid native save selection copy"},
        {"copy from an unaligned record", [=] { dwg_copy_game_binding(rdram, record(0) + 2, record(1)); },
         "Invalid native save selection copy"},
        {"copy from past the end", [=] { dwg_copy_game_binding(rdram, last_record + 4, record(1)); },
         "Invalid native save selection copy"},
        {"copy into a user-segment address", [=] { dwg_copy_game_binding(rdram, record(0), 0x00200000u); },
         "Invalid native save selection copy"},
        {"copy into a record that is not in play", [=] { dwg_copy_game_binding(rdram, record(0), record(2)); },
         "Invalid native save selection copy"},
        {"load of a slot above 5", [] { load(record(2), 6); }, ""},
        {"load with a negative slot", [] { load(record(2), -1); }, ""},
        {"load whose record says another slot",
         [=] {
             memory().store_word(stack_pointer + 0x30, 2);
             memory().store_word(stack_pointer + 0x34, record(1)); // its byte says 1
             dwg_finish_game_load(rdram, GuestContext().set("sp", stack_pointer).get());
         },
         ""},
        {"load of a record past the end",
         [=] {
             memory().store_word(stack_pointer + 0x30, 1);
             memory().store_word(stack_pointer + 0x34, 0x807FFFFDu);
             dwg_finish_game_load(rdram, GuestContext().set("sp", stack_pointer).get());
         },
         ""},
        {"load with a frame past the end",
         [=] {
             // Words that would name a good load lie just past the 8 MiB: the hook must not read them.
             const uint32_t past[2] = {1, record(1)};
             std::memcpy(rdram + 0x800000u, past, sizeof past);
             dwg_finish_game_load(rdram, GuestContext().set("sp", 0x807FFFD0u).get());
             std::memset(rdram + 0x800000u, 0, sizeof past);
         },
         ""},
        {"load with a frame outside RDRAM",
         [=] { dwg_finish_game_load(rdram, GuestContext().set("sp", 0x00100000u).get()); }, ""},
    };
    for (const Refused& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(thrown_by(c.call), c.message);
        const auto after = state_now();
        EXPECT_TRUE(after.bindings == before.bindings);
        EXPECT_TRUE(after.slots == before.slots);
        EXPECT_EQ(after.pending_save_slot, -1);
        EXPECT_EQ(after.pending_save_game, 0u);
    }
    // The first whole record below the end is accepted.
    new_game(last_record);
    EXPECT_EQ(bound(state_now(), last_record)->slot, -1);
    EXPECT_TRUE(memory().stray_bytes().empty());
}

TEST_F(SaveSlotHooks, ASaveOfARecordOutsideGuestMemoryStaysPendingWithoutABinding) {
    GuestContext ctx;
    ctx.set("a0", 2).set("a1", 0x807FFFFEu);
    dwg_begin_game_save(memory().rdram(), ctx.get());
    auto state = state_now();
    EXPECT_EQ(state.pending_save_slot, 2);
    EXPECT_EQ(state.pending_save_game, 0x807FFFFEu);
    EXPECT_TRUE(state.bindings == SaveMetadataState{}.bindings);
    const uint64_t revision = state.metadata_revision;
    dwg_finish_game_save(memory().rdram(), ctx.get());
    state = state_now();
    EXPECT_EQ(state.metadata_revision, revision); // nothing persisted
    EXPECT_TRUE(state.slots[2] == marked(102));
    EXPECT_EQ(state.pending_save_slot, -1);
    EXPECT_EQ(state.pending_save_game, 0u);
}

TEST_F(SaveSlotHooks, AFailedBindDuringASaveKeepsThePendingSave) {
    for (int i = 0; i < 8; ++i) new_game(record(i));
    set_record_slot(record(8), 1);
    GuestContext ctx;
    ctx.set("a0", 1).set("a1", record(8));
    EXPECT_EQ(thrown_by([&] { dwg_begin_game_save(memory().rdram(), ctx.get()); }),
              "QoL save bindings exhausted by live unsaved owners");
    EXPECT_EQ(state_now().pending_save_game, record(8));
    EXPECT_EQ(thrown_by([&] { dwg_finish_game_save(memory().rdram(), ctx.get()); }),
              "QoL save bindings exhausted by live unsaved owners");
    const auto state = state_now();
    EXPECT_EQ(state.pending_save_slot, 1);
    EXPECT_EQ(state.pending_save_game, record(8));
    EXPECT_TRUE(state.slots[1] == marked(101));
}

// With persistence off the save still commits in memory, to the slot and every binding of it.
TEST(SaveSlotHooksWithoutAFile, ASaveReachesTheSlotAndItsBindingsInMemory) {
    memory().clear();
    dwg::test::TempFolder folder("dwg-qol-nofile");
    std::ofstream(folder.path() / "plain-file") << "not a folder";
    testing::internal::CaptureStderr();
    EXPECT_FALSE(initialize_save_metadata(folder.path() / "plain-file" / "app"));
    testing::internal::GetCapturedStderr();
    load(record(0), 3);
    load(record(1), 3);
    progress(record(0), 21);
    play(record(0));
    save(record(0), 3);
    const auto state = state_now();
    EXPECT_TRUE(state.slots[3] == marked(21));
    EXPECT_TRUE(bound(state, record(1))->metadata == marked(21));
    EXPECT_EQ(bound(state, record(0))->slot, 3);
}

TEST(SequenceKeys, PackingGolden) {
    // Every field a distinct bit pattern; the expected key was packed from the bit table by a separate
    // one-line script, not by this program.
    const SequenceRoute route{.current_level = 0x1AB, .current_character = 2, .current_region = 0x15,
                              .current_group = 0x77, .transition_mode = 0x55, .next_level = 0x0CD,
                              .next_character = 3, .next_region = 0x0A, .next_group = 0x99,
                              .next_mode = 0x2A, .sequence_group = 0xEF};
    EXPECT_EQ(sequence_identity_key(route), 0x265555E557BD9BACull);
    const SequenceRoute highest{.current_level = 511, .current_character = 3, .current_region = 31,
                                .current_group = 255, .transition_mode = 127, .next_level = 511,
                                .next_character = 3, .next_region = 31, .next_group = 255,
                                .next_mode = 127, .sequence_group = 255};
    EXPECT_EQ(sequence_identity_key(highest), max_identity_key);
    EXPECT_EQ(sequence_identity_key(SequenceRoute{}), 1u);
}

TEST(SequenceKeys, EveryWordIsRangeCheckedButTheCurrentGroupIsNotKeyed) {
    const SequenceRoute route{.current_level = 12, .current_character = 1, .current_region = 4,
                              .current_group = 9, .transition_mode = 3, .next_level = 13,
                              .next_character = 2, .next_region = 5, .next_group = 10,
                              .next_mode = 4, .sequence_group = 6};
    SequenceRoute other_group = route;
    other_group.current_group = 200;
    EXPECT_EQ(sequence_identity_key(other_group), sequence_identity_key(route));
    EXPECT_NE(sequence_identity_key(route), 0u);

    struct OutOfRange {
        const char* field;
        uint32_t SequenceRoute::*word;
        uint32_t value;
    };
    const OutOfRange cases[] = {
        {"current_level", &SequenceRoute::current_level, 512},
        {"current_character", &SequenceRoute::current_character, 4},
        {"current_region", &SequenceRoute::current_region, 32},
        {"current_group", &SequenceRoute::current_group, 300},
        {"transition_mode", &SequenceRoute::transition_mode, 128},
        {"next_level", &SequenceRoute::next_level, 512},
        {"next_character", &SequenceRoute::next_character, 4},
        {"next_region", &SequenceRoute::next_region, 32},
        {"next_group", &SequenceRoute::next_group, 256},
        {"next_mode", &SequenceRoute::next_mode, 128},
        {"sequence_group", &SequenceRoute::sequence_group, 256},
        {"sequence_group all ones", &SequenceRoute::sequence_group, 0xFFFFFFFFu},
    };
    for (const OutOfRange& c : cases) {
        SCOPED_TRACE(c.field);
        SequenceRoute bad = route;
        bad.*c.word = c.value;
        EXPECT_EQ(sequence_identity_key(bad), 0u);
    }
}

TEST(SequenceKeys, InsertKeyRecordsEachSeenSequenceOnce) {
    SequenceKeys keys{};
    keys[0] = 5;
    keys[2] = 9;
    EXPECT_FALSE(insert_key(keys, 0));
    EXPECT_FALSE(insert_key(keys, 9));
    EXPECT_TRUE(insert_key(keys, 7));
    EXPECT_EQ(keys[1], 7u); // the first empty entry
    SequenceKeys before = keys;
    EXPECT_FALSE(insert_key(keys, 7));
    EXPECT_EQ(keys, before);

    for (uint64_t key = 100; keys[sequence_key_count - 1] == 0; ++key) {
        ASSERT_TRUE(insert_key(keys, key));
    }
    before = keys;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(insert_key(keys, legacy_sequence_key_bit | 3));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "QoL scene history is full; scene was not recorded\n");
    EXPECT_EQ(keys, before);
}

TEST_F(SaveSlotHooks, WeaponShortcutsOfTheGameInPlay) {
    load(record(0), 4);
    play(record(0));
    const WeaponShortcuts expected{{static_cast<uint8_t>(104 % 16 + 1), 0, 3, 0}, 8};
    EXPECT_EQ(weapon_shortcuts(memory().rdram(), 1), expected);
    EXPECT_EQ(weapon_shortcuts(memory().rdram(), 2), (WeaponShortcuts{{0, 0, 0, 0}, 14}));
    // Character 3 has none, whatever the slot holds.
    {
        std::lock_guard lock(metadata_mutex);
        save_metadata.bindings[0].metadata.weapon_shortcuts = {{{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}}};
    }
    EXPECT_EQ(weapon_shortcuts(memory().rdram(), 3), (WeaponShortcuts{{0, 0, 0, 0}, 8}));
    EXPECT_EQ(weapon_shortcuts(memory().rdram(), 0), (WeaponShortcuts{{1, 2, 3, 4}, 8}));
    // No usable game in play: no binding.
    for (uint32_t game : {0u, 0x807FFFFDu, 0x00200000u}) {
        SCOPED_TRACE(game);
        play(game);
        EXPECT_EQ(weapon_shortcuts(memory().rdram(), 0), (WeaponShortcuts{{0, 0, 0, 0}, 8}));
    }
}

} // namespace save_slot_hooks_test
