// The executable's forwarders come from the production profile, which knows the names host code
// calls but not their table positions: each fails loudly, naming itself.
#include "local_aot/forwarders.hpp"

#include "test_support/child_process.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <string>

extern "C" {
void fontPrintXY(uint8_t* rdram, recomp_context* ctx);
void recomp_entrypoint(uint8_t* rdram, recomp_context* ctx);
void squadsIsTribal(uint8_t* rdram, recomp_context* ctx);
}

namespace {

TEST(GameForwarders, HostCalledFunctionsWithoutAPositionNameThemselvesAndAbort) {
    struct Case {
        const char* name;
        recomp_func_t* forwarder;
    };
    for (Case c : {Case{"fontPrintXY", fontPrintXY}, Case{"recomp_entrypoint", recomp_entrypoint},
                   Case{"squadsIsTribal", squadsIsTribal}}) {
        auto result = dwg::test::run_in_child([&] {
            recomp_context ctx{};
            c.forwarder(nullptr, &ctx);
        });
        EXPECT_FALSE(result.exited) << c.name;
        EXPECT_EQ(result.status, SIGABRT) << c.name;
        EXPECT_EQ(result.err, std::string("Guest function ") + c.name +
                                  " has no index: game profile 'production' does not carry the function list\n");
    }
}

TEST(GameForwarders, ConstantQueriesNameTheRealGame) {
    EXPECT_STREQ(get_rom_name(), "smr.us.z64");
    EXPECT_EQ(static_cast<uint64_t>(get_entrypoint_address()), 0xFFFFFFFF80000400ull);
}

TEST(GameForwarders, AudioAbortsWithoutAModule) {
    auto result = dwg::test::run_in_child([] { smr_audio(nullptr, 0); });
    EXPECT_EQ(result.status, SIGABRT);
    EXPECT_EQ(result.err, "");
}

} // namespace
