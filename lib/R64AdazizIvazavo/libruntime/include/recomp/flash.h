/* FlashRAM entry points that the game's code calls. The flash is the first 128 KiB of the save
 * buffer, read and written in pages of 128 bytes; a page is written in two steps (load the write
 * buffer, then commit it to a page). Every entry point ends the process when the game's save type
 * has no FlashRAM. */
#ifndef RECOMP_FLASH_H
#define RECOMP_FLASH_H

#include "recomp.h"

#ifdef __cplusplus
extern "C" {
#endif

void osFlashInit_recomp(uint8_t* rdram, recomp_context* ctx);
void osFlashReadStatus_recomp(uint8_t* rdram, recomp_context* ctx);
void osFlashReadId_recomp(uint8_t* rdram, recomp_context* ctx);
void osFlashClearStatus_recomp(uint8_t* rdram, recomp_context* ctx);
void osFlashAllErase_recomp(uint8_t* rdram, recomp_context* ctx);
void osFlashAllEraseThrough_recomp(uint8_t* rdram, recomp_context* ctx);
void osFlashSectorErase_recomp(uint8_t* rdram, recomp_context* ctx);
void osFlashSectorEraseThrough_recomp(uint8_t* rdram, recomp_context* ctx);
void osFlashCheckEraseEnd_recomp(uint8_t* rdram, recomp_context* ctx);
void osFlashWriteBuffer_recomp(uint8_t* rdram, recomp_context* ctx);
void osFlashWriteArray_recomp(uint8_t* rdram, recomp_context* ctx);
void osFlashReadArray_recomp(uint8_t* rdram, recomp_context* ctx);
void osFlashChange_recomp(uint8_t* rdram, recomp_context* ctx);

#ifdef __cplusplus
}
#endif

#endif /* RECOMP_FLASH_H */
