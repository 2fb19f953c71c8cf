// The entry points of the scheduler, messages, events, time and the calls that have nothing to do
// on the host.
#include "recomp/os_entry_points.h"

#include "dazaredovir/dazaredovir.hpp"
#include "dazaredovir/events.hpp"
#include "dazaredovir/message_queues.hpp"
#include "dazaredovir/threads.hpp"
#include "dazaredovir/time.hpp"

#include "os_call.hpp"

using namespace recomp::os_call;

extern "C" {

void osInitialize_recomp(uint8_t*, recomp_context*) {
    osInitialize();
}

void __osInitialize_common_recomp(uint8_t*, recomp_context*) {
    osInitialize();
}

// Threads.

void osCreateThread_recomp(uint8_t* rdram, recomp_context* ctx) {
    osCreateThread(rdram, low(ctx->r4), static_cast<int32_t>(low(ctx->r5)), low(ctx->r6), low(ctx->r7),
                   stack_word(rdram, ctx, 0), static_cast<int32_t>(stack_word(rdram, ctx, 1)));
}

void osStartThread_recomp(uint8_t* rdram, recomp_context* ctx) {
    osStartThread(rdram, low(ctx->r4));
}

void osStopThread_recomp(uint8_t* rdram, recomp_context* ctx) {
    osStopThread(rdram, low(ctx->r4));
}

void osDestroyThread_recomp(uint8_t* rdram, recomp_context* ctx) {
    osDestroyThread(rdram, low(ctx->r4));
}

void osYieldThread_recomp(uint8_t*, recomp_context*) {}

void osSetThreadPri_recomp(uint8_t* rdram, recomp_context* ctx) {
    osSetThreadPri(rdram, low(ctx->r4), static_cast<int32_t>(low(ctx->r5)));
}

void osGetThreadPri_recomp(uint8_t* rdram, recomp_context* ctx) {
    result_signed(ctx, static_cast<uint32_t>(osGetThreadPri(rdram, low(ctx->r4))));
}

void osGetThreadId_recomp(uint8_t* rdram, recomp_context* ctx) {
    result_signed(ctx, static_cast<uint32_t>(osGetThreadId(rdram, low(ctx->r4))));
}

// Messages and events.

void osCreateMesgQueue_recomp(uint8_t* rdram, recomp_context* ctx) {
    osCreateMesgQueue(rdram, low(ctx->r4), low(ctx->r5), static_cast<int32_t>(low(ctx->r6)));
}

void osRecvMesg_recomp(uint8_t* rdram, recomp_context* ctx) {
    result_signed(ctx, static_cast<uint32_t>(
                           osRecvMesg(rdram, low(ctx->r4), low(ctx->r5), static_cast<int32_t>(low(ctx->r6)))));
}

void osSendMesg_recomp(uint8_t* rdram, recomp_context* ctx) {
    result_signed(ctx, static_cast<uint32_t>(
                           osSendMesg(rdram, low(ctx->r4), low(ctx->r5), static_cast<int32_t>(low(ctx->r6)))));
}

void osJamMesg_recomp(uint8_t* rdram, recomp_context* ctx) {
    result_signed(ctx, static_cast<uint32_t>(
                           osJamMesg(rdram, low(ctx->r4), low(ctx->r5), static_cast<int32_t>(low(ctx->r6)))));
}

void osSetEventMesg_recomp(uint8_t* rdram, recomp_context* ctx) {
    osSetEventMesg(rdram, low(ctx->r4), low(ctx->r5), low(ctx->r6));
}

void osViSetEvent_recomp(uint8_t* rdram, recomp_context* ctx) {
    osViSetEvent(rdram, low(ctx->r4), low(ctx->r5), low(ctx->r6));
}

// Time and timers.

void osGetCount_recomp(uint8_t*, recomp_context* ctx) {
    result_unsigned(ctx, osGetCount());
}

void osSetCount_recomp(uint8_t*, recomp_context* ctx) {
    osSetCount(low(ctx->r4));
}

void osGetTime_recomp(uint8_t*, recomp_context* ctx) {
    result64(ctx, osGetTime());
}

void osSetTime_recomp(uint8_t*, recomp_context* ctx) {
    osSetTime(join64(low(ctx->r4), low(ctx->r5)));
}

// The timer is a 32-bit first argument, so the 64-bit countdown skips r5 and takes the aligned pair
// r6:r7; the interval goes to the stack, followed by the queue and the message.
void osSetTimer_recomp(uint8_t* rdram, recomp_context* ctx) {
    uint64_t countdown = join64(low(ctx->r6), low(ctx->r7));
    uint64_t interval = join64(stack_word(rdram, ctx, 0), stack_word(rdram, ctx, 1));
    int32_t result =
        osSetTimer(rdram, low(ctx->r4), countdown, interval, stack_word(rdram, ctx, 2), stack_word(rdram, ctx, 3));
    result_signed(ctx, static_cast<uint32_t>(result));
}

void osStopTimer_recomp(uint8_t* rdram, recomp_context* ctx) {
    result_signed(ctx, static_cast<uint32_t>(osStopTimer(rdram, low(ctx->r4))));
}

// Memory, caches, interrupts: one guest thread runs at a time and memory is coherent, so there is
// nothing to mask, flush or map. The interrupt calls leave r2 as it was: the game only passes the
// value on to the matching restore.

void osVirtualToPhysical_recomp(uint8_t*, recomp_context* ctx) {
    result_unsigned(ctx, osVirtualToPhysical(low(ctx->r4)));
}

void osInvalDCache_recomp(uint8_t*, recomp_context*) {}
void osWritebackDCache_recomp(uint8_t*, recomp_context*) {}
void osWritebackDCacheAll_recomp(uint8_t*, recomp_context*) {}
void osSetIntMask_recomp(uint8_t*, recomp_context*) {}
void __osDisableInt_recomp(uint8_t*, recomp_context*) {}
void __osRestoreInt_recomp(uint8_t*, recomp_context*) {}
void osUnmapTLBAll_recomp(uint8_t*, recomp_context*) {}

// The host's floating-point environment stays as the compiled code expects it.
void __osSetFpcCsr_recomp(uint8_t*, recomp_context* ctx) {
    ctx->r2 = 0;
}

} // extern "C"
