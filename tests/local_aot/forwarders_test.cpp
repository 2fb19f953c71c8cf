#include "local_aot/forwarders.hpp"
#include "local_aot/host_api.hpp"
#include "local_aot/module_loader.hpp"
#include "recomp/rsp.hpp"

#include "call_site.hpp"
#include "test_modules.hpp"
#include "test_support/child_process.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <cstdio>
#include <string>

// The forwarders of the test profile, defined by the generated family.
extern "C" {
void dwg_fwd_test_AIJunctionControl(uint8_t* rdram, recomp_context* ctx);
void dwg_fwd_test_AIJunctionInit(uint8_t* rdram, recomp_context* ctx);
void dwg_fwd_test__AutoInit00001(uint8_t* rdram, recomp_context* ctx);
void dwg_fwd_test_func_80001000(uint8_t* rdram, recomp_context* ctx);
void dwg_fwd_test_observe_call(uint8_t* rdram, recomp_context* ctx);
void dwg_fwd_test_recomp_entrypoint(uint8_t* rdram, recomp_context* ctx);
void dwg_fwd_test_zombieFlobInit(uint8_t* rdram, recomp_context* ctx);
}

namespace {

// Runs the body in a child after a keeping load of the test game; the body prints its findings.
dwg::test::ChildResult with_loaded_module(const std::function<void(uint8_t* rdram)>& body) {
    return dwg::test::run_in_child([&] {
        if (!dwg::local_aot::load(dwg::test::test_module("test_game"), true, dwg::profile::test_profile())) {
            std::printf("not loaded");
            return;
        }
        alignas(8) static uint8_t rdram[0x1000];
        body(rdram);
    });
}

TEST(Forwarders, AbortBeforeAModuleIsLoaded) {
    struct Case {
        const char* name;
        std::function<void()> call;
    };
    static uint8_t rdram[16];
    static recomp_context ctx;
    const Case cases[] = {
        {"AIJunctionControl", [] { dwg_fwd_test_AIJunctionControl(rdram, &ctx); }},
        {"zombieFlobInit", [] { dwg_fwd_test_zombieFlobInit(rdram, &ctx); }},
        {"smr_audio", [] { smr_audio(rdram, 0x1001); }},
        {"get_rom_name", [] { std::printf("%s", get_rom_name()); }},
    };
    for (const Case& c : cases) {
        auto result = dwg::test::run_in_child(c.call);
        EXPECT_FALSE(result.exited) << c.name;
        EXPECT_EQ(result.status, SIGABRT) << c.name;
        EXPECT_EQ(result.out + result.err, "") << c.name;
    }
}

TEST(Forwarders, EachReachesItsPositionOfTheModuleTable) {
    auto result = with_loaded_module([](uint8_t* rdram) {
        const std::pair<const char*, recomp_func_t*> forwarders[] = {
            {"AIJunctionControl", dwg_fwd_test_AIJunctionControl}, {"AIJunctionInit", dwg_fwd_test_AIJunctionInit},
            {"_AutoInit00001", dwg_fwd_test__AutoInit00001},       {"func_80001000", dwg_fwd_test_func_80001000},
            {"zombieFlobInit", dwg_fwd_test_zombieFlobInit},
        };
        const DwgAotModule& table = dwg::local_aot::module();
        for (const auto& [name, forwarder] : forwarders) {
            recomp_context through{};
            recomp_context direct{};
            forwarder(rdram, &through);
            auto names = dwg::profile::test_profile().require_guest_functions();
            size_t index = std::find(names.begin(), names.end(), name) - names.begin();
            table.functions[index](rdram, &direct);
            std::printf("%s=%zu:%llx:%d ", name, index, static_cast<unsigned long long>(through.r2),
                        through.r2 == direct.r2);
        }
    });
    EXPECT_EQ(result.out, "AIJunctionControl=0:100:1 AIJunctionInit=1:101:1 _AutoInit00001=2:102:1 "
                          "func_80001000=7:107:1 zombieFlobInit=10:10a:1 ");
    EXPECT_EQ(result.err, "");
}

TEST(Forwarders, PassArgumentsAndReturnAddressThrough) {
    auto result = with_loaded_module([](uint8_t* rdram) {
        recomp_context ctx{};
        dwg_test_call_through(rdram, &ctx, dwg_fwd_test_observe_call);
        std::printf("rdram=%d ctx=%d return=%d ", ctx.r8 == reinterpret_cast<uintptr_t>(rdram),
                    ctx.r9 == reinterpret_cast<uintptr_t>(&ctx),
                    ctx.r10 == reinterpret_cast<uintptr_t>(dwg_test_call_through_return));
        // The game's entry: a guest result in r2, sign-extended, and a read of guest memory.
        MEM_W(0, 0x80000100u) = 0x12345678;
        ctx.r4 = 5;
        ctx.r5 = static_cast<gpr>(-7);
        ctx.r6 = 0xFFFFFFFF80000100ull;
        dwg_fwd_test_recomp_entrypoint(rdram, &ctx);
        std::printf("r2=%llx r3=%llx", static_cast<unsigned long long>(ctx.r2), static_cast<unsigned long long>(ctx.r3));
    });
    EXPECT_EQ(result.out, "rdram=1 ctx=1 return=1 r2=fffffffffffffffe r3=12345678");
    EXPECT_EQ(result.err, "");
}

TEST(Forwarders, AudioPassesEveryExitReasonThrough) {
    auto result = with_loaded_module([](uint8_t* rdram) {
        dmem[8] = 0;
        for (uint32_t reason = 0; reason <= 6; ++reason) {
            std::printf("%d ", static_cast<int>(smr_audio(rdram, 0x04001000u + reason)));
        }
        std::printf("dmem=%02X", dmem[8]);
    });
    EXPECT_EQ(result.out, "0 1 2 3 4 5 6 dmem=AB");
}

// The test game with its microcode recompiled by RspXlat and built by clang: smr_audio reaches the
// module's audio entry, which runs the microcode over the host's data memory and RSP tables.
TEST(Forwarders, AudioRunsTheRecompiledMicrocode) {
    auto result = dwg::test::run_in_child([] {
        if (!dwg::local_aot::load(dwg::test::test_module("test_game_rsp"), true, dwg::profile::test_profile())) {
            std::printf("not loaded");
            return;
        }
        recomp::rsp::constants_init();
        alignas(8) static uint8_t rdram[0x1000];
        const uint16_t lanes[8] = {0x0003, 0x4000, 0x8000, 0x7FFF, 0x0000, 0x0001, 0xFFFF, 0xC000};
        for (uint32_t i = 0; i < 8; ++i) {
            rdram[(0x100 + 2 * i) ^ 3] = static_cast<uint8_t>(lanes[i] >> 8);
            rdram[(0x101 + 2 * i) ^ 3] = static_cast<uint8_t>(lanes[i]);
        }
        std::printf("%d", static_cast<int>(smr_audio(rdram, 0x80200000u)));
        for (uint32_t a = 0x200; a < 0x230; a += 2) {
            std::printf("%s%02X%02X", a % 16 == 0 ? " " : "", rdram[a ^ 3], rdram[(a + 1) ^ 3]);
        }
    });
    // The input, its squares as fractions (rounded, -1 * -1 clamped), then 1/3 as 0x2AAA.A000.
    EXPECT_EQ(result.out, "1 0003400080007FFF00000001FFFFC000 000020007FFF7FFE0000000000002000 "
                          "A0002AAA000000000000000000000000");
    EXPECT_EQ(result.err, "");
}

// The constant queries answer for the profile the module was accepted for.
TEST(Forwarders, ConstantQueriesComeFromTheLoadedModulesProfile) {
    auto result = with_loaded_module([](uint8_t*) {
        std::printf("%s %llx", get_rom_name(), static_cast<unsigned long long>(get_entrypoint_address()));
    });
    EXPECT_EQ(result.out, "dwgtest.z64 ffffffff80000400");
    EXPECT_EQ(result.err, "");
}

TEST(Forwarders, AnUnknownPositionNamesTheFunctionAndAborts) {
    auto result = dwg::test::run_in_child([] { dwg::local_aot::unknown_guest_function("fontPrintXY", "production"); });
    EXPECT_EQ(result.status, SIGABRT);
    EXPECT_EQ(result.err, "Guest function fontPrintXY has no index: game profile 'production' does not carry the "
                          "function list\n");
}

} // namespace
