#include "overlay_fixture.hpp"

#include "test_support/child_process.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace overlay_state_test {

using namespace overlay_test;
using recomp::overlays::SectionBinding;

int32_t at(uint32_t address) {
    return static_cast<int32_t>(address);
}

std::string prepare_error(const std::vector<SectionBinding>& bindings, uint32_t rdram_size) {
    try {
        recomp::overlays::prepare_state(bindings, rdram_size);
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "accepted";
}

class OverlayState : public ::testing::Test {
protected:
    void SetUp() override { table.start(); }
    GameTable table;
};

TEST_F(OverlayState, CaptureWithNothingLoadedIsEmptyAndPreparingItRestoresDefaults) {
    EXPECT_TRUE(recomp::overlays::capture_state(0x800000).empty());
    load_overlays(0x2000, 0x80400000, 0x180);
    recomp::overlays::prepare_state({}, 0x800000).commit();
    EXPECT_TRUE(recomp::overlays::capture_state(0x800000).empty());
    EXPECT_EQ(section_addresses[1], at(first_ram));
    EXPECT_EQ(section_addresses[2], at(second_ram));
}

TEST_F(OverlayState, CapturedBindingsRestoreTheSameDispatch) {
    load_overlays(0x2000, 0x80400000, 0x100);
    load_overlays(0x3000, 0x80500000, 0x100);
    std::vector<SectionBinding> captured = recomp::overlays::capture_state(0x800000);
    ASSERT_EQ(captured.size(), 2u);

    unload_overlays(0x80000000, 0x800000);
    load_overlays(0x2100, 0x80400000, 0x80); // something else where the first section was

    recomp::overlays::PreparedState prepared = recomp::overlays::prepare_state(captured, 0x800000);
    EXPECT_EQ(get_function(at(0x80400000)), guest_function<21>) << "preparing changes nothing live";
    recomp::overlays::PreparedState moved = std::move(prepared);
    moved.commit();

    EXPECT_EQ(get_function(at(0x80400000)), guest_function<11>);
    EXPECT_EQ(get_function(at(0x80400040)), guest_function<12>);
    EXPECT_EQ(get_function(at(0x80500000)), guest_function<31>);
    EXPECT_EQ(section_addresses[1], at(0x80400000));
    EXPECT_EQ(section_addresses[2], at(second_ram));
    EXPECT_EQ(section_addresses[3], at(0x80500000));
    std::vector<SectionBinding> again = recomp::overlays::capture_state(0x800000);
    ASSERT_EQ(again.size(), 2u);
    EXPECT_EQ(again[1].ram_addr, 0x80500000u);

    // A discarded, uncommitted state leaves the live tables alone.
    {
        recomp::overlays::PreparedState discarded = recomp::overlays::prepare_state({}, 0x800000);
    }
    EXPECT_EQ(recomp::overlays::capture_state(0x800000).size(), 2u);
}

TEST_F(OverlayState, CaptureRefusesDynamicCodeAndStaleEntries) {
    const char* refused =
        "Save-state overlay inventory does not represent live dispatch (dynamic code or stale mapping)";
    load_overlays(0x2000, 0x80400000, 0x100);
    recomp::overlays::add_loaded_function(at(0x80F00000), guest_function<99>);
    try {
        recomp::overlays::capture_state(0x800000);
        ADD_FAILURE() << "capture accepted mod code";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), refused);
    }

    // A section loaded twice without an unload names itself twice: the preparation refuses it.
    table.start();
    load_overlays(0x2000, 0x80400000, 0x100);
    load_overlays(0x2000, 0x80500000, 0x100);
    try {
        recomp::overlays::capture_state(0x800000);
        ADD_FAILURE() << "capture accepted a doubly loaded section";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Save-state overlay extent or identity is incompatible");
    }

    // A replaced function at a loaded address is stale too.
    table.start();
    load_overlays(0x2000, 0x80400000, 0x100);
    recomp::overlays::add_loaded_function(at(0x80400040), guest_function<99>);
    EXPECT_THROW(recomp::overlays::capture_state(0x800000), std::runtime_error);
}

struct PrepareCase {
    const char* name;
    std::vector<SectionBinding> bindings;
    uint32_t rdram_size;
    const char* outcome;
};

TEST_F(OverlayState, PrepareValidatesEveryBinding) {
    const char* extent = "Save-state overlay extent or identity is incompatible";
    const char* invalid = "Save-state overlay inventory is invalid or runtime not initialized";
    const SectionBinding first{first_rom, 0x80400000, first_size};
    const PrepareCase cases[] = {
        {"accepted", {first}, 0x800000, "accepted"},
        {"ending exactly at the end of RAM", {{first_rom, 0x807FFF00, first_size}}, 0x800000, "accepted"},
        {"ending one byte beyond RAM", {{first_rom, 0x807FFF00, first_size}}, 0x7FFFFF, extent},
        {"below the RAM window", {{first_rom, 0x7FFFFFFC, first_size}}, 0x800000, extent},
        {"not word-aligned", {{first_rom, 0x80400002, first_size}}, 0x800000, extent},
        {"wrong size", {{first_rom, 0x80400000, 0x104}}, 0x800000, extent},
        {"size zero", {{first_rom, 0x80400000, 0}}, 0x800000, extent},
        {"the same section twice", {first, {first_rom, 0x80500000, first_size}}, 0x800000, extent},
        {"unknown ROM address", {{0x2004, 0x80400000, first_size}}, 0x800000,
         "Save state names an unknown compiled overlay"},
        {"overlapping", {first, {second_rom, 0x804000FC, second_size}}, 0x800000,
         "Save state contains overlapping compiled overlays"},
        {"touching is fine", {first, {second_rom, 0x80400100, second_size}}, 0x800000, "accepted"},
        {"no RAM", {first}, 0, invalid},
        {"RAM beyond 512 MiB", {first}, 0x20000001, invalid},
        {"more bindings than sections", {first, first, first, first, first}, 0x800000, invalid},
    };
    for (const PrepareCase& c : cases) {
        EXPECT_EQ(prepare_error(c.bindings, c.rdram_size), c.outcome) << c.name;
    }
    EXPECT_TRUE(recomp::overlays::capture_state(0x800000).empty()) << "refusals change nothing live";
}

TEST_F(OverlayState, PrepareRefusesBrokenSectionTables) {
    table.sections[3].num_funcs = 2; // the tail's second function lies at its end
    EXPECT_EQ(prepare_error({{tail_rom, 0x80400000, tail_size}}, 0x800000),
              "Runtime overlay function lies outside its section");

    table.sections[2].index = 5; // one past the last slot
    EXPECT_EQ(prepare_error({}, 0x800000), "Runtime overlay section index is invalid");
}

TEST_F(OverlayState, PrepareBeforeAnyGameStartIsRefused) {
    auto result = dwg::test::run_in_child([] {
        section_addresses = nullptr; // as at process start
        std::fputs(prepare_error({}, 0x800000).c_str(), stdout);
    });
    EXPECT_EQ(result.out, "Save-state overlay inventory is invalid or runtime not initialized");
}

TEST_F(OverlayState, CommittingTwiceOrEmptyTerminates) {
    auto twice = dwg::test::run_in_child([] {
        recomp::overlays::PreparedState state = recomp::overlays::prepare_state({}, 0x800000);
        state.commit();
        state.commit();
    });
    EXPECT_FALSE(twice.exited);
    EXPECT_EQ(twice.status, SIGABRT);

    auto empty = dwg::test::run_in_child([] {
        recomp::overlays::PreparedState state = recomp::overlays::prepare_state({}, 0x800000);
        recomp::overlays::PreparedState taken = std::move(state);
        state.commit(); // the moved-from handle is empty
    });
    EXPECT_FALSE(empty.exited);
    EXPECT_EQ(empty.status, SIGABRT);
}

} // namespace overlay_state_test
