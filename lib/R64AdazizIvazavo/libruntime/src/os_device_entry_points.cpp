// The entry points of the devices: audio, controllers and rumble, the video interface, the display
// processor, and the devices this platform does not have (voice unit, controller pak).
#include "recomp/os_entry_points.h"

#include "dazaredovir/audio.hpp"
#include "dazaredovir/error_handling.hpp"
#include "dazaredovir/events.hpp"
#include "dazaredovir/input.hpp"
#include "dazaredovir/threads.hpp"
#include "dazaredovir/vi.hpp"

#include "os_call.hpp"
#include "runtime_fatal.hpp"

#include <sched.h>

using namespace recomp::os_call;

namespace {

constexpr uint32_t pad_record_size = 6;
constexpr uint32_t pfs_no_pak = 1;       // the console's error for a missing controller pak
constexpr uint32_t voice_no_device = 11; // the console's error for a missing voice unit

// The DP status register as the game sees it. Guest threads only, one at a time.
uint32_t dp_status = 0x80;

// One clear/set pair of osDpSetStatus: only one of the two bits acts.
void apply_status_pair(uint32_t value, uint32_t clear_bit, uint32_t set_bit, uint32_t status_bit) {
    bool clear = (value & clear_bit) != 0;
    bool set = (value & set_bit) != 0;
    if (set && !clear) {
        dp_status |= status_bit;
    } else if (clear && !set) {
        dp_status &= ~status_bit;
    }
}

} // namespace

extern "C" {

// Audio interface.

void osAiSetFrequency_recomp(uint8_t*, recomp_context* ctx) {
    uint32_t frequency = low(ctx->r4);
    result_unsigned(ctx, frequency);
    dazaredovir::set_audio_frequency(frequency);
}

void osAiSetNextBuffer_recomp(uint8_t* rdram, recomp_context* ctx) {
    dazaredovir::queue_audio_buffer(rdram, static_cast<int32_t>(low(ctx->r4)), low(ctx->r5));
    ctx->r2 = 0;
}

void osAiGetLength_recomp(uint8_t*, recomp_context* ctx) {
    result_unsigned(ctx, dazaredovir::get_remaining_audio_bytes());
}

void osAiGetStatus_recomp(uint8_t*, recomp_context* ctx) {
    ctx->r2 = 0;
}

// Controllers.

void osContInit_recomp(uint8_t* rdram, recomp_context* ctx) {
    uint8_t bit_pattern = 0;
    int32_t result = osContInit(rdram, low(ctx->r4), &bit_pattern, low(ctx->r6));
    *guest_byte(rdram, low(ctx->r5)) = bit_pattern;
    result_signed(ctx, static_cast<uint32_t>(result));
}

void osContReset_recomp(uint8_t* rdram, recomp_context* ctx) {
    result_signed(ctx, static_cast<uint32_t>(osContReset(rdram, low(ctx->r4), low(ctx->r5))));
}

void osContStartReadData_recomp(uint8_t* rdram, recomp_context* ctx) {
    result_signed(ctx, static_cast<uint32_t>(osContStartReadData(rdram, low(ctx->r4))));
}

// A pad that reports an error keeps its previous guest contents, as on the console.
void osContGetReadData_recomp(uint8_t* rdram, recomp_context* ctx) {
    dazaredovir::OSContPad pads[dazaredovir::max_channels];
    for (auto& pad : pads) {
        // Channels beyond the game's controller count are not filled and must not be written.
        pad = {0, 0, 0, dazaredovir::CONT_NO_RESPONSE_ERROR};
    }
    osContGetReadData(pads);
    uint32_t base = low(ctx->r4);
    for (uint32_t i = 0; i < dazaredovir::max_channels; ++i) {
        const auto& pad = pads[i];
        if (pad.err_no != 0) {
            continue;
        }
        uint32_t record = base + pad_record_size * i;
        *guest_half(rdram, record) = pad.button;
        *guest_byte(rdram, record + 2) = static_cast<uint8_t>(pad.stick_x);
        *guest_byte(rdram, record + 3) = static_cast<uint8_t>(pad.stick_y);
        *guest_byte(rdram, record + 4) = 0;
    }
}

void osContStartQuery_recomp(uint8_t* rdram, recomp_context* ctx) {
    result_signed(ctx, static_cast<uint32_t>(osContStartQuery(rdram, low(ctx->r4))));
}

void osContGetQuery_recomp(uint8_t* rdram, recomp_context* ctx) {
    osContGetQuery(rdram, low(ctx->r4));
}

void osContSetCh_recomp(uint8_t* rdram, recomp_context* ctx) {
    result_signed(ctx, static_cast<uint32_t>(osContSetCh(rdram, static_cast<uint8_t>(ctx->r4))));
}

void osMotorInit_recomp(uint8_t* rdram, recomp_context* ctx) {
    int32_t result = osMotorInit(rdram, low(ctx->r4), low(ctx->r5), static_cast<int32_t>(low(ctx->r6)));
    result_signed(ctx, static_cast<uint32_t>(result));
}

void osMotorStart_recomp(uint8_t* rdram, recomp_context* ctx) {
    result_signed(ctx, static_cast<uint32_t>(osMotorStart(rdram, low(ctx->r4))));
}

void osMotorStop_recomp(uint8_t* rdram, recomp_context* ctx) {
    result_signed(ctx, static_cast<uint32_t>(osMotorStop(rdram, low(ctx->r4))));
}

void __osMotorAccess_recomp(uint8_t* rdram, recomp_context* ctx) {
    int32_t result = __osMotorAccess(rdram, low(ctx->r4), static_cast<int32_t>(low(ctx->r5)));
    result_signed(ctx, static_cast<uint32_t>(result));
}

// Video interface. The VI manager is the host's VI thread, which runs already.

void osCreateViManager_recomp(uint8_t*, recomp_context*) {}

void osViBlack_recomp(uint8_t*, recomp_context* ctx) {
    osViBlack(static_cast<uint8_t>(ctx->r4));
}

void osViRepeatLine_recomp(uint8_t*, recomp_context* ctx) {
    osViRepeatLine(static_cast<uint8_t>(ctx->r4));
}

void osViSetSpecialFeatures_recomp(uint8_t*, recomp_context* ctx) {
    osViSetSpecialFeatures(low(ctx->r4));
}

void osViSetXScale_recomp(uint8_t*, recomp_context* ctx) {
    osViSetXScale(ctx->f12.fl);
}

void osViSetYScale_recomp(uint8_t*, recomp_context* ctx) {
    osViSetYScale(ctx->f12.fl);
}

void osViSwapBuffer_recomp(uint8_t* rdram, recomp_context* ctx) {
    osViSwapBuffer(rdram, low(ctx->r4));
}

void osViSetMode_recomp(uint8_t* rdram, recomp_context* ctx) {
    osViSetMode(rdram, low(ctx->r4));
}

void osViGetCurrentFramebuffer_recomp(uint8_t*, recomp_context* ctx) {
    result_signed(ctx, osViGetCurrentFramebuffer());
}

void osViGetNextFramebuffer_recomp(uint8_t*, recomp_context* ctx) {
    result_signed(ctx, osViGetNextFramebuffer());
}

// Display processor.

void osDpSetNextBuffer_recomp(uint8_t*, recomp_context*) {
    dazaredovir::error_handling::message_box(
        "osDpSetNextBuffer was reached after a supposedly completed HLE graphics task.");
    RECOMP_QUICK_EXIT(1);
}

void osDpGetStatus_recomp(uint8_t*, recomp_context* ctx) {
    result_unsigned(ctx, dp_status);
}

// Bits 0/1, 2/3 and 4/5 of the written value clear/set status bits 0x1, 0x2 and 0x4.
void osDpSetStatus_recomp(uint8_t*, recomp_context* ctx) {
    uint32_t value = low(ctx->r4);
    apply_status_pair(value, 0x01, 0x02, 0x1);
    apply_status_pair(value, 0x04, 0x08, 0x2);
    apply_status_pair(value, 0x10, 0x20, 0x4);
}

// Voice unit.

void osVoiceInit_recomp(uint8_t*, recomp_context* ctx) {
    ctx->r2 = voice_no_device;
}

void osVoiceSetWord_recomp(uint8_t*, recomp_context*) {}
void osVoiceCheckWord_recomp(uint8_t*, recomp_context*) {}
void osVoiceStopReadData_recomp(uint8_t*, recomp_context*) {}
void osVoiceMaskDictionary_recomp(uint8_t*, recomp_context*) {}
void osVoiceStartReadData_recomp(uint8_t*, recomp_context*) {}
void osVoiceControlGain_recomp(uint8_t*, recomp_context*) {}
void osVoiceGetReadData_recomp(uint8_t*, recomp_context*) {}
void osVoiceClearDictionary_recomp(uint8_t*, recomp_context*) {}

// Controller-pak file system.

void osPfsInitPak_recomp(uint8_t*, recomp_context* ctx) {
    ctx->r2 = pfs_no_pak;
}
void osPfsRepairId_recomp(uint8_t*, recomp_context* ctx) {
    ctx->r2 = pfs_no_pak;
}
void osPfsFreeBlocks_recomp(uint8_t*, recomp_context* ctx) {
    ctx->r2 = pfs_no_pak;
}
void osPfsAllocateFile_recomp(uint8_t*, recomp_context* ctx) {
    ctx->r2 = pfs_no_pak;
}
void osPfsDeleteFile_recomp(uint8_t*, recomp_context* ctx) {
    ctx->r2 = pfs_no_pak;
}
void osPfsFileState_recomp(uint8_t*, recomp_context* ctx) {
    ctx->r2 = pfs_no_pak;
}
void osPfsFindFile_recomp(uint8_t*, recomp_context* ctx) {
    ctx->r2 = pfs_no_pak;
}
void osPfsReadWriteFile_recomp(uint8_t*, recomp_context* ctx) {
    ctx->r2 = pfs_no_pak;
}
void osPfsChecker_recomp(uint8_t*, recomp_context* ctx) {
    ctx->r2 = pfs_no_pak;
}

void osPfsNumFiles_recomp(uint8_t* rdram, recomp_context* ctx) {
    *guest_word(rdram, low(ctx->r5)) = 0;
    *guest_word(rdram, low(ctx->r6)) = 0;
    ctx->r2 = pfs_no_pak;
}

// Frame helpers.

void recomp_set_current_frame_poll_id(void) {}

void recomp_measure_latency(void) {
    dazaredovir::measure_input_latency();
}

// The VI thread stops counting at shutdown, so the wait also ends (by thread_terminated) once the
// program quits; otherwise a guest thread spinning here could never be joined.
void wait_one_frame(void) {
    uint64_t seen = dazaredovir::get_total_vis();
    while (dazaredovir::get_total_vis() == seen) {
        dazaredovir::throw_if_exiting();
        sched_yield();
    }
}

} // extern "C"
