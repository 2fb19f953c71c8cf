// The camera option hooks (lens, distance, height, radius units, follow gain) with their owner
// checks and the game's own camera control, and the native camera ownership query over a fake
// selector: its answers, its refusals, its private context and its private stack.

#include <gtest/gtest.h>

#include "enhancements/camera_hooks.hpp"
#include "enhancements/options.hpp"
#include "fake_routine.hpp"
#include "guest_memory.hpp"
#include "recomp/start.hpp"
#include "thrown.hpp"

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace camera_hooks_test {

using hook_harness::FakeRoutine;

constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr uint32_t kPlayer = 0x80200000u;   // player record; byte 0 = 6 makes it player 2
constexpr uint32_t kTarget = 0x80300000u;   // boom target floats
constexpr uint32_t kObject = 0x80240000u;   // object whose camera the query asks about
constexpr uint32_t kPlayerIndex = 2;

hook_harness::GuestMemory& memory() { return hook_harness::shared_guest_memory(); }
uint8_t* rdram() { return memory().rdram(); }
void store_float(uint32_t address, float value) { memory().store_word(address, std::bit_cast<uint32_t>(value)); }
float load_float(uint32_t address) { return std::bit_cast<float>(memory().load_word(address)); }

using hook_harness::thrown;

void neutral_options() {
    dwg::camera::set_fov(60);
    dwg::camera::set_distance(100);
    dwg::camera::set_height(0);
}

class CameraHooks : public testing::Test {
protected:
    void SetUp() override {
        memory().clear();
        neutral_options();
        memory().store_byte(kPlayer, 4 + kPlayerIndex); // only the low two bits name the player
    }
    void TearDown() override { neutral_options(); }
    void keep_native_camera(bool kept) {
        memory().store_byte(dwg::camera::native_camera_bytes + kPlayerIndex, kept ? 1 : 0);
    }
};

TEST_F(CameraHooks, TheNeutralLensPassesEvenAnInvalidAuthoredLens) {
    EXPECT_EQ(dwg_adjust_camera_fov(120.0f), 120.0f);
    EXPECT_TRUE(std::isnan(dwg_adjust_camera_fov(nan)));
    for (const double fov : {89.0, 45.0, 30.0}) {
        SCOPED_TRACE(fov);
        dwg::camera::set_fov(fov);
        for (const float authored : {120.0f, 90.0f, 0.0f, -10.0f, nan, inf}) {
            SCOPED_TRACE(authored);
            EXPECT_EQ(thrown([&] { dwg_adjust_camera_fov(authored); }), "Invalid authored gameplay camera lens");
        }
    }
}

TEST_F(CameraHooks, TheLensIsWidenedThroughItsTangentAndClampedToEightyNine) {
    dwg::camera::set_fov(89);
    EXPECT_EQ(dwg_adjust_camera_fov(80.0f), 89.0f); // about 110 before the clamp
    const float from_sixty = dwg_adjust_camera_fov(60.0f);
    EXPECT_LE(from_sixty, 89.0f);
    EXPECT_GT(from_sixty, 88.99f);
    dwg::camera::set_fov(30);
    // tan(30) scaled by tan(15) / tan(30) gives back a 30 degree lens.
    EXPECT_NEAR(dwg_adjust_camera_fov(60.0f), 30.0f, 1e-3f);
    EXPECT_EQ(dwg_adjust_camera_fov(0.5f), 1.0f); // clamped from below
}

TEST_F(CameraHooks, AnOwnerOutsideDirectKsegZeroRdramIsRefused) {
    dwg::camera::set_distance(200);
    dwg::camera::set_height(50);
    const struct {
        const char* what;
        uint8_t* memory;
        uint32_t player;
    } rows[] = {
        {"KSEG1", rdram(), 0xA0200000u},
        {"misaligned", rdram(), kPlayer + 2},
        {"past RDRAM", rdram(), 0x80800000u},
        {"KSEG2", rdram(), 0xC0200000u},
        {"no memory", nullptr, kPlayer},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(thrown([&] { dwg_adjust_camera_distance(row.memory, row.player, kTarget, 3); }),
                  "Invalid gameplay camera owner");
        EXPECT_EQ(thrown([&] { dwg_camera_distance_units(row.memory, row.player, 10.0f); }),
                  "Invalid gameplay camera owner");
        EXPECT_EQ(thrown([&] { dwg_camera_distance_gain(row.memory, row.player, 0.5f); }),
                  "Invalid gameplay camera owner");
        EXPECT_EQ(thrown([&] { dwg_adjust_camera_height(row.memory, row.player, 40.0f); }),
                  "Invalid gameplay camera height owner");
    }
    // The last word of RDRAM is still a valid owner.
    EXPECT_EQ(dwg_camera_distance_units(rdram(), 0x807FFFFCu, 10.0f), 5.0f);
}

TEST_F(CameraHooks, TheGamesOwnCameraControlPassesEveryValueThrough) {
    dwg::camera::set_distance(200);
    dwg::camera::set_height(50);
    store_float(kTarget, 3.0f);
    keep_native_camera(true);
    dwg_adjust_camera_distance(rdram(), kPlayer, kTarget, 1);
    EXPECT_EQ(load_float(kTarget), 3.0f);
    EXPECT_EQ(dwg_camera_distance_units(rdram(), kPlayer, 10.0f), 10.0f);
    EXPECT_EQ(dwg_camera_distance_gain(rdram(), kPlayer, 0.05f), 0.05f);
    EXPECT_EQ(dwg_adjust_camera_height(rdram(), kPlayer, 40.0f), 40.0f);
    // Another player's byte leaves this player's camera to the options.
    keep_native_camera(false);
    memory().store_byte(dwg::camera::native_camera_bytes + 1, 1);
    dwg_adjust_camera_distance(rdram(), kPlayer, kTarget, 1);
    EXPECT_EQ(load_float(kTarget), 6.0f);
    EXPECT_EQ(dwg_camera_distance_units(rdram(), kPlayer, 10.0f), 5.0f);
    EXPECT_EQ(dwg_camera_distance_gain(rdram(), kPlayer, 0.05f), 0.1f);
    EXPECT_EQ(dwg_adjust_camera_height(rdram(), kPlayer, 40.0f), 90.0f);
}

TEST_F(CameraHooks, TheGainHasAFloorOnlyWhileTheDistanceIsScaled) {
    EXPECT_EQ(dwg_camera_distance_gain(rdram(), kPlayer, 0.05f), 0.05f);
    dwg::camera::set_distance(50);
    EXPECT_EQ(dwg_camera_distance_gain(rdram(), kPlayer, 0.05f), 0.1f);
    EXPECT_EQ(dwg_camera_distance_gain(rdram(), kPlayer, 0.3f), 0.3f);
    EXPECT_EQ(dwg_camera_distance_units(rdram(), kPlayer, 10.0f), 20.0f);
}

TEST_F(CameraHooks, TheDistanceScalesTheBoomTargetInPlace) {
    dwg::camera::set_distance(250);
    const float boom[] = {1.0f, -2.0f, 4.0f, 8.0f};
    for (uint32_t i = 0; i < 4; ++i) {
        store_float(kTarget + 4 * i, boom[i]);
    }
    dwg_adjust_camera_distance(rdram(), kPlayer, kTarget, 3);
    EXPECT_EQ(load_float(kTarget), 2.5f);
    EXPECT_EQ(load_float(kTarget + 4), -5.0f);
    EXPECT_EQ(load_float(kTarget + 8), 10.0f);
    EXPECT_EQ(load_float(kTarget + 12), 8.0f);
    dwg_adjust_camera_distance(rdram(), kPlayer, kTarget + 12, 1);
    EXPECT_EQ(load_float(kTarget + 12), 20.0f);
    // A boom ending at the last word of RDRAM is in reach.
    store_float(0x807FFFF4u, 1.0f);
    dwg_adjust_camera_distance(rdram(), kPlayer, 0x807FFFF4u, 3);
    EXPECT_EQ(load_float(0x807FFFF4u), 2.5f);
}

TEST_F(CameraHooks, ABadBoomTargetIsRefusedAndNothingIsWritten) {
    dwg::camera::set_distance(200);
    const struct {
        const char* what;
        uint32_t target;
        uint32_t components;
    } rows[] = {
        {"two components", kTarget, 2}, {"no component", kTarget, 0},        {"KSEG1", 0xA0300000u, 3},
        {"misaligned", kTarget + 2, 1}, {"past RDRAM", 0x807FFFF8u, 3}, {"KSEG2", 0xC0300000u, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(thrown([&] { dwg_adjust_camera_distance(rdram(), kPlayer, row.target, row.components); }),
                  "Invalid gameplay camera distance owner");
    }
    store_float(kTarget, 1.0f);
    store_float(kTarget + 4, std::numeric_limits<float>::max());
    const auto with_boom = memory().snapshot();
    EXPECT_EQ(thrown([&] { dwg_adjust_camera_distance(rdram(), kPlayer, kTarget, 3); }),
              "Non-finite gameplay camera distance");
    EXPECT_TRUE(memory().changes_since(with_boom).empty());
    dwg::camera::set_height(10);
    EXPECT_EQ(thrown([&] { dwg_adjust_camera_height(rdram(), kPlayer, inf); }), "Non-finite gameplay camera height");
}

TEST_F(CameraHooks, NeutralOptionsNeverThrow) {
    EXPECT_EQ(dwg_adjust_camera_fov(120.0f), 120.0f);
    dwg_adjust_camera_distance(nullptr, 0xA0000001u, 0xC0000002u, 2);
    EXPECT_EQ(dwg_camera_distance_units(nullptr, 0xA0000001u, 7.0f), 7.0f);
    EXPECT_EQ(dwg_camera_distance_gain(nullptr, 0xA0000001u, 0.05f), 0.05f);
    EXPECT_EQ(dwg_adjust_camera_height(nullptr, 0xA0000001u, inf), inf);
}

// The ownership query over a fake selector that asks whether it runs in query mode, as the
// selector's query exits do, and answers what the test gives it.
class CameraQuery : public testing::Test {
protected:
    void SetUp() override { memory().clear(); }
    void TearDown() override { EXPECT_EQ(dwg::camera::query_context, nullptr); }

    // A selector answering `v0` (none: it returns without reaching an exit).
    void install(FakeRoutine& selector, std::optional<uint32_t> v0) {
        selector.runs([this](uint8_t*, recomp_context* ctx) {
            seen_active.push_back(dwg_camera_query_active(ctx));
            seen_v0.push_back(ctx->r2);
            seen_float_mode.push_back(ctx->mips3_float_mode);
        });
        if (v0) {
            selector.returns(*v0);
        }
        dwg::camera::set_camera_selector(selector.function());
    }

    std::vector<uint32_t> seen_active;
    std::vector<uint64_t> seen_v0;
    std::vector<uint8_t> seen_float_mode;
};

TEST_F(CameraQuery, TheSelectorsBoundaryAnswerIsTheEligibility) {
    const struct {
        uint32_t v0;
        bool eligible;
    } rows[] = {{0, false}, {1, true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.v0);
        FakeRoutine selector;
        install(selector, row.v0);
        EXPECT_EQ(dwg::camera::attached_eligible(rdram(), kObject), row.eligible);
        ASSERT_EQ(selector.calls().size(), 1u);
        EXPECT_EQ(selector.calls()[0].a[1], kObject);
        EXPECT_EQ(selector.calls()[0].a[0], 0u);
        EXPECT_EQ(selector.calls()[0].sp, recomp::query_stack_top);
    }
    EXPECT_EQ(seen_active, (std::vector<uint32_t>{1, 1}));
    EXPECT_EQ(seen_v0, (std::vector<uint64_t>{~uint64_t{0}, ~uint64_t{0}}));
    EXPECT_EQ(seen_float_mode, (std::vector<uint8_t>{1, 1}));
    // Outside a query the exits see ordinary game contexts.
    recomp_context game{};
    EXPECT_EQ(dwg_camera_query_active(&game), 0u);
    EXPECT_EQ(dwg_camera_query_active(nullptr), 0u);
}

TEST_F(CameraQuery, ASelectorThatReachesNoBoundaryIsReportedAndChangesNoGameMemory) {
    for (const std::optional<uint32_t> v0 : {std::optional<uint32_t>{2}, std::optional<uint32_t>{}}) {
        SCOPED_TRACE(v0.value_or(~0u));
        FakeRoutine selector;
        install(selector, v0);
        const auto before = memory().snapshot();
        EXPECT_EQ(thrown([] { dwg::camera::attached_eligible(rdram(), kObject); }),
                  "Native camera query did not reach an ownership boundary");
        EXPECT_TRUE(memory().changes_since(before).empty());
    }
}

TEST_F(CameraQuery, AnUnusableObjectIsRefusedWithoutRunningTheSelector) {
    FakeRoutine selector;
    install(selector, 1);
    const struct {
        const char* what;
        uint8_t* memory;
        uint32_t object;
    } rows[] = {
        {"null object", rdram(), 0},
        {"misaligned", rdram(), kObject + 2},
        {"KSEG2", rdram(), 0xC0240000u},
        {"low segment", rdram(), 0x00240000u},
        {"record past RDRAM", rdram(), 0x807FFA40u},
        {"no memory", nullptr, kObject},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_FALSE(dwg::camera::attached_eligible(row.memory, row.object));
    }
    EXPECT_TRUE(selector.calls().empty());
    // The last record that fits, and a KSEG1 one, are asked about.
    EXPECT_TRUE(dwg::camera::attached_eligible(rdram(), 0x807FFA3Cu));
    EXPECT_TRUE(dwg::camera::attached_eligible(rdram(), 0xA0240000u));
    EXPECT_EQ(selector.calls().size(), 2u);
}

TEST_F(CameraQuery, ANestedQueryIsALogicErrorAndTheContextIsClearedAfterAThrow) {
    FakeRoutine selector;
    selector.runs([](uint8_t* memory, recomp_context*) { dwg::camera::attached_eligible(memory, kObject); });
    dwg::camera::set_camera_selector(selector.function());
    EXPECT_EQ(thrown<std::logic_error>([] { dwg::camera::attached_eligible(rdram(), kObject); }),
              "Recursive native camera ownership query");
    EXPECT_EQ(dwg::camera::query_context, nullptr);

    FakeRoutine failing;
    failing.throws("selector failed");
    dwg::camera::set_camera_selector(failing.function());
    EXPECT_EQ(thrown([] { dwg::camera::attached_eligible(rdram(), kObject); }), "selector failed");
    EXPECT_EQ(dwg::camera::query_context, nullptr);
    EXPECT_EQ(thrown<std::invalid_argument>([] { dwg::camera::set_camera_selector(nullptr); }),
              "Missing native camera selector");
}

TEST_F(CameraQuery, TheQueryModeIsPrivateToItsThread) {
    FakeRoutine selector;
    uint32_t other_active = 7;
    recomp_context unrelated{};
    const recomp_context* other_context = &unrelated;
    selector.runs([&](uint8_t*, recomp_context* ctx) {
        std::thread other([&] {
            other_active = dwg_camera_query_active(ctx);
            other_context = dwg::camera::query_context;
        });
        other.join();
    });
    selector.returns(1);
    dwg::camera::set_camera_selector(selector.function());
    EXPECT_TRUE(dwg::camera::attached_eligible(rdram(), kObject));
    EXPECT_EQ(other_active, 0u);
    EXPECT_EQ(other_context, nullptr);
}

TEST_F(CameraQuery, TheSelectorsFrameLiesInTheReservedStackNotInTheGamesMemory) {
    FakeRoutine selector;
    // A prologue's stores below the stack pointer and an argument-area store above it.
    selector.runs([](uint8_t* memory, recomp_context* ctx) {
        const auto sp = static_cast<uint32_t>(ctx->r29);
        for (uint32_t offset = 4; offset <= 0x40; offset += 4) {
            std::memcpy(memory + ((sp - offset) & 0x1FFFFFFFu), &offset, 4);
        }
        std::memcpy(memory + ((sp + 4) & 0x1FFFFFFFu), &sp, 4);
    });
    selector.returns(0);
    dwg::camera::set_camera_selector(selector.function());
    memory().store_word(kObject - 4, 0x12345678u); // game data right below the record
    const auto before = memory().snapshot();
    EXPECT_FALSE(dwg::camera::attached_eligible(rdram(), kObject));
    EXPECT_TRUE(memory().changes_since(before).empty());
    const auto stray = memory().stray_bytes();
    ASSERT_FALSE(stray.empty());
    for (const uint32_t offset : stray) {
        EXPECT_GE(offset, recomp::query_stack_bottom & 0x1FFFFFFFu);
        EXPECT_LT(offset, recomp::patch_data_address & 0x1FFFFFFFu);
    }
}

} // namespace camera_hooks_test
