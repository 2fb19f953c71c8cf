/* Parallel-interface entry points that the game's code calls: cartridge ROM and SRAM transfers.
 * Every transfer completes at once on the calling guest thread; the completion message reaches the
 * guest's queue through the console OS layer's external messages. */
#ifndef RECOMP_PI_H
#define RECOMP_PI_H

#include "recomp.h"

#ifdef __cplusplus
extern "C" {
#endif

/* PI handles live above the console's 8 MiB of memory. */
#define RECOMP_CART_HANDLE 0x80800000u
#define RECOMP_DRIVE_HANDLE 0x8080005Cu
#define RECOMP_FLASH_HANDLE 0x808000B8u

void osCartRomInit_recomp(uint8_t* rdram, recomp_context* ctx);
void osDriveRomInit_recomp(uint8_t* rdram, recomp_context* ctx);
void osPiStartDma_recomp(uint8_t* rdram, recomp_context* ctx);
void osEPiStartDma_recomp(uint8_t* rdram, recomp_context* ctx);
void osEPiReadIo_recomp(uint8_t* rdram, recomp_context* ctx);
void osPiGetStatus_recomp(uint8_t* rdram, recomp_context* ctx);
void __osPiGetAccess_recomp(uint8_t* rdram, recomp_context* ctx);
void __osPiRelAccess_recomp(uint8_t* rdram, recomp_context* ctx);
void osCreatePiManager_recomp(uint8_t* rdram, recomp_context* ctx);
void osPiRawStartDma_recomp(uint8_t* rdram, recomp_context* ctx);
void osEPiRawStartDma_recomp(uint8_t* rdram, recomp_context* ctx);

#ifdef __cplusplus
}

namespace recomp {
/* One PI transfer: direction 0 reads from the device into guest memory, anything else writes. */
void do_dma(uint8_t* rdram, uint32_t mq, gpr ram_address, uint32_t physical_address, uint32_t size, uint32_t direction);
} // namespace recomp
#endif

#endif /* RECOMP_PI_H */
