#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "recomp/rsp.hpp"
#include "test_support/run_program.hpp"

namespace {

using dazaredovir::OSTask;

constexpr uint32_t task_address = 0x80100000;

TEST(RspTables, KnownEntriesAndTheWholeTablesMatchAnIndependentScript) {
    recomp::rsp::constants_init();
    EXPECT_EQ(rspReciprocals[0], 0xFFFF);
    EXPECT_EQ(rspReciprocals[1], 0xFF00);
    EXPECT_EQ(rspInverseSquareRoots[0], 0x6A09);

    auto script = dwg::test::run_program({DWG_PYTHON3, RSP_TABLES_SCRIPT});
    ASSERT_TRUE(script.exited && script.status == 0) << script.err;
    std::istringstream lines(script.out);
    std::vector<uint32_t> expected;
    for (uint32_t value; lines >> value;) {
        expected.push_back(value);
    }
    ASSERT_EQ(expected.size(), 1024u);
    uint64_t mismatches = 0;
    for (int i = 0; i < 512; ++i) {
        mismatches += rspReciprocals[i] != expected[i];
        mismatches += rspInverseSquareRoots[i] != expected[512 + i];
    }
    EXPECT_EQ(mismatches, 0u);
}

struct Recorded {
    uint32_t ucode = 0;
    std::vector<uint8_t> dmem_copy;
};
Recorded recorded;
RspExitReason exit_reason = RspExitReason::Broke;

RspExitReason fake_ucode(uint8_t*, uint32_t ucode) {
    recorded.ucode = ucode;
    recorded.dmem_copy.assign(dmem, dmem + sizeof(dmem));
    return exit_reason;
}

class RspGlue : public ::testing::Test {
protected:
    void SetUp() override {
        recomp::rsp::set_callbacks({[](const OSTask* task) -> RspUcodeFunc* {
            return task->type == 2 ? fake_ucode : nullptr;
        }});
        std::memset(dmem, 0xEE, sizeof(dmem));
        for (uint32_t a = 0; a < 0x1000; ++a) {
            rdram[0x300000 + a] = static_cast<uint8_t>(a * 7 + 1); // host order, as guest memory holds it
        }
        task.type = 2;
        task.ucode = 0x80040000;
        task.ucode_data = 0x80300005; // rounded down to 8 bytes
        task.data_ptr = 0x12345678;
    }
    void TearDown() override { recomp::rsp::set_callbacks({}); }

    std::unique_ptr<uint8_t[]> memory{new uint8_t[0x800000]()};
    uint8_t* rdram = memory.get();
    OSTask task{};
};

TEST_F(RspGlue, RunTaskCopiesTheTaskAndItsDataIntoDmem) {
    exit_reason = RspExitReason::Broke;
    ASSERT_TRUE(recomp::rsp::run_task(rdram, &task));
    EXPECT_EQ(recorded.ucode, 0x80040000u);
    EXPECT_EQ(std::memcmp(recorded.dmem_copy.data() + 0xFC0, &task, sizeof(task)), 0);
    EXPECT_EQ(std::memcmp(recorded.dmem_copy.data(), rdram + 0x300000, 0xF80), 0)
        << "0xF80 bytes from the 8-aligned physical data address, in the same word layout";
    EXPECT_EQ(recorded.dmem_copy[0xF80], 0xEE);
}

TEST_F(RspGlue, UnknownTasksAndUnexpectedExitsAreReported) {
    testing::internal::CaptureStderr();
    task.type = 7;
    EXPECT_FALSE(recomp::rsp::run_task(rdram, &task));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "No registered RSP ucode for 7 (returned `nullptr`)\n");

    task.type = 2;
    exit_reason = RspExitReason::Unsupported;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(recomp::rsp::run_task(rdram, &task));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "RSP ucode 2 exited unexpectedly. exit_reason: 4\n");
}

TEST_F(RspGlue, EntryPointsCheckTheTaskAddress) {
    struct Case {
        uint32_t address;
        bool accepted;
    };
    const Case cases[] = {{0x807FFFC0, true}, {0x80000000, true}, {0x807FFFC8, false}, {0x80000004, false},
                          {0x7FFFFFF8, false}, {0xFFFFFFC0, false}};
    for (const Case& c : cases) {
        recomp_context ctx{};
        ctx.r4 = static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(c.address)));
        if (c.accepted) {
            uint32_t* flags = reinterpret_cast<uint32_t*>(rdram + (c.address - 0x80000000u) + 4);
            *flags = 0x7;
            osSpTaskLoad_recomp(rdram, &ctx);
            EXPECT_EQ(*flags, 0x6u) << std::hex << c.address;
            ctx.r2 = 99;
            osSpTaskYielded_recomp(rdram, &ctx);
            EXPECT_EQ(ctx.r2, 0u) << "no task yielded";
            EXPECT_EQ(*flags, 0x6u) << "left alone";
        } else {
            for (auto* entry : {osSpTaskLoad_recomp, osSpTaskStartGo_recomp, osSpTaskYielded_recomp}) {
                try {
                    entry(rdram, &ctx);
                    ADD_FAILURE() << std::hex << c.address << " accepted";
                } catch (const std::invalid_argument& error) {
                    EXPECT_EQ(std::string(error.what()), "Invalid native SP task address");
                }
            }
        }
    }
    recomp_context ctx{};
    ctx.r4 = task_address;
    EXPECT_THROW(osSpTaskLoad_recomp(nullptr, &ctx), std::invalid_argument);
    __osSpSetPc_recomp(rdram, &ctx);
    osSpTaskYield_recomp(rdram, &ctx); // nothing owns the SP: nothing happens
}

} // namespace
