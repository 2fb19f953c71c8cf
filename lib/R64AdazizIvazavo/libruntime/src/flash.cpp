// FlashRAM on top of the save buffer: 1024 pages of 128 bytes at the start of the buffer.
#include "recomp/flash.h"

#include "dma_completion.hpp"
#include "guest_copy.hpp"
#include "recomp/game.hpp"
#include "recomp/pi.h"
#include "runtime_fatal.hpp"
#include "save_context.hpp"

#include <cinttypes>
#include <cstdio>

namespace recomp::save_detail {

std::array<uint8_t, state::flash_write_buffer_size> flash_write_buffer{};

} // namespace recomp::save_detail

namespace {

using recomp::save_detail::flash_write_buffer;

constexpr uint32_t page_size = recomp::state::flash_write_buffer_size;
constexpr uint32_t page_count = 1024;
constexpr uint32_t flash_size = page_size * page_count;

constexpr uint32_t flash_type_word = 0x11118001u;
constexpr uint32_t flash_maker_word = 0x00C2001Eu;

gpr sign_extend(uint32_t value) {
    return static_cast<gpr>(static_cast<int64_t>(static_cast<int32_t>(value)));
}

[[noreturn]] void fatal(const char* entry_point, const char* text) {
    dazaredovir::error_handling::message_box(text);
    dazaredovir::error_handling::quick_exit("lib/R64AdazizIvazavo/libruntime/src/" __FILE_NAME__, __LINE__, entry_point, 1);
}

void require_flashram(const char* entry_point) {
    if (!recomp::flashram_allowed()) {
        fatal(entry_point, "Attempted to use FlashRAM saving with other save type");
    }
}

} // namespace

extern "C" void osFlashInit_recomp(uint8_t*, recomp_context* ctx) {
    require_flashram(__func__);
    ctx->r2 = sign_extend(RECOMP_FLASH_HANDLE);
}

extern "C" void osFlashReadStatus_recomp(uint8_t* rdram, recomp_context* ctx) {
    require_flashram(__func__);
    MEM_BU(0, ctx->r4) = 0;
}

extern "C" void osFlashReadId_recomp(uint8_t* rdram, recomp_context* ctx) {
    require_flashram(__func__);
    MEM_W(0, ctx->r4) = static_cast<int32_t>(flash_type_word);
    MEM_W(0, ctx->r5) = static_cast<int32_t>(flash_maker_word);
}

extern "C" void osFlashClearStatus_recomp(uint8_t*, recomp_context*) {
    require_flashram(__func__);
}

extern "C" void osFlashAllErase_recomp(uint8_t*, recomp_context* ctx) {
    require_flashram(__func__);
    recomp::save_clear(0, flash_size, 0xFF);
    ctx->r2 = 0;
}

extern "C" void osFlashAllEraseThrough_recomp(uint8_t*, recomp_context* ctx) {
    require_flashram(__func__);
    recomp::save_clear(0, flash_size, 0xFF);
    ctx->r2 = 0;
}

namespace {

void sector_erase(recomp_context* ctx) {
    uint32_t page = static_cast<uint32_t>(ctx->r4);
    if (page >= page_count) {
        ctx->r2 = static_cast<gpr>(-1);
        return;
    }
    recomp::save_clear(page * page_size, page_size, 0xFF);
    ctx->r2 = 0;
}

} // namespace

extern "C" void osFlashSectorErase_recomp(uint8_t*, recomp_context* ctx) {
    require_flashram(__func__);
    sector_erase(ctx);
}

extern "C" void osFlashSectorEraseThrough_recomp(uint8_t*, recomp_context* ctx) {
    require_flashram(__func__);
    sector_erase(ctx);
}

extern "C" void osFlashCheckEraseEnd_recomp(uint8_t*, recomp_context* ctx) {
    require_flashram(__func__);
    ctx->r2 = 0;
}

extern "C" void osFlashWriteBuffer_recomp(uint8_t* rdram, recomp_context* ctx) {
    require_flashram(__func__);
    uint32_t ram_address = static_cast<uint32_t>(ctx->r6);
    uint32_t mq = static_cast<uint32_t>(ctx->r7);
    if (!recomp::guest_range_fits(ram_address, page_size)) {
        char text[128];
        std::snprintf(text, sizeof(text), "FlashRAM write buffer outside guest memory: RAM address 0x%08" PRIX32,
                      ram_address);
        fatal(__func__, text);
    }
    recomp::copy_from_guest(rdram, ram_address, flash_write_buffer.data(), page_size);
    recomp::post_dma_completion(mq);
    ctx->r2 = 0;
}

extern "C" void osFlashWriteArray_recomp(uint8_t*, recomp_context* ctx) {
    require_flashram(__func__);
    uint32_t page = static_cast<uint32_t>(ctx->r4);
    if (page >= page_count) {
        char text[128];
        std::snprintf(text, sizeof(text), "FlashRAM write to page %" PRIu32 ", beyond the last page %" PRIu32, page,
                      page_count - 1);
        fatal(__func__, text);
    }
    recomp::save_write_ptr(flash_write_buffer.data(), page * page_size, page_size);
    ctx->r2 = 0;
}

extern "C" void osFlashReadArray_recomp(uint8_t* rdram, recomp_context* ctx) {
    require_flashram(__func__);
    uint32_t first_page = static_cast<uint32_t>(ctx->r6);
    int32_t ram_address = static_cast<int32_t>(ctx->r7);
    uint32_t pages = static_cast<uint32_t>(MEM_W(16, ctx->r29));
    uint32_t mq = static_cast<uint32_t>(MEM_W(20, ctx->r29));
    if (first_page > page_count || pages > page_count - first_page) {
        char text[160];
        std::snprintf(text, sizeof(text),
                      "FlashRAM read of %" PRIu32 " pages from page %" PRIu32 ", beyond the last page %" PRIu32, pages,
                      first_page, page_count - 1);
        fatal(__func__, text);
    }
    recomp::save_read(rdram, ram_address, first_page * page_size, pages * page_size);
    recomp::post_dma_completion(mq);
    ctx->r2 = 0;
}

extern "C" void osFlashChange_recomp(uint8_t*, recomp_context*) {
    require_flashram(__func__);
}
