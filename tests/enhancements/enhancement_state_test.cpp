// The enhancements' save-state sidecar: live state captured into a payload, parsed, checked and
// committed back; every refusal of a broken payload; the rendezvous slots it fills.

#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <cstdlib>
#include <new>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "enhancements/allocation_hooks.hpp"
#include "enhancements/camera_sample_hooks.hpp"
#include "enhancements/cutscene_skip_hooks.hpp"
#include "enhancements/diagnostics.hpp"
#include "enhancements/enhancement_state.hpp"
#include "enhancements/layout_scope_hooks.hpp"
#include "enhancements/matrix_tag_hooks.hpp"
#include "enhancements/modern_controls.hpp"
#include "enhancements/modern_look_hooks.hpp"
#include "enhancements/options.hpp"
#include "native_hud/effects_capture.hpp"
#include "native_hud/hud_resources.hpp"
#include "render_metadata_world.hpp"
#include "thrown.hpp"

// The largest single allocation since the last reset, so a test can show that a corrupt count sized
// nothing. Replaces the program's operator new; everything else passes through to malloc.
namespace {
std::atomic<size_t> largest_allocation{0};
} // namespace

void* operator new(std::size_t size) {
    size_t seen = largest_allocation.load(std::memory_order_relaxed);
    while (size > seen && !largest_allocation.compare_exchange_weak(seen, size, std::memory_order_relaxed)) {
    }
    if (void* block = std::malloc(size != 0 ? size : 1)) return block;
    throw std::bad_alloc();
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }

namespace enhancement_state_test {

using namespace dwg::enhancements;
using dwg::state::PreparedEnhancements;
using hook_harness::thrown;
using Bytes = std::vector<uint8_t>;

// Where the full payload of the live state below puts its words: two samples in bank 0, one in
// bank 1, two intervals, two matrix generations in bank 0 and one in bank 1.
constexpr size_t camera_block = 1124;
constexpr size_t camera_generation_at = camera_block;
constexpr size_t producer_at = camera_block + 8;
constexpr size_t current_sample_at = camera_block + 12;
constexpr size_t bank0_count_at = current_sample_at + 144 + 4;
constexpr size_t bank0_sample_at = bank0_count_at + 4;
constexpr size_t generation_block = bank0_sample_at + 3 * 144 + 8;
constexpr size_t interval_count_at = generation_block + 8;
constexpr size_t intervals_at = interval_count_at + 4;
constexpr size_t matrix_count0_at = intervals_at + 2 * 16 + 4;
constexpr size_t matrix_entries0_at = matrix_count0_at + 4;
constexpr size_t lenses_at = matrix_entries0_at + 2 * 12 + 8 + 12;
constexpr size_t length_word_at = lenses_at + 4 * 4;
constexpr size_t full_size = length_word_at + 4;

uint32_t word_at(const Bytes& bytes, size_t offset) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = value << 8 | bytes.at(offset + i);
    return value;
}

void put_word(Bytes& bytes, size_t offset, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes.at(offset + i) = static_cast<uint8_t>(value >> (8 * i));
}

CameraSample sample_at(uint32_t address, uint32_t id, uint64_t generation, float lens) {
    CameraSample sample{};
    sample.matrix_address = address;
    sample.camera_id = id;
    sample.generation = generation;
    for (int i = 0; i < 16; ++i) {
        sample.view[i] = (i == 3 || i == 7 || i == 11) ? 0.0f : static_cast<float>(id * 100 + i) - 50.0f;
        sample.projection[i] = static_cast<float>(id) * 0.25f + static_cast<float>(i);
    }
    sample.view[15] = 1.0f;
    sample.billboard_lens = lens;
    return sample;
}

void reset_live_state() {
    hook_harness::reset_render_metadata();
    set_modern_controls(false);
    for (int p = 0; p < modern_controller_count; ++p) {
        modern_player_scopes[p] = {};
        modern_action_travel[p] = {};
    }
    active_modern_input_controller = -1;
    observed_modern_controls_revision = 0;
    skip_borrowed_state_zero = false;
    manual_aim_scope = {};
    target_reticle_visible = true;
    restore_layout_scope_state({});
    restore_weapon_panel_record({});
    sequence_skip_pending = false;
    object_skip_pending = false;
    instant_pause_menu_tick_requested = false;
    clear_mouse_aim();
    std::scoped_lock locks(allocation_generations_mutex, camera_samples_mutex);
    allocation_generations = {};
    texture_scrolls.clear();
}

// A live state in which every carried field differs from its fresh value.
void build_live_state() {
    set_modern_controls(true);
    observed_modern_controls_revision = modern_controls_revision.load();
    pending_matrix_tags() = {0x1ABCD, true, 0x80001000u};
    sequence_skip_pending = true;
    target_reticle_visible = false;
    LayoutScopeState layout;
    layout.weapon_panel_scope_active = true;
    layout.weapon_panel_display_list_start = 0x80200010u;
    layout.weapon_panel_content_display_list_start = 0xA0200020u;
    layout.hud_number_filter_saved = 0x12345678u;
    layout.hud_number_filter_active = true;
    layout.queued_pickup_text_aligned = true;
    layout.physical_transition_scope_active = true;
    layout.physical_transition_kind = 3;
    layout.physical_transition_native_start = 0x80201000u;
    restore_layout_scope_state(layout);
    restore_weapon_panel_record({255, -3, 0x80002000u, 0x80123457u});
    for (int p = 0; p < modern_controller_count; ++p) {
        auto& scope = modern_player_scopes[p];
        scope.player = 0x80100000u + 0x1000u * p;
        scope.object = 0x80110000u + 0x10u * p;
        scope.active = true;
        scope.entry_state = static_cast<uint8_t>(200 + p);
        scope.entry_facing = static_cast<int16_t>(-1 - p);
        scope.entry_heading = -32768;
        scope.entry_pitch = 32767;
        scope.entry_position = {1.5f, -2.5f, static_cast<float>(p)};
        scope.recorded_timestep = 0.75f;
        scope.recorded_movement = 0xFFFF;
        scope.staged_pitch = -7;
        scope.saved_byte_576 = 0xFF;
        scope.held = 0xDEADBEEFu;
        scope.native_stick_words = {-80, 80, -1, p};
        scope.look_y = -12345;
        scope.direct_look = true;
        auto& travel = modern_action_travel[p];
        travel = {0x80120000u + 0x100u * p, 0x80130000u, static_cast<int16_t>(-100 * p), 5, -6, true};
        routed_movement_buttons[p] = static_cast<uint16_t>(0x0F00 + p);
        routed_direct_action_buttons[p] = 0x0008;
        menu_direct_action_buttons[p] = 0x0004;
        suppressed_direct_action_buttons[p] = 0xFFFF;
        sample_aim(p, 0.5f, -0.5f, 3.0f, 4.0f);
    }
    active_modern_input_controller = 2;
    skip_borrowed_state_zero = true;
    manual_aim_scope = {0x80140000u, 0x80140010u, 0x80140014u, -300, 200, {1, 2}, 0.1f, -0.2f, 7.0f, -8.0f, 0.5f,
                        true, true};
    instant_pause_menu_tick_requested = true;

    pending_camera_pass().producer = 0x80040000u;
    pending_camera_pass().sample = sample_at(0, 3, 5, 0.5f);
    std::scoped_lock locks(allocation_generations_mutex, camera_samples_mutex);
    camera_generation = 7;
    camera_samples[0] = {sample_at(0x1000, 1, 7, 1.25f), sample_at(0x2000, 2, 1, 0.0f)};
    camera_samples[1] = {sample_at(0x3000, 4, 6, 2.0f)};
    camera_samples_complete = {true, false};
    allocation_generations = dwg::AllocationGenerations(9, {{0x100, 0x200, 3}, {0x400, 0x800, 9}});
    matrix_generations[0] = {{0x1000, 3}, {0x1008, 0}};
    matrix_generations[1] = {{0x2000, 9}};
    matrix_generations_complete = {false, true};
    texture_scrolls = {{0x500, 0x600, 1, 32, 32, 4, 5}};
}

class EnhancementState : public ::testing::Test {
protected:
    void SetUp() override { reset_live_state(); }
    void TearDown() override { reset_live_state(); }

    Bytes live_payload() {
        build_live_state();
        return dwg::state::capture_enhancements();
    }
};

TEST_F(EnhancementState, TheLayoutOfTheLivePayloadIsFixed) {
    const Bytes payload = live_payload();
    ASSERT_EQ(payload.size(), full_size);
    EXPECT_EQ(word_at(payload, 0), 4u);
    EXPECT_EQ(word_at(payload, 4), 0x1ABCDu);
    for (uint32_t p = 0; p < 4; ++p) {
        SCOPED_TRACE(p);
        EXPECT_EQ(word_at(payload, 92 + 200 * p), 0x80100000u + 0x1000u * p);
        EXPECT_EQ(word_at(payload, 92 + 200 * p + 24), static_cast<uint32_t>(-1 - static_cast<int>(p)));
        EXPECT_EQ(word_at(payload, 892 + 24 * p), 0x80120000u + 0x100u * p);
        EXPECT_EQ(word_at(payload, 1048 + 16 * p), 0x0F00u + p);
        EXPECT_EQ(word_at(payload, 1048 + 16 * p + 12), 0xFFFFu);
    }
    EXPECT_EQ(word_at(payload, 988), 2u);
    EXPECT_EQ(word_at(payload, 996), 0x80140000u);
    EXPECT_EQ(word_at(payload, 1044), 1u) << "captured; the physical aim is not carried";
    EXPECT_EQ(word_at(payload, 1112), 1u);
    EXPECT_EQ(word_at(payload, 1116), 1u);
    EXPECT_EQ(word_at(payload, 1120), 1u);
    EXPECT_EQ(word_at(payload, camera_generation_at), 7u);
    EXPECT_EQ(word_at(payload, producer_at), 0x80040000u);
    EXPECT_EQ(word_at(payload, bank0_count_at), 2u);
    EXPECT_EQ(word_at(payload, bank0_sample_at), 0x1000u);
    EXPECT_EQ(word_at(payload, interval_count_at), 2u);
    EXPECT_EQ(word_at(payload, matrix_count0_at), 2u);
    EXPECT_EQ(std::bit_cast<float>(word_at(payload, lenses_at)), 0.5f);
    EXPECT_EQ(std::bit_cast<float>(word_at(payload, lenses_at + 4)), 1.25f);
    EXPECT_EQ(word_at(payload, length_word_at), length_word_at - generation_block);
}

TEST_F(EnhancementState, CapturePrepareCommitAndCaptureAgainGiveTheSameBytes) {
    const Bytes payload = live_payload();
    PreparedEnhancements prepared(payload);
    reset_live_state();
    build_live_state(); // the live values the commit must replace, mouse motion included
    manual_aim_scope = {};
    modern_player_scopes[1] = {};
    {
        std::scoped_lock locks(allocation_generations_mutex, camera_samples_mutex);
        camera_samples[0].clear();
        matrix_generations[1].clear();
    }
    dwg::hud::area_metadata().valid = true;
    dwg::hud::tribal_metadata().valid = true;
    const uint64_t cursor_revision = dwg::framebuffer_effects::cursor_revision();
    prepared.commit();
    EXPECT_EQ(dwg::state::capture_enhancements(), payload);
    EXPECT_FALSE(dwg::hud::area_metadata().valid) << "the HUD metadata is forgotten";
    EXPECT_FALSE(dwg::hud::tribal_metadata().valid);
    EXPECT_EQ(dwg::framebuffer_effects::cursor_revision(), cursor_revision + 1) << "cursor captures restart";
    EXPECT_FALSE(manual_aim_scope.physical_aim);
    EXPECT_EQ(modern_player_scopes[0].entry_heading, -32768);
    for (const auto& aim : aims) {
        EXPECT_EQ(aim.consumed_mouse_x.load(), 0.0f);
        EXPECT_EQ(aim.pending_mouse_y.load(), 0.0f);
    }
    std::scoped_lock locks(allocation_generations_mutex, camera_samples_mutex);
    EXPECT_TRUE(texture_scrolls.empty());
    EXPECT_EQ(camera_samples[0][0].billboard_lens, 1.25f);
}

TEST_F(EnhancementState, ASchemaOnePayloadIsTheInterfaceBlockAlone) {
    Bytes payload = live_payload();
    payload.resize(dwg::state::enhancement_state_schema1_size);
    put_word(payload, 0, 1);
    PreparedEnhancements prepared(payload);
    prepared.commit();
    EXPECT_EQ(modern_player_scopes[3].player, 0x80103000u);
    {
        std::scoped_lock locks(allocation_generations_mutex, camera_samples_mutex);
        for (uint32_t k = 0; k < 2; ++k) {
            EXPECT_TRUE(camera_samples[k].empty());
            EXPECT_TRUE(matrix_generations[k].empty());
            EXPECT_FALSE(camera_samples_complete[k]);
            EXPECT_FALSE(matrix_generations_complete[k]);
        }
        EXPECT_EQ(camera_generation, 1u);
        EXPECT_EQ(allocation_generations.last_generation(), 0u);
    }
    payload.pop_back();
    EXPECT_EQ(thrown([&] { PreparedEnhancements{payload}; }), "Truncated save-state section");
}

TEST_F(EnhancementState, EveryDefectOfAPayloadHasItsMessage) {
    const Bytes payload = live_payload();
    constexpr const char* range = "Save-state integer or boolean is outside its field range";
    constexpr const char* owner = "Invalid save-state enhancement owner address";
    constexpr const char* identity = "Invalid save-state enhancement identity";
    constexpr const char* aim = "Invalid save-state manual-aim sample";
    constexpr const char* camera = "Invalid saved camera identity or matrix address";
    constexpr const char* length = "Invalid allocation generation section length";
    constexpr const char* accepted = "nothing thrown";
    const uint32_t nan = std::bit_cast<uint32_t>(std::numeric_limits<float>::quiet_NaN());
    const uint32_t length_word = word_at(payload, length_word_at);
    struct Case {
        const char* name;
        size_t offset;
        uint32_t word;
        const char* expected;
    };
    const Case cases[] = {
        {"schema 0", 0, 0, "Unsupported enhancement state schema"},
        {"schema 5", 0, 5, "Unsupported enhancement state schema"},
        {"bool 2", 8, 2, range},
        {"i16 0x8000", 92 + 24, 0x00008000u, "Save-state integer is outside its field range"},
        {"i16 -32768", 92 + 24, 0xFFFF8000u, accepted},
        {"u8 256", 92 + 20, 256, range},
        {"button word", 1048, 0x00010000u, range},
        {"controller 4", 988, 4, identity},
        {"controller -1", 988, 0xFFFFFFFFu, accepted},
        {"tag 0x1FFFFF", 4, 0x1FFFFF, accepted},
        {"tag 0x200000", 4, 0x200000, identity},
        {"sprite owner unaligned", 12, 0x80001002u, owner},
        {"player at 0x7FFA3C", 92, 0xA07FFA3Cu, accepted},
        {"player at 0x7FFA40", 92, 0x807FFA40u, owner},
        {"player in KUSEG", 92, 0x007FFA3Cu, owner},
        {"player in KSEG2", 92, 0xC0001000u, owner},
        {"travel player", 892 + 24, 0x807FFA40u, owner},
        {"manual aim output", 1000, 0x80000002u, owner},
        {"panel text at the last byte", 64, 0x807FFFFFu, accepted},
        {"panel text at 0x800000", 64, 0x80800000u, "Invalid save-state panel text address"},
        {"timestep 0", 1040, 0, aim},
        {"timestep -1", 1040, std::bit_cast<uint32_t>(-1.0f), aim},
        {"timestep NaN", 1040, nan, aim},
        {"mouse NaN", 1032, nan, aim},
        {"producer 0x90000000", producer_at, 0x90000000u, "Invalid saved camera lifecycle or producer"},
        {"producer unaligned", producer_at, 0x80000002u, "Invalid saved camera lifecycle or producer"},
        {"producer 0x8FFFFFFC", producer_at, 0x8FFFFFFCu, accepted},
        {"current sample with a matrix", current_sample_at, 8, camera},
        {"empty current sample", current_sample_at + 4, 0, "Invalid empty saved camera producer"},
        {"camera count 0x20001", bank0_count_at, 0x20001, "Oversized saved camera bank"},
        {"sample generation 0", bank0_sample_at + 8, 0, camera},
        {"sample generation past the counter", bank0_sample_at + 8, 8, camera},
        {"sample matrix 0x7FFFC8", bank0_sample_at, 0x7FFFC8, camera},
        {"sample matrix 4", bank0_sample_at, 4, camera},
        {"view element 15 of 0.999", bank0_sample_at + 16 + 60, std::bit_cast<uint32_t>(0.999f),
         "Saved camera view is not affine"},
        {"projection NaN", bank0_sample_at + 80 + 20, nan, "Non-finite saved camera matrix"},
        {"same matrix twice", bank0_sample_at + 144, 0x1000, "Saved camera matrix addresses are not unique and sorted"},
        {"interval count above the bytes left", interval_count_at, 200, "Oversized saved allocation generation table"},
        {"intervals overlap", intervals_at + 16, 0x1FF, "Invalid saved allocation generation interval"},
        {"matrix count above the bytes left", matrix_count0_at, 200, "Oversized saved matrix generation bank"},
        {"matrix generation past the last", matrix_entries0_at + 4, 10, "Invalid saved matrix generation ownership"},
        {"matrix address 0x7FFFC8", matrix_entries0_at + 12, 0x7FFFC8, "Invalid saved matrix generation ownership"},
        {"negative lens", lenses_at + 4, std::bit_cast<uint32_t>(-1.0f), camera},
        {"length one high", length_word_at, length_word + 1, length},
        {"length one low", length_word_at, length_word - 1, length},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes mutated = payload;
        put_word(mutated, c.offset, c.word);
        EXPECT_EQ(thrown([&] { PreparedEnhancements{mutated}; }), c.expected);
    }
    Bytes trailing = payload;
    trailing.push_back(0);
    EXPECT_EQ(thrown([&] { PreparedEnhancements{trailing}; }), "Trailing save-state section data");
    Bytes truncated = payload;
    truncated.pop_back();
    EXPECT_EQ(thrown([&] { PreparedEnhancements{truncated}; }), "Truncated save-state section");
}

TEST_F(EnhancementState, CountsAboveTheBytesLeftSizeNothing) {
    const Bytes payload = live_payload();
    struct Case {
        const char* name;
        size_t offset;
        uint32_t count;
        const char* expected;
    };
    // Both counts lie below their caps, so only the bytes left refuse them.
    for (const Case c : {Case{"intervals", interval_count_at, 0x7FFFF, "Oversized saved allocation generation table"},
                         Case{"matrix generations", matrix_count0_at, 0xFFFFF, "Oversized saved matrix generation bank"}}) {
        SCOPED_TRACE(c.name);
        Bytes mutated = payload;
        put_word(mutated, c.offset, c.count);
        largest_allocation = 0;
        EXPECT_EQ(thrown([&] { PreparedEnhancements{mutated}; }), c.expected);
        EXPECT_LT(largest_allocation.load(), payload.size()) << "a table was sized from the count";
    }
}

TEST_F(EnhancementState, TheObservedRevisionSurvivesOnlyWhenTheSchemeIsUnchanged) {
    struct Case {
        const char* name;
        bool observed_at_save, scheme_on_at_commit, keeps;
    };
    for (const Case c : {Case{"unchanged", true, true, true}, Case{"switched since", true, false, false},
                         Case{"not observed", false, true, false}}) {
        SCOPED_TRACE(c.name);
        reset_live_state();
        build_live_state();
        if (!c.observed_at_save) observed_modern_controls_revision = 0;
        PreparedEnhancements prepared(dwg::state::capture_enhancements());
        set_modern_controls(c.scheme_on_at_commit);
        prepared.commit();
        EXPECT_EQ(observed_modern_controls_revision, c.keeps ? modern_controls_revision.load() : 0u);
    }
}

TEST_F(EnhancementState, PreparingAndDestroyingChangesNothingLive) {
    build_live_state();
    Bytes other = dwg::state::capture_enhancements();
    put_word(other, 4, 0x55);
    const Bytes before = dwg::state::capture_enhancements();
    const uint64_t cursor_revision = dwg::framebuffer_effects::cursor_revision();
    dwg::hud::area_metadata().valid = true;
    const float pending_mouse = aims[1].pending_mouse_y.load();
    ASSERT_NE(pending_mouse, 0.0f);
    { PreparedEnhancements prepared(other); }
    EXPECT_EQ(dwg::state::capture_enhancements(), before);
    EXPECT_EQ(dwg::framebuffer_effects::cursor_revision(), cursor_revision);
    EXPECT_TRUE(dwg::hud::area_metadata().valid);
    EXPECT_EQ(aims[1].pending_mouse_y.load(), pending_mouse) << "mouse motion kept";
}

TEST_F(EnhancementState, CaptureRefusesABankWithOneMatrixTwice) {
    build_live_state();
    {
        std::scoped_lock locks(allocation_generations_mutex, camera_samples_mutex);
        camera_samples[1].push_back(camera_samples[1].back());
    }
    EXPECT_EQ(thrown([] { dwg::state::capture_enhancements(); }),
              "Saved camera matrix addresses are not unique and sorted");
}

TEST_F(EnhancementState, ASecondCommitEndsTheProcess) {
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    const Bytes payload = live_payload();
    EXPECT_DEATH(
        {
            PreparedEnhancements prepared(payload);
            prepared.commit();
            prepared.commit();
        },
        "");
}

TEST_F(EnhancementState, TheRendezvousLinkCapturesAndRestoresSectionEight) {
    dwg::state::EnhancementsSidecar sidecar;
    const Bytes payload = live_payload();
    EXPECT_EQ(sidecar.capture(), payload);
    auto prepared = sidecar.prepare(payload);
    reset_live_state();
    set_modern_controls(true); // the scheme as saved, so the observed revision is kept
    prepared->commit();
    EXPECT_EQ(sidecar.capture(), payload);
}

} // namespace enhancement_state_test

namespace enhancement_state_test {

Bytes file_bytes(const std::string& name) {
    std::ifstream in(std::string(DWG_ENHANCEMENT_STATE_PAYLOADS) + "/" + name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Payloads written word by word by a script that shares nothing with the writer.
TEST_F(EnhancementState, IndependentlyWrittenPayloadsOfEverySchemaLoad) {
    for (const char* name : {"schema1.bin", "schema2.bin", "schema3.bin"}) {
        SCOPED_TRACE(name);
        const Bytes payload = file_bytes(name);
        ASSERT_FALSE(payload.empty());
        EXPECT_EQ(thrown([&] { PreparedEnhancements{payload}; }), "nothing thrown");
    }
    const Bytes payload = file_bytes("schema4.bin");
    PreparedEnhancements prepared(payload);
    set_modern_controls(true);
    prepared.commit();
    EXPECT_EQ(modern_player_scopes[0].entry_facing, -32768);
    EXPECT_EQ(dwg::state::capture_enhancements(), payload);
}

} // namespace enhancement_state_test

namespace enhancement_state_test {

// The sidecar lent to the save states, also for the rendezvous probe: prepares without touching live
// state; the link's null refuses both calls.
TEST_F(EnhancementState, TheLentSidecarPreparesAndTheNullRefuses) {
    const Bytes payload = live_payload();
    const Bytes before = dwg::state::capture_enhancements();
    dwg::state::EnhancementsSidecar sidecar;
    EXPECT_NE(sidecar.prepare(payload), nullptr);
    EXPECT_EQ(dwg::state::capture_enhancements(), before);
    const Bytes truncated(payload.begin(), payload.end() - 1);
    EXPECT_EQ(thrown([&] { sidecar.prepare(truncated); }), "Truncated save-state section");
    EXPECT_EQ(thrown([&] { dwg::state::NoEnhancementsSidecar{}.prepare(payload); }),
              dwg::state::missing_enhancements_message);
    EXPECT_EQ(thrown([&] { dwg::state::NoEnhancementsSidecar{}.capture(); }),
              dwg::state::missing_enhancements_message);
}

} // namespace enhancement_state_test
