// Persistent Tribal rescues on the Tribal world: a rescue is recorded in the slot, and the status
// query and region reset merge the recorded rescues back into the game record, reconcile the lost
// masks and counters, and skip the work when nothing changed.

#include <gtest/gtest.h>

#include "guest_context.hpp"
#include "modernization/tribal_hooks.hpp"
#include "modernization/tribal_rescues.hpp"
#include "tribal_world.hpp"

namespace tribal_rescues_test {

using namespace tribal_world;
using hook_harness::GuestContext;

// The game's status query of `tribal_index` in the level record.
void query(uint32_t tribal_index) {
    memory().store_word(stack_pointer + 0x18, tribal_index);
    dwg_restore_persistent_tribals(memory().rdram(),
                                   GuestContext().set("v0", level_record).set("sp", stack_pointer).get());
}

// The game's status update that marks `tribal_index` of the current level rescued.
void rescue(uint32_t level, uint32_t tribal_index) {
    memory().store_half(rescued_mask(level), static_cast<uint16_t>(half(rescued_mask(level)) | 1u << tribal_index));
    memory().store_word(stack_pointer + 0x18, tribal_index);
    memory().store_word(stack_pointer + 0x1C, 1);
    dwg_record_tribal_rescue(memory().rdram(), GuestContext().set("sp", stack_pointer).get());
}

mod::SaveMetadataState state_now() {
    std::lock_guard lock(mod::metadata_mutex);
    return mod::save_metadata;
}

class TribalRescues : public testing::Test {
protected:
    void SetUp() override {
        // The option is process-wide: start from its default whatever an earlier test left.
        mod::set_persistent_tribal_rescues(true);
        set_total(2, 10);
    }
    World world_;
};

TEST_F(TribalRescues, AnEarlierRescueComesBackAfterTheGameResetTheLevel) {
    rescue(5, 3);
    {
        const auto state = state_now();
        EXPECT_EQ(state.slots[bound_slot].rescue_words[64 * 3 + 5], 1u << 3) << "recorded in the slot";
    }
    EXPECT_EQ(world_.written_slots()[bound_slot].rescue_words[64 * 3 + 5], 1u << 3) << "and in the file";

    // The game forgets the level: the rescue is gone and Tribals 3 and 4 are lost.
    memory().store_half(rescued_mask(5), 0);
    memory().store_half(lost_mask(5), 1u << 3 | 1u << 4);
    query(0);
    EXPECT_EQ(half(rescued_mask(5)), 1u << 3);
    EXPECT_EQ(half(lost_mask(5)), 1u << 4);
    EXPECT_EQ(counters(), "1,1,8");
}

TEST_F(TribalRescues, ARescueTheGameDidNotAcceptOrAnotherStatusIsNotRecorded) {
    memory().store_word(stack_pointer + 0x18, 3);
    memory().store_word(stack_pointer + 0x1C, 1);
    dwg_record_tribal_rescue(memory().rdram(), GuestContext().set("sp", stack_pointer).get()); // mask lacks bit 3
    memory().store_half(rescued_mask(5), 1u << 3);
    memory().store_word(stack_pointer + 0x1C, 2);
    dwg_record_tribal_rescue(memory().rdram(), GuestContext().set("sp", stack_pointer).get()); // lost, not rescued
    const auto state = state_now();
    EXPECT_EQ(state.slots[bound_slot].rescue_words[64 * 3 + 5], 0u);
    EXPECT_EQ(mod::binding_of(game)->metadata.rescue_words[64 * 3 + 5], 0u);
}

TEST_F(TribalRescues, ACompleteRegionHasNoLostTribals) {
    memory().store_byte(region_count_byte(2), 10);
    memory().store_half(lost_mask(5), 0x00F0);
    memory().store_half(lost_mask(40), 0x0003);
    query(7);
    EXPECT_EQ(counters(), "10,0,0");
    for (uint32_t level = 0; level < 64; ++level) {
        SCOPED_TRACE(level);
        EXPECT_EQ(half(lost_mask(level)), 0u);
    }
    EXPECT_EQ(half(rescued_mask(5)), 1u << 7) << "the queried Tribal counts as rescued";
}

TEST_F(TribalRescues, AnotherRegionsMasksAreMergedButNothingIsRecordedForIt) {
    {
        std::lock_guard lock(mod::metadata_mutex);
        recorded(binding_locked(), 4, 7) = 1u << 6;
    }
    enter_level(4, 7);
    memory().store_half(rescued_mask(7), 1u << 1);
    query(1);
    EXPECT_EQ(half(rescued_mask(7)), 1u << 1 | 1u << 6);
    std::lock_guard lock(mod::metadata_mutex);
    EXPECT_EQ(recorded(binding_locked(), 4, 7), 1u << 6);
}

TEST_F(TribalRescues, AResetOfTheCurrentRegionRecordsWhatTheGameHolds) {
    memory().store_half(rescued_mask(9), 0x0101);
    {
        std::lock_guard lock(mod::metadata_mutex);
        recorded(binding_locked(), 2, 12) = 0x0002;
    }
    dwg_restore_tribal_region(memory().rdram());
    EXPECT_EQ(half(rescued_mask(12)), 0x0002u);
    EXPECT_EQ(counters(), "3,0,7");
    EXPECT_EQ(state_now().slots[bound_slot].rescue_words[64 * 3 + 9], 0x0101u) << "persisted into the slot";
}

TEST_F(TribalRescues, TheFastPathWritesNothingWhenNothingChanged) {
    memory().store_half(rescued_mask(5), 0x0011);
    query(0);
    const auto before = memory().snapshot();
    const uint64_t revision = state_now().metadata_revision;
    query(0);
    EXPECT_TRUE(memory().changes_since(before).empty());
    EXPECT_EQ(state_now().metadata_revision, revision) << "nothing persisted";

    // A level the cached query did not look at is left alone until something it compares changes.
    memory().store_half(rescued_mask(9), 0);
    {
        std::lock_guard lock(mod::metadata_mutex);
        recorded(binding_locked(), 2, 9) = 0x0004;
    }
    query(0);
    EXPECT_EQ(half(rescued_mask(9)), 0u) << "the cached query skipped the merge";
}

TEST_F(TribalRescues, TogglingTheOptionForcesAFullPass) {
    query(0);
    {
        std::lock_guard lock(mod::metadata_mutex);
        recorded(binding_locked(), 2, 9) = 0x0004;
    }
    mod::set_persistent_tribal_rescues(false);
    query(0);
    EXPECT_EQ(half(rescued_mask(9)), 0u) << "nothing happens while the option is off";
    mod::set_persistent_tribal_rescues(true);
    query(0);
    EXPECT_EQ(half(rescued_mask(9)), 0x0004u);
}

TEST_F(TribalRescues, ARegionOrLevelOutsideTheTablesChangesNothing) {
    {
        std::lock_guard lock(mod::metadata_mutex);
        recorded(binding_locked(), 2, 5) = 0x0008;
        recorded(binding_locked(), 30, 5) = 0x0008;
    }
    memory().store_half(mod::globals::current_region, 31);
    for (const auto& [region, level] : {std::pair{31u, 5u}, std::pair{2u, 64u}, std::pair{2u, 255u}}) {
        SCOPED_TRACE(std::to_string(region) + "/" + std::to_string(level));
        enter_level(region, level);
        memory().store_word(stack_pointer + 0x18, 3); // the query's own frame word
        const auto before = memory().snapshot();
        const auto state = state_now();
        query(3);
        dwg_restore_tribal_region(memory().rdram());
        EXPECT_TRUE(memory().changes_since(before).empty());
        EXPECT_TRUE(state_now().bindings == state.bindings);
        EXPECT_EQ(mod::tribal_reconciliation, decltype(mod::tribal_reconciliation){});
    }
}

TEST_F(TribalRescues, TheStartUpLoadForgetsTheCache) {
    query(0);
    EXPECT_NE(mod::tribal_reconciliation, decltype(mod::tribal_reconciliation){});
    mod::flush_save_metadata();
    ASSERT_TRUE(mod::initialize_save_metadata(world_.folder()));
    EXPECT_EQ(mod::tribal_reconciliation, decltype(mod::tribal_reconciliation){});
}

} // namespace tribal_rescues_test
