// The UI renderer test's fault rules without a device: a second map, an unmap without a map, the
// map countdown and a call that should have failed each stop the test with their message.
#include "self_tests/ui_fault_rules.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

using dwg::self_tests::InjectedFaults;
using dwg::self_tests::MapOwnership;

std::string failure_of(const std::function<void()>& call) {
    try {
        call();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(no failure)";
}

TEST(UiFaultRules, ASecondMapOfAMappedBufferIsRefused) {
    InjectedFaults faults;
    MapOwnership buffer(faults);
    buffer.before_map();
    buffer.mapped();
    EXPECT_EQ(failure_of([&] { buffer.before_map(); }),
              "UI retry mapped an already mapped buffer after a failed preparation");
    EXPECT_EQ(buffer.map_count(), 1u);
}

TEST(UiFaultRules, AnUnmapNeedsExactlyOneOutstandingMap) {
    InjectedFaults faults;
    MapOwnership buffer(faults);
    EXPECT_EQ(failure_of([&] { buffer.before_unmap(); }), "UI buffer mapping ownership was lost");
    buffer.before_map();
    buffer.mapped();
    buffer.before_unmap();
    EXPECT_EQ(buffer.map_count(), 0u);
    EXPECT_EQ(failure_of([&] { buffer.before_unmap(); }), "UI buffer mapping ownership was lost");
}

// The countdown is the device's: maps of two buffers count down one number, and the failing map
// leaves its buffer's count as it was.
TEST(UiFaultRules, ACountdownOfTwoFailsTheSecondMapOnly) {
    InjectedFaults faults;
    faults.map_failure_countdown = 2;
    MapOwnership vertices(faults);
    MapOwnership indices(faults);
    vertices.before_map();
    vertices.mapped();
    EXPECT_EQ(failure_of([&] { indices.before_map(); }), "Injected UI mapping failure");
    EXPECT_EQ(indices.map_count(), 0u);
    EXPECT_EQ(faults.map_failure_countdown, 0u);
    indices.before_map(); // the countdown is spent: maps work again
    indices.mapped();
    EXPECT_EQ(indices.map_count(), 1u);
}

TEST(UiFaultRules, ArmedCreationFaultsThrowTheirMessagesAndClearDisarmsThem) {
    InjectedFaults faults;
    faults.fail_buffers = true;
    faults.fail_textures = true;
    faults.map_failure_countdown = 5;
    EXPECT_EQ(failure_of([&] { faults.before_buffer_creation(); }), "Injected UI buffer allocation failure");
    EXPECT_EQ(failure_of([&] { faults.before_texture_creation(); }), "Injected UI texture allocation failure");
    faults.clear();
    EXPECT_EQ(failure_of([&] { faults.before_buffer_creation(); }), "(no failure)");
    EXPECT_EQ(failure_of([&] { faults.before_texture_creation(); }), "(no failure)");
    EXPECT_EQ(faults.map_failure_countdown, 0u);
}

TEST(UiFaultRules, ACallThatMustFailButReturnsStopsTheTest) {
    EXPECT_EQ(failure_of([] { dwg::self_tests::require_failure([] {}); }),
              "UI accepted an invalid extent or ignored injected resource failure");
    EXPECT_EQ(failure_of([] { dwg::self_tests::require_failure([] { throw std::invalid_argument("bad extent"); }); }),
              "(no failure)");
}

} // namespace
