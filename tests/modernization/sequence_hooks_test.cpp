// Seen sequences, level loads and autosave on a fake world: the game's level variables, frontend
// mode, game flags and sequence state set by address, a game record bound to a slot through the
// load hook, and a fake save routine. Every test starts from a fresh start-up load in a scratch
// folder and an empty tracking state. The cinematic trace is on for the whole program, so its
// lines are checked beside the always-on ones.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "fake_routine.hpp"
#include "guest_context.hpp"
#include "guest_memory.hpp"
#include "modernization/game_bindings.hpp"
#include "modernization/metadata_file.hpp"
#include "modernization/options.hpp"
#include "modernization/save_slot_hooks.hpp"
#include "modernization/sequence_hooks.hpp"
#include "test_support/files.hpp"

namespace sequence_hooks_test {

using namespace dwg::modernization;
using hook_harness::GuestContext;

// Read once by the hooks, so set before any test runs.
const bool trace_on = [] { return setenv("DWG_TRACE_CINEMATICS", "1", 1) == 0; }();

hook_harness::GuestMemory& memory() { return hook_harness::shared_guest_memory(); }

constexpr uint32_t game = 0x80200000u;
constexpr uint32_t level_record = 0x80240000u;
constexpr uint32_t stack_pointer = 0x80300000u;
constexpr uint32_t frontend_mode_byte = 0x800A51B0u;
constexpr uint32_t sequence_state_word = 0x800A74D4u;
constexpr uint32_t save_flags_word = 0x800A32A8u;

struct Place {
    int16_t level, character, region, group, mode;
};

void set_current(Place p) {
    const uint32_t addresses[] = {0x800A323Cu, 0x800A3240u, 0x800A3244u, 0x800A3248u, 0x800A324Cu};
    const int16_t values[] = {p.level, p.character, p.region, p.group, p.mode};
    for (int i = 0; i < 5; ++i) memory().store_half(addresses[i], static_cast<uint16_t>(values[i]));
}

void set_next(Place p) {
    // next level, group, region, character, mode, as the game lays them out
    memory().store_half(0x800A3250u, static_cast<uint16_t>(p.level));
    memory().store_half(0x800A3254u, static_cast<uint16_t>(p.group));
    memory().store_half(0x800A3258u, static_cast<uint16_t>(p.region));
    memory().store_half(0x800A3260u, static_cast<uint16_t>(p.character));
    memory().store_half(0x800A3264u, static_cast<uint16_t>(p.mode));
}

void set_frontend(uint8_t mode) { memory().store_byte(frontend_mode_byte, mode); }
void set_sequence_state(uint32_t state) { memory().store_word(sequence_state_word, state); }
// Game flag 96: a landing sequence.
void set_landing_flag(bool on) { memory().store_byte(game + 0x3C, on ? 1 : 0); }

// The game record loaded from `slot`, in play.
void load_slot(int slot) {
    memory().store_byte(game + 3, static_cast<uint8_t>(slot));
    memory().store_word(stack_pointer + 0x30, static_cast<uint32_t>(slot));
    memory().store_word(stack_pointer + 0x34, game);
    memory().store_word(0x800FD7D4u, game);
    dwg_finish_game_load(memory().rdram(), GuestContext().set("sp", stack_pointer).get());
}

SlotMetadata bound_metadata() {
    std::lock_guard lock(metadata_mutex);
    const GameBinding* binding = binding_of(game);
    return binding ? binding->metadata : SlotMetadata{};
}

SlotMetadata slot_metadata(int slot) {
    std::lock_guard lock(metadata_mutex);
    return save_metadata.slots[slot];
}

template <typename Keys>
int stored(const Keys& keys) {
    return static_cast<int>(std::count_if(keys.begin(), keys.end(), [](uint64_t key) { return key != 0; }));
}

// Each case of a table starts over: no bindings, empty slots, nothing tracked.
void fresh_world() {
    memory().clear();
    sequence_tracking() = SequenceTracking{};
    std::lock_guard lock(metadata_mutex);
    reset_save_metadata_locked();
}

// The hooks as the recompiler configuration calls them.
void begin(uint32_t group) { dwg_begin_animseq_group(memory().rdram(), GuestContext().set("a0", group).get()); }
int seen_skip() { return dwg_prepare_seen_animseq_skip(memory().rdram(), GuestContext().get()); }
void finish_update() { dwg_finish_animseq_update(memory().rdram(), GuestContext().get()); }
void level_loaded() { dwg_observe_completed_level_load(memory().rdram(), GuestContext().get()); }

std::vector<std::string> lines_with(const std::string& text, const std::string& prefix) {
    std::vector<std::string> found;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(prefix, 0) == 0) found.push_back(line + "\n");
    }
    return found;
}

class SequenceHooks : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(trace_on);
        memory().clear();
        ASSERT_TRUE(initialize_save_metadata(folder_.path()));
        sequence_tracking() = SequenceTracking{};
        set_skip_seen_landings(false);
        set_skip_seen_character_travel(false);
        memory().store_word(0x800FB118u, level_record);
        memory().store_byte(level_record + 0x103, 12);
    }
    void TearDown() override {
        flush_save_metadata();
        set_skip_seen_landings(false);
        set_skip_seen_character_travel(false);
    }

    // A landing at level 12 plays from its first update to its end.
    static void play_landing(uint32_t group) {
        set_frontend(16);
        set_landing_flag(true);
        set_current({12, 0, 2, 0, 16});
        set_next({13, 0, 3, 1, 16});
        set_sequence_state(1);
        begin(group);
    }

    static void end_sequence() {
        set_sequence_state(1);
        finish_update();
        set_sequence_state(0);
        finish_update();
    }

private:
    dwg::test::TempFolder folder_{"dwg-seen-sequences"};
};

TEST_F(SequenceHooks, CompletedLandingIsSkippedOnTheNextVisitOnlyWithTheOption) {
    load_slot(1);
    play_landing(7);
    EXPECT_EQ(seen_skip(), 0);
    end_sequence();
    const uint64_t key = sequence_tracking().active_key;
    ASSERT_NE(key, 0u);
    EXPECT_EQ(bound_metadata().landing_keys[0], key);
    EXPECT_EQ(slot_metadata(1).landing_keys[0], key); // written through to the slot

    for (bool option : {false, true}) {
        SCOPED_TRACE(option ? "option on" : "option off");
        set_skip_seen_landings(option);
        play_landing(7);
        EXPECT_EQ(seen_skip(), option ? 1 : 0);
        EXPECT_EQ(seen_skip(), 0); // granted once per sequence
    }
    // Another group of the same level is a sequence of its own.
    play_landing(8);
    EXPECT_EQ(seen_skip(), 0);
}

TEST_F(SequenceHooks, LegacyKeyStillGrantsTheSkip) {
    load_slot(2);
    set_skip_seen_landings(true);
    {
        std::lock_guard lock(metadata_mutex);
        // (level id 12 << 8 | group 7) + 1
        binding_of(game)->metadata.landing_keys[3] = legacy_sequence_key_bit | ((12u << 8 | 7u) + 1);
    }
    play_landing(7);
    EXPECT_EQ(seen_skip(), 1);
    play_landing(6);
    EXPECT_EQ(seen_skip(), 0);
}

TEST_F(SequenceHooks, SequenceStateOrBindingMissingGrantsNothing) {
    load_slot(1);
    play_landing(7);
    end_sequence();
    set_skip_seen_landings(true);
    play_landing(7);
    set_sequence_state(0);
    EXPECT_EQ(seen_skip(), 0);
    play_landing(7);
    memory().store_word(0x800FD7D4u, 0x7FFFFFF0u); // a current game pointer outside guest memory
    EXPECT_EQ(seen_skip(), 0);
    // The level record outside guest memory leaves the legacy key out and reads nothing.
    memory().store_word(0x800FD7D4u, game);
    memory().store_word(0x800FB118u, 0x807FFFF0u);
    play_landing(7);
    EXPECT_EQ(sequence_tracking().active_legacy_key, 0);
    EXPECT_EQ(seen_skip(), 1);
}

TEST_F(SequenceHooks, FullHistoryRefusesThe65thLanding) {
    load_slot(3);
    {
        std::lock_guard lock(metadata_mutex);
        for (int i = 0; i < sequence_key_count; ++i) binding_of(game)->metadata.landing_keys[i] = 1000 + i;
    }
    const SlotMetadata before = bound_metadata();
    play_landing(7);
    testing::internal::CaptureStderr();
    end_sequence();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("QoL scene history is full; scene was not recorded\n"), std::string::npos) << err;
    EXPECT_TRUE(bound_metadata() == before);
    EXPECT_EQ(sequence_tracking().pending_key, 0u); // the game goes on with nothing pending
}

struct TravelCase {
    const char* name;
    Place loaded;
    uint8_t frontend;
    bool recorded;
};

TEST_F(SequenceHooks, TravelIsRecordedOnlyWhenItsDestinationLoads) {
    const TravelCase cases[] = {
        {"the destination loads", {30, 2, 4, 0, 16}, 16, true},
        {"a different level loads", {31, 2, 4, 0, 16}, 16, false},
        {"an inconsistent load", {30, 2, 4, 0, 16}, 5, false},
    };
    for (const TravelCase& c : cases) {
        SCOPED_TRACE(c.name);
        fresh_world();
        load_slot(4);
        // The travel screen loads and commits the source.
        set_frontend(5);
        set_current({20, 1, 0, 0, 5});
        level_loaded();
        ASSERT_TRUE(sequence_tracking().committed_transition_valid);
        // The travel sequence toward the destination.
        set_next({30, 2, 4, 0, 16});
        set_sequence_state(1);
        begin(3);
        ASSERT_EQ(sequence_tracking().pending_kind, SequenceKind::travel);
        const uint64_t key = sequence_tracking().pending_key;
        EXPECT_EQ(seen_skip(), 0);
        set_frontend(c.frontend);
        set_current(c.loaded);
        level_loaded();
        EXPECT_EQ(bound_metadata().travel_keys[0], c.recorded ? key : 0u);
        EXPECT_EQ(sequence_tracking().pending_key, 0u);
        EXPECT_EQ(stored(bound_metadata().landing_keys), 0);
    }
}

TEST_F(SequenceHooks, SeenTravelIsSkippedWithItsOption) {
    load_slot(4);
    const auto travel = [] {
        set_frontend(5);
        set_current({20, 1, 0, 0, 5});
        level_loaded();
        set_next({30, 2, 4, 0, 16});
        set_sequence_state(1);
        begin(3);
    };
    travel();
    set_frontend(16);
    set_current({30, 2, 4, 0, 16});
    level_loaded();
    ASSERT_EQ(stored(bound_metadata().travel_keys), 1);
    set_skip_seen_character_travel(true);
    travel();
    EXPECT_EQ(seen_skip(), 1);
    set_skip_seen_character_travel(false);
    travel();
    EXPECT_EQ(seen_skip(), 0);
}

TEST_F(SequenceHooks, LevelLinesFollowTheirFormats) {
    set_current({12, 1, 3, 2, 16});
    set_next({13, 0, 0, 0, 5});
    set_frontend(16);
    GuestContext ctx;
    ctx.set("a0", 40).set("a1", 2).set("a2", 7).set("a3", 16).set("ra", 0x80046123u);
    testing::internal::CaptureStderr();
    dwg_log_level_request(memory().rdram(), ctx.get());
    level_loaded();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(lines_with(err, "DWG_LEVEL_REQUEST"),
              std::vector<std::string>{"DWG_LEVEL_REQUEST source_level=12 source_character=1 source_region=3 "
                                       "source_group=2 source_mode=16 requested_level=40 requested_character=2 "
                                       "requested_region=7 requested_mode=16 guest_ra=0x80046123\n"});
    EXPECT_EQ(lines_with(err, "DWG_LEVEL_COMMITTED"),
              std::vector<std::string>{"DWG_LEVEL_COMMITTED level=12 character=1 region=3 group=2 mode=16 "
                                       "frontend_mode=16\n"});
    EXPECT_EQ(lines_with(err, "DWG_CINEMATIC"),
              std::vector<std::string>{
                  // No game in play and no level asked for: the flags and the destination are left out.
                  "DWG_CINEMATIC event=level-load-complete key=0 level=12 state=0 frontend=16 "
                  "kind=none current_level=12 current_character=1 current_region=3 current_group=2 "
                  "transition_mode=16 next_level=13 next_character=0 next_region=0 next_group=0 next_mode=5\n"});
}

TEST_F(SequenceHooks, TransitionTraceCarriesTheRequestedLevel) {
    load_slot(1);
    play_landing(7);
    GuestContext ctx;
    ctx.set("a0", 14).set("a1", 1).set("a2", 5).set("a3", 16).set("s4", 2);
    const uint64_t key = sequence_tracking().active_key;
    testing::internal::CaptureStderr();
    dwg_classify_animseq_transition(memory().rdram(), ctx.get());
    const auto lines = lines_with(testing::internal::GetCapturedStderr(), "DWG_CINEMATIC event=transition");
    // Every field: the landing in play (its game's landing flag set), the level variables and the
    // requested level.
    EXPECT_EQ(lines, std::vector<std::string>{"DWG_CINEMATIC event=transition key=" + std::to_string(key) +
                                              " level=12 state=1 frontend=16 flag96=1 flag97=0 kind=landing "
                                              "current_level=12 current_character=0 current_region=2 current_group=0 "
                                              "transition_mode=16 next_level=13 next_character=0 next_region=3 "
                                              "next_group=1 next_mode=16 destination=14 character=1 region=5 mode=16\n"});
    SequenceRoute expected{12, 0, 2, 0, 16, 14, 1, 5, 2, 16, 7};
    EXPECT_EQ(sequence_tracking().pending_key, sequence_identity_key(expected));
    // A request outside the game's ranges leaves the route as it was.
    ctx.set("a1", 4);
    dwg_classify_animseq_transition(memory().rdram(), ctx.get());
    EXPECT_EQ(sequence_tracking().pending_key, sequence_identity_key(expected));
}

struct AutosaveCase {
    const char* name;
    Place loaded;
    uint8_t frontend;
    uint32_t gameplay_mode;
    uint32_t save_flags;
    bool bound;
    bool saves;
};

TEST_F(SequenceHooks, AutosaveRunsOnlyForABoundSlotInPlay) {
    const AutosaveCase cases[] = {
        {"gameplay, character 2", {12, 2, 3, 0, 16}, 16, 0, 0, true, true},
        {"travel screen, character 0", {20, 0, 0, 0, 5}, 5, 0, 0, true, true},
        {"slot named by the save flags", {12, 1, 3, 0, 16}, 16, 0, 0x40000000u | (5u << 3), true, true},
        {"another slot named by the save flags", {12, 1, 3, 0, 16}, 16, 0, 0x40000000u | (2u << 3), true, false},
        {"a refused save flag", {12, 1, 3, 0, 16}, 16, 0, 0x01000000u, true, false},
        {"character 3", {12, 3, 3, 0, 16}, 16, 0, 0, true, false},
        {"mode 7", {12, 1, 3, 0, 7}, 7, 0, 0, true, false},
        {"frontend differs from the mode", {12, 1, 3, 0, 16}, 5, 0, 0, true, false},
        {"outside gameplay", {12, 1, 3, 0, 16}, 16, 1, 0, true, false},
        {"a record bound to no slot", {12, 1, 3, 0, 16}, 16, 0, 0, false, false},
    };
    for (const AutosaveCase& c : cases) {
        SCOPED_TRACE(c.name);
        fresh_world();
        if (c.bound) {
            load_slot(5);
        } else {
            memory().store_word(0x800FD7D4u, game);
            dwg_begin_default_game(memory().rdram(), GuestContext().set("a0", game).get());
        }
        set_current(c.loaded);
        set_frontend(c.frontend);
        memory().store_word(0x800FD7C4u, c.gameplay_mode);
        memory().store_word(save_flags_word, c.save_flags);
        hook_harness::FakeRoutine save;
        GuestContext ctx;
        ctx.set("a0", 0x1234).set("sp", stack_pointer);
        dwg_autosave_completed_level_load(memory().rdram(), ctx.get(), save.function());
        ASSERT_EQ(save.calls().size(), c.saves ? 1u : 0u);
        if (c.saves) { EXPECT_EQ(save.calls()[0].a[0], 5u); }
        EXPECT_EQ(ctx.word("a0"), 0x1234u); // the caller's context is left as it was
    }
}

TEST_F(SequenceHooks, AutosaveWithoutTheGameRoutineThrows) {
    load_slot(0);
    set_current({12, 0, 3, 0, 16});
    set_frontend(16);
    try {
        dwg_autosave_completed_level_load(memory().rdram(), GuestContext().get(), nullptr);
        FAIL() << "no exception";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Missing native transition save request");
    }
    // Nothing due: no routine needed.
    set_current({12, 3, 3, 0, 16});
    EXPECT_NO_THROW(dwg_autosave_completed_level_load(memory().rdram(), GuestContext().get(), nullptr));
}

} // namespace sequence_hooks_test
