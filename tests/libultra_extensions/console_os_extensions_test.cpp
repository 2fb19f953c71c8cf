#include "libultra_extensions/extensions.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "test_support/child_process.hpp"

namespace {

using dwg::test::ChildResult;
using dwg::test::run_in_child;

constexpr size_t rdram_size = 8u << 20;
constexpr char heap_line[] = "DWG_GAME_HEAP mode=extended end=0x80600000 rdram_bytes=8388608\n";

// A guest memory filled with a recognisable pattern and a context whose registers all hold
// distinct values, so that any write a function makes shows up.
struct Guest {
    std::vector<uint8_t> rdram = std::vector<uint8_t>(rdram_size);
    recomp_context ctx{};

    Guest() {
        for (size_t i = 0; i < rdram.size(); ++i) {
            rdram[i] = static_cast<uint8_t>(i * 7u + 0x5Bu);
        }
        gpr* regs = &ctx.r0;
        for (int i = 1; i < 32; ++i) {
            regs[i] = 0xC0DE000000000000ull | static_cast<gpr>(i);
        }
    }

    void set_memory_size(uint32_t bytes) {
        std::memcpy(rdram.data() + 0x318, &bytes, sizeof(bytes));
    }
};

using GuestFunction = void (*)(uint8_t*, recomp_context*);

struct NamedFunction {
    const char* name;
    GuestFunction function;
};

bool same_context(const recomp_context& a, const recomp_context& b) {
    return std::memcmp(&a, &b, sizeof(a)) == 0;
}

TEST(ConsoleOsExtensions, SerialAndSignalProcessorAccessChangeNothing) {
    const NamedFunction functions[] = {
        {"__osSiGetAccess_recomp", __osSiGetAccess_recomp},
        {"__osSiRelAccess_recomp", __osSiRelAccess_recomp},
        {"__osSpSetStatus_recomp", __osSpSetStatus_recomp},
    };
    for (const auto& [name, function] : functions) {
        Guest guest;
        const Guest before = guest;
        function(guest.rdram.data(), &guest.ctx);
        EXPECT_TRUE(same_context(guest.ctx, before.ctx)) << name;
        EXPECT_TRUE(guest.rdram == before.rdram) << name;
    }
}

TEST(ConsoleOsExtensions, PakPresenceReportsNoPakInAnyController) {
    Guest guest;
    guest.ctx.r5 = static_cast<gpr>(static_cast<int64_t>(static_cast<int32_t>(0x80100003u)));
    Guest expected = guest;
    expected.rdram[0x100000] = 0; // byte addressing: (0x00100003 ^ 3)
    expected.ctx.r2 = 0;
    ASSERT_NE(guest.rdram[0x100000], 0);

    osPfsIsPlug_recomp(guest.rdram.data(), &guest.ctx);

    EXPECT_EQ(guest.rdram[0x100000], 0);
    EXPECT_EQ(guest.ctx.r2, 0u);
    EXPECT_TRUE(same_context(guest.ctx, expected.ctx));
    EXPECT_TRUE(guest.rdram == expected.rdram) << "only the pattern byte may change";
}

TEST(ConsoleOsExtensions, EveryOtherPakQuestionAnswersMissingPak) {
    const NamedFunction functions[] = {
        {"osPfsInit_recomp", osPfsInit_recomp},
        {"__osPfsGetStatus_recomp", __osPfsGetStatus_recomp},
        {"__osGetId_recomp", __osGetId_recomp},
        {"__osPfsSelectBank_recomp", __osPfsSelectBank_recomp},
        {"__osContRamWrite_recomp", __osContRamWrite_recomp},
        {"__osContRamRead_recomp", __osContRamRead_recomp},
    };
    for (const auto& [name, function] : functions) {
        Guest guest;
        // Arguments that point into guest memory, as the game passes them.
        guest.ctx.r4 = 0xFFFFFFFF80200000ull;
        guest.ctx.r5 = 0xFFFFFFFF80100003ull;
        guest.ctx.r6 = 0xFFFFFFFF80300000ull;
        guest.ctx.r7 = 0xFFFFFFFF80400000ull;
        Guest expected = guest;
        expected.ctx.r2 = 1;

        function(guest.rdram.data(), &guest.ctx);

        EXPECT_EQ(guest.ctx.r2, 1u) << name;
        EXPECT_TRUE(same_context(guest.ctx, expected.ctx)) << name;
        EXPECT_TRUE(guest.rdram == expected.rdram) << name << " wrote guest memory";
    }
}

TEST(ConsoleOsExtensions, NativeHeapNeedsEightMebibytesAndPrintsNothingOtherwise) {
    for (uint32_t size : {0x400000u, 0x800001u, 0u}) {
        ChildResult result = run_in_child([size] {
            Guest guest;
            guest.set_memory_size(size);
            const std::vector<uint8_t> before = guest.rdram;
            try {
                dwg_configure_native_heap(guest.rdram.data(), &guest.ctx);
                std::printf("no exception\n");
            } catch (const std::runtime_error& error) {
                std::printf("%s|%s\n", error.what(), guest.rdram == before ? "untouched" : "written");
            }
        });
        EXPECT_TRUE(result.exited) << size;
        EXPECT_EQ(result.status, 0) << size;
        EXPECT_EQ(result.out, "Native game heap requires 8 MiB RDRAM|untouched\n") << size;
        EXPECT_EQ(result.err, "") << size;
    }
}

TEST(ConsoleOsExtensions, NativeHeapSelectsTheExtendedHeapAndReportsEachCall) {
    ASSERT_EQ(std::string(heap_line).size(), 63u);
    ChildResult result = run_in_child([] {
        Guest guest;
        guest.set_memory_size(0x800000);
        guest.ctx.r2 = 0x1234;
        Guest expected = guest;
        expected.rdram[0xA33F3] = 1;
        dwg_configure_native_heap(guest.rdram.data(), &guest.ctx);
        std::printf("first: byte=%u same=%d\n", guest.rdram[0xA33F3],
                    int(guest.rdram == expected.rdram && same_context(guest.ctx, expected.ctx)));
        std::fflush(stdout);
        dwg_configure_native_heap(guest.rdram.data(), &guest.ctx);
        std::printf("second: byte=%u same=%d\n", guest.rdram[0xA33F3],
                    int(guest.rdram == expected.rdram && same_context(guest.ctx, expected.ctx)));
    });
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "first: byte=1 same=1\nsecond: byte=1 same=1\n");
    EXPECT_EQ(result.err, std::string(heap_line) + heap_line);
}

} // namespace
