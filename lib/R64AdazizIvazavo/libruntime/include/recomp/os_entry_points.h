/* The console OS functions as the game's compiled code calls them: each `<name>_recomp` takes its
 * arguments from the register record in the console's calling convention and forwards to the host
 * implementation in the console OS layer, or stands in for a function that has nothing to do here.
 *
 * Arguments: the first four 32-bit ones are the low halves of r4..r7, further ones are guest stack
 * words at r29 + 16, + 20, ...; a 64-bit argument takes an even register pair (or two stack words),
 * high word first. Results: a 32-bit one goes to r2 sign-extended unless noted, a 64-bit one to r2
 * (high) and r3 (low). An entry point without a result leaves r2 alone.
 *
 * The PI, cartridge and FlashRAM entry points live in pi.h and flash.h. */
#ifndef RECOMP_OS_ENTRY_POINTS_H
#define RECOMP_OS_ENTRY_POINTS_H

#include "recomp.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Audio interface. osAiSetFrequency and osAiGetLength zero-extend. */
void osAiSetFrequency_recomp(uint8_t* rdram, recomp_context* ctx);
void osAiSetNextBuffer_recomp(uint8_t* rdram, recomp_context* ctx);
void osAiGetLength_recomp(uint8_t* rdram, recomp_context* ctx);
void osAiGetStatus_recomp(uint8_t* rdram, recomp_context* ctx);

/* Controllers and rumble. */
void osContInit_recomp(uint8_t* rdram, recomp_context* ctx);
void osContReset_recomp(uint8_t* rdram, recomp_context* ctx);
void osContStartReadData_recomp(uint8_t* rdram, recomp_context* ctx);
void osContGetReadData_recomp(uint8_t* rdram, recomp_context* ctx);
void osContStartQuery_recomp(uint8_t* rdram, recomp_context* ctx);
void osContGetQuery_recomp(uint8_t* rdram, recomp_context* ctx);
void osContSetCh_recomp(uint8_t* rdram, recomp_context* ctx);
void osMotorInit_recomp(uint8_t* rdram, recomp_context* ctx);
void osMotorStart_recomp(uint8_t* rdram, recomp_context* ctx);
void osMotorStop_recomp(uint8_t* rdram, recomp_context* ctx);
void __osMotorAccess_recomp(uint8_t* rdram, recomp_context* ctx);

/* Start-up. */
void osInitialize_recomp(uint8_t* rdram, recomp_context* ctx);
void __osInitialize_common_recomp(uint8_t* rdram, recomp_context* ctx);

/* Threads. */
void osCreateThread_recomp(uint8_t* rdram, recomp_context* ctx);
void osStartThread_recomp(uint8_t* rdram, recomp_context* ctx);
void osStopThread_recomp(uint8_t* rdram, recomp_context* ctx);
void osDestroyThread_recomp(uint8_t* rdram, recomp_context* ctx);
void osYieldThread_recomp(uint8_t* rdram, recomp_context* ctx);
void osSetThreadPri_recomp(uint8_t* rdram, recomp_context* ctx);
void osGetThreadPri_recomp(uint8_t* rdram, recomp_context* ctx);
void osGetThreadId_recomp(uint8_t* rdram, recomp_context* ctx);

/* Messages and events. */
void osCreateMesgQueue_recomp(uint8_t* rdram, recomp_context* ctx);
void osRecvMesg_recomp(uint8_t* rdram, recomp_context* ctx);
void osSendMesg_recomp(uint8_t* rdram, recomp_context* ctx);
void osJamMesg_recomp(uint8_t* rdram, recomp_context* ctx);
void osSetEventMesg_recomp(uint8_t* rdram, recomp_context* ctx);
void osViSetEvent_recomp(uint8_t* rdram, recomp_context* ctx);

/* Time and timers. osGetCount zero-extends. */
void osGetCount_recomp(uint8_t* rdram, recomp_context* ctx);
void osSetCount_recomp(uint8_t* rdram, recomp_context* ctx);
void osGetTime_recomp(uint8_t* rdram, recomp_context* ctx);
void osSetTime_recomp(uint8_t* rdram, recomp_context* ctx);
void osSetTimer_recomp(uint8_t* rdram, recomp_context* ctx);
void osStopTimer_recomp(uint8_t* rdram, recomp_context* ctx);

/* Memory, caches, interrupts and the floating-point control register: nothing to do on the host.
 * osVirtualToPhysical zero-extends. */
void osVirtualToPhysical_recomp(uint8_t* rdram, recomp_context* ctx);
void osInvalDCache_recomp(uint8_t* rdram, recomp_context* ctx);
void osWritebackDCache_recomp(uint8_t* rdram, recomp_context* ctx);
void osWritebackDCacheAll_recomp(uint8_t* rdram, recomp_context* ctx);
void osSetIntMask_recomp(uint8_t* rdram, recomp_context* ctx);
void __osDisableInt_recomp(uint8_t* rdram, recomp_context* ctx);
void __osRestoreInt_recomp(uint8_t* rdram, recomp_context* ctx);
void __osSetFpcCsr_recomp(uint8_t* rdram, recomp_context* ctx);
void osUnmapTLBAll_recomp(uint8_t* rdram, recomp_context* ctx);

/* Video interface. */
void osCreateViManager_recomp(uint8_t* rdram, recomp_context* ctx);
void osViBlack_recomp(uint8_t* rdram, recomp_context* ctx);
void osViRepeatLine_recomp(uint8_t* rdram, recomp_context* ctx);
void osViSetSpecialFeatures_recomp(uint8_t* rdram, recomp_context* ctx);
void osViSetXScale_recomp(uint8_t* rdram, recomp_context* ctx);
void osViSetYScale_recomp(uint8_t* rdram, recomp_context* ctx);
void osViSwapBuffer_recomp(uint8_t* rdram, recomp_context* ctx);
void osViSetMode_recomp(uint8_t* rdram, recomp_context* ctx);
void osViGetCurrentFramebuffer_recomp(uint8_t* rdram, recomp_context* ctx);
void osViGetNextFramebuffer_recomp(uint8_t* rdram, recomp_context* ctx);

/* Display processor. osDpSetNextBuffer is fatal: graphics tasks never reach the hardware path.
 * osDpGetStatus zero-extends. */
void osDpSetNextBuffer_recomp(uint8_t* rdram, recomp_context* ctx);
void osDpGetStatus_recomp(uint8_t* rdram, recomp_context* ctx);
void osDpSetStatus_recomp(uint8_t* rdram, recomp_context* ctx);

/* Voice recognition: no such device. osVoiceInit answers 11. */
void osVoiceInit_recomp(uint8_t* rdram, recomp_context* ctx);
void osVoiceSetWord_recomp(uint8_t* rdram, recomp_context* ctx);
void osVoiceCheckWord_recomp(uint8_t* rdram, recomp_context* ctx);
void osVoiceStopReadData_recomp(uint8_t* rdram, recomp_context* ctx);
void osVoiceMaskDictionary_recomp(uint8_t* rdram, recomp_context* ctx);
void osVoiceStartReadData_recomp(uint8_t* rdram, recomp_context* ctx);
void osVoiceControlGain_recomp(uint8_t* rdram, recomp_context* ctx);
void osVoiceGetReadData_recomp(uint8_t* rdram, recomp_context* ctx);
void osVoiceClearDictionary_recomp(uint8_t* rdram, recomp_context* ctx);

/* Controller-pak file system: no pak is ever present, so every call answers 1. */
void osPfsInitPak_recomp(uint8_t* rdram, recomp_context* ctx);
void osPfsRepairId_recomp(uint8_t* rdram, recomp_context* ctx);
void osPfsFreeBlocks_recomp(uint8_t* rdram, recomp_context* ctx);
void osPfsAllocateFile_recomp(uint8_t* rdram, recomp_context* ctx);
void osPfsDeleteFile_recomp(uint8_t* rdram, recomp_context* ctx);
void osPfsFileState_recomp(uint8_t* rdram, recomp_context* ctx);
void osPfsFindFile_recomp(uint8_t* rdram, recomp_context* ctx);
void osPfsReadWriteFile_recomp(uint8_t* rdram, recomp_context* ctx);
void osPfsChecker_recomp(uint8_t* rdram, recomp_context* ctx);
void osPfsNumFiles_recomp(uint8_t* rdram, recomp_context* ctx);

/* Frame helpers without arguments. */
void recomp_set_current_frame_poll_id(void);
void recomp_measure_latency(void);
/* Returns once the VI thread has counted another tick. */
void wait_one_frame(void);

#ifdef __cplusplus
}
#endif

#endif /* RECOMP_OS_ENTRY_POINTS_H */
