#include "recomp/cartridge.hpp"
#include "recomp/game.hpp"
#include "recomp/pi.h"
#include "recomp/thread_function.hpp"
#include "recomp/save.hpp"

#include "dazaredovir/message_queues.hpp"
#include "dazaredovir/threads.hpp"
#include "rom_fixtures.hpp"
#include "save_world.hpp"
#include "test_support/child_process.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <sys/mman.h>

namespace {

constexpr size_t guest_size = 0x20000000;
constexpr size_t rom_size = 0x40000;
constexpr uint32_t io_message = 0x80200000u;
constexpr uint32_t stack_pointer = 0x80300000u;
constexpr uint32_t queue = 0x80310000u;
constexpr uint32_t ring = 0x80310100u;
constexpr int32_t ring_size = 16;

gpr guest(uint32_t address) {
    return static_cast<gpr>(static_cast<int64_t>(static_cast<int32_t>(address)));
}

class Pi : public testing::Test {
protected:
    void SetUp() override {
        void* memory = mmap(nullptr, guest_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        ASSERT_NE(memory, MAP_FAILED);
        rdram = static_cast<uint8_t*>(memory);
        image = rom_fixtures::make_image(rom_size, "PI TEST", 7);
        recomp::set_rom_contents(std::vector<uint8_t>(image));
        recomp::set_save_type(recomp::SaveType::Sram);
        recomp::initialize_context(ctx);
        ctx.r29 = guest(stack_pointer);
        // This thread plays the game-start thread: it delivers external messages without blocking.
        dazaredovir::set_main_thread();
        osCreateMesgQueue(rdram, queue, ring, ring_size);
        completions(); // anything an earlier test left pending
    }
    void TearDown() override {
        completions();
        munmap(rdram, guest_size);
    }

    // Delivers the pending external messages and takes what reached the queue, oldest first.
    std::vector<uint32_t> completions() {
        dazaredovir::dequeue_external_messages(rdram);
        auto* record = dazaredovir::mesg_queue_record(rdram, queue);
        std::vector<uint32_t> messages;
        for (int32_t k = 0; k < record->validCount; k++) {
            messages.push_back(word_at(ring + 4 * static_cast<uint32_t>((record->first + k) % record->msgCount)));
        }
        osCreateMesgQueue(rdram, queue, ring, ring_size);
        return messages;
    }

    uint8_t byte_at(uint32_t address) { return MEM_BU(0, guest(address)); }
    void set_byte(uint32_t address, uint8_t value) { MEM_BU(0, guest(address)) = value; }
    void set_word(uint32_t address, uint32_t value) { MEM_W(0, guest(address)) = static_cast<int32_t>(value); }
    uint32_t word_at(uint32_t address) { return static_cast<uint32_t>(MEM_W(0, guest(address))); }

    // Marks bytes around a transfer so that a copy reaching past its range shows.
    void fill(uint32_t address, uint32_t count, uint8_t value) {
        for (uint32_t k = 0; k < count; k++) {
            set_byte(address + k, value);
        }
    }

    void start_pi_dma(uint32_t direction, uint32_t device_address, uint32_t ram, uint32_t size) {
        ctx.r4 = guest(io_message);
        ctx.r5 = 0;
        ctx.r6 = direction;
        ctx.r7 = guest(device_address);
        set_word(stack_pointer + 16, ram);
        set_word(stack_pointer + 20, size);
        set_word(stack_pointer + 24, queue);
        ctx.r2 = 0xDEAD;
        osPiStartDma_recomp(rdram, &ctx);
    }

    void start_epi_dma(uint32_t handle, uint32_t direction, uint32_t device_address, uint32_t ram, uint32_t size) {
        set_word(io_message + 4, queue);
        set_word(io_message + 8, ram);
        set_word(io_message + 12, device_address);
        set_word(io_message + 16, size);
        ctx.r4 = guest(handle);
        ctx.r5 = guest(io_message);
        ctx.r6 = direction;
        ctx.r2 = 0xDEAD;
        osEPiStartDma_recomp(rdram, &ctx);
    }

    uint32_t cart_handle() {
        osCartRomInit_recomp(rdram, &ctx);
        return static_cast<uint32_t>(ctx.r2);
    }

    // A handle whose base maps to a physical address of our choice.
    uint32_t handle_with_base(uint32_t base) {
        constexpr uint32_t handle = 0x80400000u;
        set_word(handle + 12, base);
        return handle;
    }

    const std::vector<uint32_t> one_completion{0};
    uint8_t* rdram = nullptr;
    recomp_context ctx{};
    std::vector<uint8_t> image;
};

TEST_F(Pi, InitWritesTheHandles) {
    struct Case {
        void (*init)(uint8_t*, recomp_context*);
        uint32_t handle;
        uint8_t type;
        uint32_t base;
    };
    const Case cases[] = {
        {osCartRomInit_recomp, 0x80800000u, 0, 0xB0000000u},
        {osDriveRomInit_recomp, 0x8080005Cu, 1, 0xA6000000u},
    };
    for (const auto& c : cases) {
        fill(c.handle, 92, 0x5A);
        c.init(rdram, &ctx);
        EXPECT_EQ(ctx.r2, guest(c.handle));
        EXPECT_EQ(byte_at(c.handle + 4), c.type);
        EXPECT_EQ(byte_at(c.handle + 9), 0);
        EXPECT_EQ(word_at(c.handle + 12), c.base);
        EXPECT_EQ(byte_at(c.handle + 5), 0x5A); // latency: not ours to write
        EXPECT_EQ(word_at(c.handle + 16), 0x5A5A5A5Au);
    }
}

TEST_F(Pi, RomReadsLandByteExactAtAnyAlignmentAndSize) {
    const uint32_t sizes[] = {0, 1, 2, 3, 4, 5, 7, 8, 13, 0x10001};
    for (uint32_t misalign = 0; misalign < 4; misalign++) {
        for (uint32_t size : sizes) {
            SCOPED_TRACE(testing::Message() << "misalign " << misalign << " size " << size);
            const uint32_t ram = 0x80100000u + misalign;
            const uint32_t rom_offset = 0x1003;
            fill(ram - 4, size + 8, 0xEE);
            start_pi_dma(0, 0x10000000u + rom_offset, ram, size);
            for (uint32_t k = 0; k < size; k++) {
                ASSERT_EQ(byte_at(ram + k), image[rom_offset + k]) << "byte " << k;
            }
            for (uint32_t k = 1; k <= 4; k++) {
                EXPECT_EQ(byte_at(ram - k), 0xEE);
                EXPECT_EQ(byte_at(ram + size + k - 1), 0xEE);
            }
            EXPECT_EQ(completions(), one_completion);
            EXPECT_EQ(ctx.r2, 0u);
        }
    }
    // Aligned guest words read as the big-endian words of the image.
    start_pi_dma(0, 0x10000000u, 0x80100000u, 16);
    EXPECT_EQ(word_at(0x80100000u), 0x80371240u);
    EXPECT_EQ(word_at(0x80100004u), uint32_t(image[4]) << 24 | image[5] << 16 | image[6] << 8 | image[7]);
}

TEST_F(Pi, PiStartDmaReadsTheCartridgeWhateverTheSegment) {
    for (uint32_t device : {0x10001000u, 0xB0001000u, 0x00001000u}) {
        SCOPED_TRACE(device);
        fill(0x80100000u, 8, 0);
        start_pi_dma(0, device, 0x80100000u, 8);
        for (uint32_t k = 0; k < 8; k++) {
            EXPECT_EQ(byte_at(0x80100000u + k), image[0x1000 + k]);
        }
    }
    completions();
    EXPECT_THROW(
        {
            try {
                start_pi_dma(1, 0x10001000u, 0x80100000u, 8);
            } catch (const std::runtime_error& e) {
                EXPECT_STREQ(e.what(), "ROM DMA write unimplemented");
                throw;
            }
        },
        std::runtime_error);
    EXPECT_TRUE(completions().empty());
}

TEST_F(Pi, EPiStartDmaGoesWhereTheHandleSends) {
    uint32_t cart = cart_handle();
    start_epi_dma(cart, 0, 0x1000, 0x80100001u, 7);
    for (uint32_t k = 0; k < 7; k++) {
        EXPECT_EQ(byte_at(0x80100001u + k), image[0x1000 + k]);
    }
    EXPECT_EQ(ctx.r2, 0u);
    EXPECT_EQ(completions(), one_completion);

    // A ROM write through a handle is refused before anything moves.
    EXPECT_THROW(start_epi_dma(cart, 1, 0x1000, 0x80100000u, 4), std::runtime_error);
    EXPECT_TRUE(completions().empty());
}

// SRAM at physical 0x08000000: reads and writes go to the save buffer with the byte mapping, and the
// save writer takes the writes to the file. Runs with the real save writer in a child.
TEST_F(Pi, SramTransfersReachTheSaveBufferAndTheFile) {
    config_test::TempConfigFolder folder;
    save_test::expect_clean(save_test::run_save_scenario({recomp::SaveType::Sram}, [&](save_test::GuestRam&) {
        dazaredovir::set_main_thread();
        uint32_t sram = handle_with_base(0xA8000000u);
        const uint8_t seeded[5] = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4};
        recomp::save_write_ptr(seeded, 0x10, 5);
        fill(0x80100003u + 5, 4, 0x99);
        start_epi_dma(sram, 0, 0x10, 0x80100003u, 5);
        for (uint32_t k = 0; k < 5; k++) {
            EXPECT_EQ(byte_at(0x80100003u + k), 0xA0 + k);
        }
        EXPECT_EQ(word_at(0x80100008u), 0x99999999u) << "nothing past the transfer";
        EXPECT_EQ(completions(), one_completion);

        fill(0x80100100u, 3, 0x77);
        start_epi_dma(sram, 1, 0x0, 0x80100100u, 3);
        EXPECT_EQ(ctx.r2, 0u);
        EXPECT_EQ(completions(), one_completion);
        recomp::save_read(rdram, static_cast<int32_t>(0x80100200u), 0, 4);
        EXPECT_EQ(word_at(0x80100200u), 0x77777700u) << "three bytes written, the fourth untouched";

        recomp::state::SaveMediaPause fence{rdram};
        std::vector<uint8_t> expected(0x8000, 0);
        std::fill_n(expected.begin(), 3, 0x77);
        std::copy(std::begin(seeded), std::end(seeded), expected.begin() + 0x10);
        EXPECT_TRUE(save_test::read_bytes(save_test::save_path(folder)) == expected);
    }));
}

// The completion is appended (never jammed ahead of what the queue holds) and is not lost when the
// queue is full: it waits until the guest makes room.
TEST_F(Pi, TheCompletionIsAReliableSendAfterTheData) {
    ASSERT_EQ(osSendMesg(rdram, queue, 7, dazaredovir::OS_MESG_NOBLOCK), 0);
    start_pi_dma(0, 0x10000000u, 0x80100000u, 4);
    EXPECT_EQ(completions(), (std::vector<uint32_t>{7, 0}));

    osCreateMesgQueue(rdram, queue, ring, 1);
    ASSERT_EQ(osSendMesg(rdram, queue, 7, dazaredovir::OS_MESG_NOBLOCK), 0);
    start_pi_dma(0, 0x10000000u, 0x80100000u, 4);
    dazaredovir::dequeue_external_messages(rdram);
    EXPECT_EQ(dazaredovir::mesg_queue_record(rdram, queue)->validCount, 1);
    constexpr uint32_t out = 0x80400000u;
    ASSERT_EQ(osRecvMesg(rdram, queue, out, dazaredovir::OS_MESG_NOBLOCK), 0);
    EXPECT_EQ(word_at(out), 7u);
    set_word(out, 0xFFFFFFFFu);
    ASSERT_EQ(osRecvMesg(rdram, queue, out, dazaredovir::OS_MESG_NOBLOCK), 0) << "the parked completion got in";
    EXPECT_EQ(word_at(out), 0u);
}

TEST_F(Pi, UnknownRegionWarnsAndPostsNothing) {
    uint32_t unknown = handle_with_base(0x05000000u);
    struct Case {
        uint32_t direction;
        const char* warning;
    };
    const Case cases[] = {
        {0, "[WARN] PI DMA read from unknown region, phys address 0x05000010\n"},
        {1, "[WARN] PI DMA write to unknown region, phys address 0x05000010\n"},
    };
    for (const auto& c : cases) {
        fill(0x80100000u, 4, 0x11);
        testing::internal::CaptureStderr();
        start_epi_dma(unknown, c.direction, 0x10, 0x80100000u, 4);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.warning);
        EXPECT_EQ(ctx.r2, 0u);
        EXPECT_EQ(word_at(0x80100000u), 0x11111111u);
    }
    // The save buffer is empty in this process, so a save access would have ended it.
    EXPECT_TRUE(completions().empty());
}

TEST_F(Pi, ReadIoReadsOneRomWord) {
    uint32_t cart = cart_handle();
    struct Case {
        uint32_t handle;
        uint32_t device;
        uint32_t expected;
    };
    const uint32_t word_0x100 = uint32_t(image[0x100]) << 24 | image[0x101] << 16 | image[0x102] << 8 | image[0x103];
    const Case cases[] = {
        {cart, 0x0, 0x80371240u},
        {cart, 0x100, word_0x100},
        {cart, 0x10000100u, word_0x100}, // the handle base and the address are OR-ed, then masked
        {handle_with_base(0xA8000000u), 0x0, 0xCAFEF00Du}, // SRAM: left as it was
    };
    for (const auto& c : cases) {
        set_word(0x80100010u, 0xCAFEF00Du);
        ctx.r4 = guest(c.handle);
        ctx.r5 = c.device;
        ctx.r6 = guest(0x80100010u);
        ctx.r2 = 0xDEAD;
        osEPiReadIo_recomp(rdram, &ctx);
        EXPECT_EQ(word_at(0x80100010u), c.expected) << std::hex << c.device;
        EXPECT_EQ(ctx.r2, 0u);
    }
    EXPECT_TRUE(completions().empty());
}

TEST_F(Pi, StatusAndAccessEntryPoints) {
    ctx.r2 = 0xDEAD;
    osPiGetStatus_recomp(rdram, &ctx);
    EXPECT_EQ(ctx.r2, 0u);
    for (auto entry : {__osPiGetAccess_recomp, __osPiRelAccess_recomp, osCreatePiManager_recomp}) {
        ctx.r2 = 0xDEAD;
        entry(rdram, &ctx);
        EXPECT_EQ(ctx.r2, 0xDEADu);
    }
}

struct FatalCase {
    const char* name;
    std::function<void()> call;
    std::string message;
    const char* function;
};

void expect_fatal(const FatalCase& c) {
    SCOPED_TRACE(c.name);
    auto result = dwg::test::run_in_child(c.call);
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.status, 1);
    std::string expected = c.message + "\nExiting with exit status '1'. Function " + c.function + ", at file lib/R64AdazizIvazavo/libruntime/src/";
    EXPECT_EQ(result.err.substr(0, expected.size()), expected) << result.err;
}

TEST_F(Pi, SramWithAnotherSaveTypeEndsTheProcess) {
    for (auto type : {recomp::SaveType::None, recomp::SaveType::Eep4k, recomp::SaveType::Flashram}) {
        for (uint32_t direction : {0u, 1u}) {
            recomp::set_save_type(type);
            expect_fatal({"sram",
                          [&] { start_epi_dma(handle_with_base(0x08000000u), direction, 0, 0x80100000u, 4); },
                          "Attempted to use SRAM saving with other save type", "do_dma"});
        }
    }
}

TEST_F(Pi, TransfersOutsideTheImageOrGuestMemoryEndTheProcess) {
    const FatalCase cases[] = {
        {"past the end of the image", [&] { start_pi_dma(0, 0x10000000u + rom_size - 4, 0x80100000u, 5); },
         "ROM DMA outside the ROM image: offset 0x0003FFFC, size 0x5, ROM image size 0x40000", "do_rom_read"},
        {"far past the end", [&] { start_pi_dma(0, 0x0FFFFFFFu, 0x80100000u, 0xFFFFFFFFu); },
         "ROM DMA outside the ROM image: offset 0x0FFFFFFF, size 0xFFFFFFFF, ROM image size 0x40000",
         "do_rom_read"},
        {"past the end of guest memory", [&] { start_pi_dma(0, 0x10000000u, 0x9FFFFFF0u, 0x11); },
         "ROM DMA outside guest memory: RAM address 0x9FFFFFF0, size 0x11", "do_rom_read"},
        {"not a ROM address", [&] { recomp::do_rom_read(rdram, guest(0x80100000u), 0x0F000000u, 4); },
         "ROM DMA from non-ROM address 0x0F000000", "do_rom_read"},
        {"no image", [&] {
             recomp::set_rom_contents({});
             start_pi_dma(0, 0x10000000u, 0x80100000u, 4);
         },
         "ROM DMA outside the ROM image: offset 0x00000000, size 0x4, ROM image size 0x0", "do_rom_read"},
    };
    for (const auto& c : cases) {
        expect_fatal(c);
    }
    // The last bytes of guest memory and of the image are still reachable.
    start_pi_dma(0, 0x10000000u + rom_size - 16, 0x9FFFFFF0u, 16);
    EXPECT_EQ(byte_at(0x9FFFFFFFu), image[rom_size - 1]);
}

TEST_F(Pi, RawDmaStubsEndTheProcess) {
    const std::string text =
        "Stub `%s` function called!\n"
        "Most games do not call this function directly, which means the libultra function\n"
        "that uses this function was not properly named.\n\n"
        "If you triggered this message, please make sure you have properly identified\n"
        "every libultra function on your recompiled game. If you are sure every libultra\n"
        "function has been identified and you still get this problem then open an issue on\n"
        "the R64AdazizIvazavo Github repository mentioning the game you are trying to\n"
        "recompile and steps to reproduce the issue.\n\n"
        "The application will close now, bye and good luck!";
    auto with_name = [&](const std::string& name) {
        std::string message = text;
        message.replace(message.find("%s"), 2, name);
        return message;
    };
    expect_fatal({"pi", [&] { osPiRawStartDma_recomp(rdram, &ctx); }, with_name("osPiRawStartDma_recomp"),
                  "osPiRawStartDma_recomp"});
    expect_fatal({"epi", [&] { osEPiRawStartDma_recomp(rdram, &ctx); }, with_name("osEPiRawStartDma_recomp"),
                  "osEPiRawStartDma_recomp"});
}

TEST(Cartridge, ImageIsReplacedWhole) {
    recomp::set_rom_contents({});
    EXPECT_FALSE(recomp::is_rom_loaded());
    EXPECT_TRUE(recomp::get_rom().empty());
    recomp::set_rom_contents({0x80, 0x37, 0x12, 0x40, 9});
    EXPECT_TRUE(recomp::is_rom_loaded());
    EXPECT_TRUE(std::ranges::equal(recomp::get_rom(), std::vector<uint8_t>{0x80, 0x37, 0x12, 0x40, 9}));
    recomp::set_rom_contents({1});
    EXPECT_EQ(recomp::get_rom().size(), 1u);
}

} // namespace
