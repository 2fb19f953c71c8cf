#include "recomp/base_exports.hpp"
#include "recomp/heap.hpp"
#include "recomp/thread_function.hpp"

#include "test_support/child_process.hpp"

#include <gtest/gtest.h>

#include <sys/mman.h>

#include <cstring>
#include <stdexcept>
#include <string>

namespace {

constexpr size_t window = 0x20000000;

// The 512 MiB guest window, reserved lazily: only touched pages cost memory.
class GuestHeap : public ::testing::Test {
protected:
    void SetUp() override {
        void* memory = mmap(nullptr, window, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        ASSERT_NE(memory, MAP_FAILED);
        rdram = static_cast<uint8_t*>(memory);
        recomp::initialize_context(ctx);
    }
    void TearDown() override { munmap(rdram, window); }

    std::string init(uint32_t heap_start) {
        ::testing::internal::CaptureStdout();
        recomp::init_heap(rdram, heap_start);
        return ::testing::internal::GetCapturedStdout();
    }
    uint32_t guest_alloc(uint32_t size) {
        ctx.r4 = size;
        ctx.r2 = 0xDEADBEEF;
        recomp_alloc(rdram, &ctx);
        return static_cast<uint32_t>(ctx.r2);
    }
    void guest_free(uint32_t address) {
        ctx.r4 = static_cast<gpr>(static_cast<int64_t>(static_cast<int32_t>(address)));
        recomp_free(rdram, &ctx);
    }
    std::string validation_error() {
        try {
            recomp::state::validate_native_heap(rdram);
        } catch (const std::runtime_error& error) {
            return error.what();
        }
        return "valid";
    }

    uint8_t* rdram = nullptr;
    recomp_context ctx;
};

TEST_F(GuestHeap, StartIsRoundedUpAndReported) {
    const std::pair<uint32_t, const char*> cases[] = {
        {0x81000001, "Initializing recomp heap at offset 0x01000010 with size 0x1EFFFFF0\n"},
        {0x81000000, "Initializing recomp heap at offset 0x01000000 with size 0x1F000000\n"},
        {0x81234560, "Initializing recomp heap at offset 0x01234560 with size 0x1EDCBAA0\n"},
    };
    for (auto [start, line] : cases) {
        EXPECT_EQ(init(start), line);
        uint32_t address = guest_alloc(16);
        uint32_t rounded = (start + 15) & ~15u;
        EXPECT_GT(address, rounded) << "blocks come after the bookkeeping at the heap's start";
        EXPECT_LT(address, rounded + 0x10000);
    }
}

TEST_F(GuestHeap, StartsOutsideTheWindowAreRefused) {
    for (uint32_t start : {0x7FFFFFF0u, 0xA0000000u, 0xFFFFFFF8u, 0x9FFFFFFFu}) {
        EXPECT_THROW(recomp::init_heap(rdram, start), std::invalid_argument) << std::hex << start;
    }
}

TEST_F(GuestHeap, GuestBlocksAreAlignedSignExtendedAndUsable) {
    init(0x81000001);
    uint32_t sizes[] = {1, 15, 16, 17, 100, 4096, 0x123457};
    std::vector<uint32_t> blocks;
    for (uint32_t size : sizes) {
        uint32_t address = guest_alloc(size);
        EXPECT_EQ(ctx.r2, static_cast<gpr>(static_cast<int64_t>(static_cast<int32_t>(address))));
        EXPECT_EQ(address % 16, 0u);
        EXPECT_GE(address, 0x81000010u);
        EXPECT_LE(uint64_t{address} + size, 0xA0000000ull);
        std::memset(rdram + (address - 0x80000000u), static_cast<int>(size & 0xFF), size);
        blocks.push_back(address);
    }
    for (size_t i = 0; i < blocks.size(); ++i) {
        const uint8_t* bytes = rdram + (blocks[i] - 0x80000000u);
        for (uint32_t k = 0; k < sizes[i]; ++k) {
            ASSERT_EQ(bytes[k], sizes[i] & 0xFF) << "a later block overwrote block " << i;
        }
    }
    for (uint32_t address : blocks) {
        guest_free(address);
    }
    // Everything freed merges back into one block as large as before.
    EXPECT_NE(guest_alloc(0x08000000), 0u);
}

TEST_F(GuestHeap, AFullHeapAnswersZero) {
    init(0x9F000000); // a 16 MiB heap
    uint32_t blocks = 0;
    while (guest_alloc(0x100000) != 0) {
        ++blocks;
    }
    EXPECT_EQ(ctx.r2, 0u);
    EXPECT_GT(blocks, 0u);
    EXPECT_LT(blocks, 16u);
    EXPECT_EQ(guest_alloc(0x20000000), 0u);
}

TEST_F(GuestHeap, FreeIgnoresZeroAndReportsForeignAddressesOnce) {
    init(0x81000000);
    guest_free(0);
    EXPECT_EQ(validation_error(), "valid") << "freeing 0 is not a use of the heap";

    auto result = dwg::test::run_in_child([this] {
        uint32_t block = guest_alloc(64);
        for (uint32_t address : {0x80100000u, 0x81000008u, block + 4, 0xA0000000u, 0x7FFFFFF0u, block + 0x1000}) {
            guest_free(address);
        }
        guest_free(block);
        guest_free(block); // a second free of the same block
        recomp::free(rdram, rdram + 0x40); // a host pointer below the heap
        std::printf("allocated again: %d\n", guest_alloc(64) == block);
    });
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.err, "Ignoring recomp_free of 0x80100000: not a block of the guest heap (reported once)\n");
    EXPECT_EQ(result.out, "allocated again: 1\n");
}

TEST_F(GuestHeap, HostAllocationsShareTheHeap) {
    init(0x81000000);
    void* block = recomp::alloc(rdram, 256);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 16, 0u);
    EXPECT_GT(static_cast<uint8_t*>(block), rdram + 0x01000000);
    recomp::free(rdram, block);
    EXPECT_EQ(recomp::alloc(rdram, 256), block);
    recomp::free(rdram, nullptr);
}

TEST_F(GuestHeap, SaveStateCheckRefusesAnyUse) {
    const char* used = "This session used native mod allocations not represented by the save-state format";
    const char* invalid = "Invalid native heap at save-state boundary";

    init(0x81000000);
    EXPECT_EQ(validation_error(), "valid");
    uint32_t block = guest_alloc(32);
    EXPECT_EQ(validation_error(), used);
    guest_free(block);
    EXPECT_EQ(validation_error(), used) << "an allocation already freed still counts";

    init(0x80000000); // the heap over the game's own memory
    EXPECT_EQ(validation_error(), invalid);

    init(0x81000000);
    std::memset(rdram + 0x01000000, 0x5A, 64); // a stray write over the bookkeeping
    EXPECT_EQ(validation_error(), invalid);
}

TEST(GuestHeapExports, RegisteredUnderTheirNames) {
    recomp::register_heap_exports();
    EXPECT_EQ(recomp::overlays::get_base_export("recomp_alloc"), recomp_alloc);
    EXPECT_EQ(recomp::overlays::get_base_export("recomp_free"), recomp_free);
}

} // namespace
