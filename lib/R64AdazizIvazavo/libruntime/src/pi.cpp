#include "recomp/pi.h"

#include "recomp/cartridge.hpp"
#include "recomp/game.hpp"
#include "recomp/save.hpp"

#include "dma_completion.hpp"
#include "runtime_fatal.hpp"

#include <cstdio>
#include <stdexcept>

namespace {

constexpr uint32_t rom_physical_base = 0x10000000;
constexpr uint32_t sram_physical_base = 0x08000000;

// OSPiHandle fields (guest offsets).
constexpr int32_t handle_type = 4;
constexpr int32_t handle_domain = 9;
constexpr int32_t handle_base_address = 12;

// OSIoMesg fields (guest offsets).
constexpr int32_t io_ret_queue = 4;
constexpr int32_t io_dram_addr = 8;
constexpr int32_t io_dev_addr = 12;
constexpr int32_t io_size = 16;

gpr sign_extend(uint32_t value) {
    return static_cast<gpr>(static_cast<int64_t>(static_cast<int32_t>(value)));
}

void write_handle(uint8_t* rdram, uint32_t handle, uint8_t type, uint8_t domain, uint32_t base_address) {
    gpr address = sign_extend(handle);
    MEM_BU(handle_type, address) = type;
    MEM_BU(handle_domain, address) = domain;
    MEM_W(handle_base_address, address) = static_cast<int32_t>(base_address);
}

uint32_t handle_physical_address(uint8_t* rdram, gpr handle, uint32_t device_address) {
    uint32_t base = static_cast<uint32_t>(MEM_W(handle_base_address, handle));
    return (base | device_address) & 0x1FFFFFFFu;
}

[[noreturn]] void raw_dma_stub(const char* name) {
    char text[1024];
    std::snprintf(text, sizeof(text),
                  "Stub `%s` function called!\n"
                  "Most games do not call this function directly, which means the libultra function\n"
                  "that uses this function was not properly named.\n\n"
                  "If you triggered this message, please make sure you have properly identified\n"
                  "every libultra function on your recompiled game. If you are sure every libultra\n"
                  "function has been identified and you still get this problem then open an issue on\n"
                  "the R64AdazizIvazavo Github repository mentioning the game you are trying to\n"
                  "recompile and steps to reproduce the issue.\n\n"
                  "The application will close now, bye and good luck!",
                  name);
    dazaredovir::error_handling::message_box(text);
    dazaredovir::error_handling::quick_exit("lib/R64AdazizIvazavo/libruntime/src/" __FILE_NAME__, __LINE__, name, 1);
}

} // namespace

namespace recomp {

void do_dma(uint8_t* rdram, uint32_t mq, gpr ram_address, uint32_t physical_address, uint32_t size, uint32_t direction) {
    bool rom = physical_address >= rom_physical_base;
    bool sram = !rom && physical_address >= sram_physical_base;
    if (sram && !sram_allowed()) {
        dazaredovir::error_handling::message_box("Attempted to use SRAM saving with other save type");
        RECOMP_QUICK_EXIT(1);
    }
    if (direction == 0) {
        if (rom) {
            do_rom_read(rdram, ram_address, physical_address, size);
        } else if (sram) {
            save_read(rdram, static_cast<int32_t>(ram_address), physical_address - sram_physical_base, size);
        } else {
            std::fprintf(stderr, "[WARN] PI DMA read from unknown region, phys address 0x%08X\n", physical_address);
            return;
        }
    } else {
        if (rom) {
            throw std::runtime_error("ROM DMA write unimplemented");
        } else if (sram) {
            save_write(rdram, static_cast<int32_t>(ram_address), physical_address - sram_physical_base, size);
        } else {
            std::fprintf(stderr, "[WARN] PI DMA write to unknown region, phys address 0x%08X\n", physical_address);
            return;
        }
    }
    // The guest sees the completion only after the data has moved.
    post_dma_completion(mq);
}

} // namespace recomp

extern "C" void osCartRomInit_recomp(uint8_t* rdram, recomp_context* ctx) {
    write_handle(rdram, RECOMP_CART_HANDLE, 0, 0, 0xB0000000u);
    ctx->r2 = sign_extend(RECOMP_CART_HANDLE);
}

extern "C" void osDriveRomInit_recomp(uint8_t* rdram, recomp_context* ctx) {
    write_handle(rdram, RECOMP_DRIVE_HANDLE, 1, 0, 0xA6000000u);
    ctx->r2 = sign_extend(RECOMP_DRIVE_HANDLE);
}

extern "C" void osPiStartDma_recomp(uint8_t* rdram, recomp_context* ctx) {
    uint32_t direction = static_cast<uint32_t>(ctx->r6);
    uint32_t device_address = static_cast<uint32_t>(ctx->r7);
    gpr ram_address = sign_extend(static_cast<uint32_t>(MEM_W(16, ctx->r29)));
    uint32_t size = static_cast<uint32_t>(MEM_W(20, ctx->r29));
    uint32_t mq = static_cast<uint32_t>(MEM_W(24, ctx->r29));

    if (direction != 0) {
        throw std::runtime_error("ROM DMA write unimplemented");
    }
    // Every transfer of this entry point reads the cartridge, whichever segment the address names.
    recomp::do_rom_read(rdram, ram_address, rom_physical_base | (device_address & 0x0FFFFFFFu), size);
    recomp::post_dma_completion(mq);
    ctx->r2 = 0;
}

extern "C" void osEPiStartDma_recomp(uint8_t* rdram, recomp_context* ctx) {
    gpr handle = sign_extend(static_cast<uint32_t>(ctx->r4));
    gpr message = sign_extend(static_cast<uint32_t>(ctx->r5));
    uint32_t direction = static_cast<uint32_t>(ctx->r6);

    uint32_t mq = static_cast<uint32_t>(MEM_W(io_ret_queue, message));
    gpr ram_address = sign_extend(static_cast<uint32_t>(MEM_W(io_dram_addr, message)));
    uint32_t device_address = static_cast<uint32_t>(MEM_W(io_dev_addr, message));
    uint32_t size = static_cast<uint32_t>(MEM_W(io_size, message));

    recomp::do_dma(rdram, mq, ram_address, handle_physical_address(rdram, handle, device_address), size, direction);
    ctx->r2 = 0;
}

extern "C" void osEPiReadIo_recomp(uint8_t* rdram, recomp_context* ctx) {
    gpr handle = sign_extend(static_cast<uint32_t>(ctx->r4));
    uint32_t physical_address = handle_physical_address(rdram, handle, static_cast<uint32_t>(ctx->r5));
    if (physical_address >= rom_physical_base) {
        recomp::do_rom_pio(rdram, sign_extend(static_cast<uint32_t>(ctx->r6)), physical_address);
    }
    ctx->r2 = 0;
}

extern "C" void osPiGetStatus_recomp(uint8_t*, recomp_context* ctx) {
    ctx->r2 = 0;
}

extern "C" void __osPiGetAccess_recomp(uint8_t*, recomp_context*) {}

extern "C" void __osPiRelAccess_recomp(uint8_t*, recomp_context*) {}

extern "C" void osCreatePiManager_recomp(uint8_t*, recomp_context*) {}

extern "C" void osPiRawStartDma_recomp(uint8_t*, recomp_context*) {
    raw_dma_stub("osPiRawStartDma_recomp");
}

extern "C" void osEPiRawStartDma_recomp(uint8_t*, recomp_context*) {
    raw_dma_stub("osEPiRawStartDma_recomp");
}
