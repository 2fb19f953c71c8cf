// FlashRAM entry points over the real save buffer and save writer (in a child, see save_world), with
// completions delivered into a real guest message queue.
#include "save_world.hpp"

#include "dazaredovir/message_queues.hpp"
#include "recomp/flash.h"

#include <gtest/gtest.h>

#include <cstring>

namespace flash_test {

using namespace save_test;
using recomp::SaveType;
using recomp::state::SaveMediaPause;

constexpr uint32_t queue = 0x80310000u;
constexpr uint32_t ring = 0x80310100u;
constexpr uint32_t io_message = 0x80200000u;
constexpr uint32_t stack_pointer = 0x80300000u;
constexpr uint32_t source = 0x80100000u;
constexpr uint32_t destination = 0x80180000u;

gpr guest(uint32_t address) {
    return static_cast<gpr>(static_cast<int64_t>(static_cast<int32_t>(address)));
}

// Delivers pending external messages and takes what reached the queue, oldest first.
std::vector<uint32_t> completions(GuestRam& ram) {
    dazaredovir::dequeue_external_messages(ram.rdram());
    auto* record = dazaredovir::mesg_queue_record(ram.rdram(), queue);
    std::vector<uint32_t> messages;
    for (int32_t k = 0; k < record->validCount; k++) {
        messages.push_back(static_cast<uint32_t>(ram.word(ring + 4 * ((record->first + k) % record->msgCount))));
    }
    osCreateMesgQueue(ram.rdram(), queue, ring, 8);
    return messages;
}

std::vector<uint8_t> guest_bytes(GuestRam& ram, uint32_t address, uint32_t count) {
    std::vector<uint8_t> bytes(count);
    for (uint32_t k = 0; k < count; k++) {
        bytes[k] = ram.byte(address + k);
    }
    return bytes;
}

std::vector<uint8_t> buffer_bytes(GuestRam& ram, uint32_t offset, uint32_t count) {
    constexpr uint32_t scratch = 0x81000000u;
    recomp::save_read(ram.rdram(), static_cast<int32_t>(scratch), offset, count);
    return guest_bytes(ram, scratch, count);
}

struct Flash {
    GuestRam& ram;
    recomp_context ctx{};

    Flash(GuestRam& r) : ram(r) {
        ctx.r29 = guest(stack_pointer);
        osCreateMesgQueue(ram.rdram(), queue, ring, 8);
    }
    void call(recomp_func_t* entry) {
        ctx.r2 = 0xDEAD;
        entry(ram.rdram(), &ctx);
    }
    void load_write_buffer(const std::vector<uint8_t>& page) {
        for (uint32_t k = 0; k < 128; k++) {
            ram.byte(source + k) = page[k];
        }
        ctx.r4 = guest(io_message);
        ctx.r5 = 0;
        ctx.r6 = guest(source);
        ctx.r7 = guest(queue);
        call(osFlashWriteBuffer_recomp);
    }
    void write_page(uint32_t page) {
        ctx.r4 = page;
        call(osFlashWriteArray_recomp);
    }
    void read_pages(uint32_t first, uint32_t count, uint32_t address) {
        ctx.r4 = guest(io_message);
        ctx.r5 = 0;
        ctx.r6 = first;
        ctx.r7 = guest(address);
        ram.word(stack_pointer + 16) = static_cast<int32_t>(count);
        ram.word(stack_pointer + 20) = static_cast<int32_t>(queue);
        call(osFlashReadArray_recomp);
    }
    void erase_sector(recomp_func_t* entry, uint32_t page) {
        ctx.r4 = page;
        call(entry);
    }
};

TEST(Flash, IdentityAndStatus) {
    config_test::TempConfigFolder folder;
    expect_clean(run_save_scenario({SaveType::Flashram}, [&](GuestRam& ram) {
        Flash flash{ram};
        flash.call(osFlashInit_recomp);
        EXPECT_EQ(flash.ctx.r2, 0xFFFFFFFF808000B8ull);

        ram.byte(0x80100003u) = 0x5A;
        flash.ctx.r4 = guest(0x80100003u);
        flash.call(osFlashReadStatus_recomp);
        EXPECT_EQ(ram.byte(0x80100003u), 0);
        EXPECT_EQ(flash.ctx.r2, 0xDEADu);

        flash.ctx.r4 = guest(0x80100010u);
        flash.ctx.r5 = guest(0x80100014u);
        flash.call(osFlashReadId_recomp);
        EXPECT_EQ(static_cast<uint32_t>(ram.word(0x80100010u)), 0x11118001u);
        EXPECT_EQ(static_cast<uint32_t>(ram.word(0x80100014u)), 0x00C2001Eu);
        EXPECT_EQ(flash.ctx.r2, 0xDEADu);

        for (auto entry : {osFlashClearStatus_recomp, osFlashChange_recomp}) {
            flash.call(entry);
            EXPECT_EQ(flash.ctx.r2, 0xDEADu);
        }
        flash.call(osFlashCheckEraseEnd_recomp);
        EXPECT_EQ(flash.ctx.r2, 0u);
        EXPECT_TRUE(completions(ram).empty()) << "status and identity post nothing";
    }));
}

TEST(Flash, EraseWriteAndReadPages) {
    config_test::TempConfigFolder folder;
    expect_clean(run_save_scenario({SaveType::Flashram}, [&](GuestRam& ram) {
        Flash flash{ram};
        const std::vector<uint8_t> ff(128, 0xFF);

        // A fresh save reads as zeros, not as erased flash.
        flash.read_pages(0, 1, destination);
        EXPECT_EQ(guest_bytes(ram, destination, 128), std::vector<uint8_t>(128, 0));
        EXPECT_EQ(completions(ram), std::vector<uint32_t>{0});

        for (auto entry : {osFlashAllErase_recomp, osFlashAllEraseThrough_recomp}) {
            const auto full = pattern(0x20000, 1);
            recomp::save_write_ptr(full.data(), 0, 0x20000);
            flash.call(entry);
            EXPECT_EQ(flash.ctx.r2, 0u);
            flash.read_pages(0, 1, destination);
            EXPECT_EQ(guest_bytes(ram, destination, 128), ff);
            EXPECT_EQ(buffer_bytes(ram, 0, 0x20000), std::vector<uint8_t>(0x20000, 0xFF));
            EXPECT_TRUE(completions(ram) == std::vector<uint32_t>{0}) << "only the read completes";
        }

        // Sector erase: the last page, and one page too far.
        const auto full = pattern(0x20000, 2);
        for (auto entry : {osFlashSectorErase_recomp, osFlashSectorEraseThrough_recomp}) {
            recomp::save_write_ptr(full.data(), 0, 0x20000);
            flash.erase_sector(entry, 1023);
            EXPECT_EQ(flash.ctx.r2, 0u);
            auto expected = full;
            std::fill(expected.begin() + 0x1FF80, expected.end(), 0xFF);
            EXPECT_TRUE(buffer_bytes(ram, 0, 0x20000) == expected);

            recomp::save_write_ptr(full.data(), 0, 0x20000);
            flash.erase_sector(entry, 1024);
            EXPECT_EQ(flash.ctx.r2, ~0ull);
            EXPECT_TRUE(buffer_bytes(ram, 0, 0x20000) == full);
            EXPECT_TRUE(completions(ram).empty());
        }

        // A page write replaces whatever the page held, erased or not.
        for (const auto& before : {ff, pattern(128, 3)}) {
            recomp::save_write_ptr(before.data(), 5 * 128, 128);
            const auto page = pattern(128, 4);
            flash.load_write_buffer(page);
            EXPECT_EQ(flash.ctx.r2, 0u);
            EXPECT_EQ(completions(ram), std::vector<uint32_t>{0});
            flash.write_page(5);
            EXPECT_EQ(flash.ctx.r2, 0u);
            EXPECT_TRUE(completions(ram).empty());
            EXPECT_EQ(buffer_bytes(ram, 5 * 128, 128), page);
            EXPECT_EQ(buffer_bytes(ram, 4 * 128, 128), std::vector<uint8_t>(full.begin() + 4 * 128, full.begin() + 5 * 128));
        }

        // Two pages from page 3 are buffer bytes 0x180 to 0x27F, nothing more.
        for (uint32_t k = 0; k < 0x110; k++) {
            ram.byte(destination - 8 + k) = 0xEE;
        }
        flash.read_pages(3, 2, destination);
        EXPECT_EQ(flash.ctx.r2, 0u);
        EXPECT_EQ(guest_bytes(ram, destination, 0x100), buffer_bytes(ram, 0x180, 0x100));
        EXPECT_EQ(guest_bytes(ram, destination - 8, 8), std::vector<uint8_t>(8, 0xEE));
        EXPECT_EQ(guest_bytes(ram, destination + 0x100, 8), std::vector<uint8_t>(8, 0xEE));
        EXPECT_EQ(completions(ram), std::vector<uint32_t>{0});

        // The save file follows, in the console's byte order.
        const auto buffer = buffer_bytes(ram, 0, 0x20000);
        SaveMediaPause{ram.rdram()};
        EXPECT_TRUE(read_bytes(save_path(folder)) == buffer);
        EXPECT_EQ(std::vector<uint8_t>(buffer.begin() + 5 * 128, buffer.begin() + 6 * 128), pattern(128, 4));
    }));
}

struct FatalCase {
    const char* name;
    std::function<void(Flash&)> call;
    std::string message;
    std::string function;
};

void expect_fatal(SaveType type, const FatalCase& c) {
    SCOPED_TRACE(c.name);
    auto result = dwg::test::run_in_child([&] {
        recomp::set_save_type(type);
        GuestRam ram;
        Flash flash{ram};
        c.call(flash);
    });
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.status, 1);
    const std::string expected = c.message + "\nExiting with exit status '1'. Function " + c.function +
                                 ", at file lib/R64AdazizIvazavo/libruntime/src/flash.cpp:";
    EXPECT_EQ(result.err.substr(0, expected.size()), expected) << result.err;
}

TEST(Flash, AnotherSaveTypeEndsTheProcess) {
    const std::pair<const char*, recomp_func_t*> entries[] = {
        {"osFlashInit_recomp", osFlashInit_recomp},
        {"osFlashReadStatus_recomp", osFlashReadStatus_recomp},
        {"osFlashReadId_recomp", osFlashReadId_recomp},
        {"osFlashClearStatus_recomp", osFlashClearStatus_recomp},
        {"osFlashAllErase_recomp", osFlashAllErase_recomp},
        {"osFlashAllEraseThrough_recomp", osFlashAllEraseThrough_recomp},
        {"osFlashSectorErase_recomp", osFlashSectorErase_recomp},
        {"osFlashSectorEraseThrough_recomp", osFlashSectorEraseThrough_recomp},
        {"osFlashCheckEraseEnd_recomp", osFlashCheckEraseEnd_recomp},
        {"osFlashWriteBuffer_recomp", osFlashWriteBuffer_recomp},
        {"osFlashWriteArray_recomp", osFlashWriteArray_recomp},
        {"osFlashReadArray_recomp", osFlashReadArray_recomp},
        {"osFlashChange_recomp", osFlashChange_recomp},
    };
    for (SaveType type : {SaveType::None, SaveType::Eep16k, SaveType::Sram}) {
        for (const auto& [name, entry] : entries) {
            expect_fatal(type, {name, [entry = entry](Flash& flash) { flash.call(entry); },
                                "Attempted to use FlashRAM saving with other save type", name});
        }
    }
}

TEST(Flash, PagesOutsideTheFlashEndTheProcess) {
    const FatalCase cases[] = {
        {"write page 1024", [](Flash& flash) { flash.write_page(1024); },
         "FlashRAM write to page 1024, beyond the last page 1023", "osFlashWriteArray_recomp"},
        {"read across the end", [](Flash& flash) { flash.read_pages(1023, 2, destination); },
         "FlashRAM read of 2 pages from page 1023, beyond the last page 1023", "osFlashReadArray_recomp"},
        {"read a huge count", [](Flash& flash) { flash.read_pages(0, 0x02000001u, destination); },
         "FlashRAM read of 33554433 pages from page 0, beyond the last page 1023", "osFlashReadArray_recomp"},
        {"write buffer past guest memory",
         [](Flash& flash) {
             flash.ctx.r6 = guest(0x9FFFFFC0u);
             flash.call(osFlashWriteBuffer_recomp);
         },
         "FlashRAM write buffer outside guest memory: RAM address 0x9FFFFFC0", "osFlashWriteBuffer_recomp"},
    };
    for (const FatalCase& c : cases) {
        expect_fatal(SaveType::Flashram, c);
    }
}

} // namespace flash_test
