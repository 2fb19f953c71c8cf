// The waiting hooks' refusals: each ends the process with status 1 after one line on stderr. The
// event threads are not started here: a request that gets past the checks finds the renderer
// closed and ends with thread_terminated, which the hooks pass through unchanged.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "capture_double.hpp"
#include "dazaredovir/threads.hpp"
#include "game_hooks/game_hooks.hpp"
#include "native_hud/framebuffer_effects.hpp"
#include "test_support/child_process.hpp"

namespace {

constexpr uint64_t guest_sp = 0xFFFFFFFF80500000ull; // sign-extended, as the game holds it

struct HookCase {
    const char* label;
    bool admission;   // dwg_wait_render_admission, else dwg_complete_cpu_framebuffer
    bool context;     // a recomp_context is passed
    uint64_t sp;
    uint64_t r6;      // the producer kind
    uint32_t image;   // the image address passed to the completion hook
    int64_t frame;    // the capture's open frame; -1: none open
    std::string line; // the expected stderr
};

void call(const HookCase& c, uint8_t* rdram) {
    recomp_context ctx{};
    ctx.r29 = c.sp;
    ctx.r6 = c.r6;
    capture_double::install();
    if (c.frame >= 0) {
        capture_double::open_frame(static_cast<uint32_t>(c.frame));
    }
    if (c.admission) {
        dwg_wait_render_admission(rdram, c.context ? &ctx : nullptr);
    } else {
        dwg_complete_cpu_framebuffer(rdram, c.context ? &ctx : nullptr, c.image);
    }
}

TEST(WaitingHooks, RefusalsEndTheProcessWithStatusOneAndOneLine) {
    const std::string completion = "DWG CPU image completion at 0x";
    const std::string admission = "DWG render admission: ";
    const HookCase cases[] = {
        {"image outside the guest window", false, true, guest_sp, 0, 0x00100000, 0x80200000,
         completion + "00100000: CPU image has no native RDRAM owner\n"},
        {"image above the direct window", false, true, guest_sp, 0, 0xC0000000, 0x80200000,
         completion + "C0000000: CPU image has no native RDRAM owner\n"},
        {"completion stack below RAM", false, true, 0xFFFFFFFF80000020ull, 0, 0x80100000, 0x80200000,
         completion + "80100000: No native stack for CPU image completion\n"},
        {"completion stack past RAM", false, true, 0xFFFFFFFF80800004ull, 0, 0x80100000, 0x80200000,
         completion + "80100000: No native stack for CPU image completion\n"},
        {"completion without context", false, false, guest_sp, 0, 0x80100000, 0x80200000,
         completion + "80100000: No native stack for CPU image completion\n"},
        {"unaligned stack", false, true, guest_sp + 4, 0, 0x80100000, 0x80200000,
         completion + "80100000: Invalid native CPU image completion queue storage\n"},
        {"no frame open", false, true, guest_sp, 0, 0x80100000, -1,
         completion + "80100000: No framebuffer effect frame is open\n"},
        {"frame past the 8 MiB", false, true, guest_sp, 0, 0x80100000, 0x80800000,
         completion + "80100000: Invalid native CPU framebuffer address\n"},
        {"odd frame", false, true, guest_sp, 0, 0x80100000, 0x80200001,
         completion + "80100000: Invalid native CPU framebuffer address\n"},
        {"admission stack below RAM", true, true, 0xFFFFFFFF80000020ull, 0, 0, -1,
         admission + "No native stack for render admission\n"},
        {"admission without context", true, false, guest_sp, 0, 0, -1, admission + "No native stack for render admission\n"},
        {"producer kind 2", true, true, guest_sp, 2, 0, -1, admission + "Unsupported native graphics producer kind\n"},
        {"producer kind 1", true, true, guest_sp, 1, 0, -1, admission + "Unsupported native graphics producer kind\n"},
        {"producer kind 6", true, true, guest_sp, 6, 0, -1, admission + "Unsupported native graphics producer kind\n"},
        {"producer kind 2 under high bits", true, true, guest_sp, 0xFFFFFFFF00000002ull, 0, -1,
         admission + "Unsupported native graphics producer kind\n"},
    };
    for (const HookCase& c : cases) {
        auto child = dwg::test::run_in_child([&] {
            std::unique_ptr<uint8_t[]> rdram(new uint8_t[0x800000]());
            call(c, rdram.get());
            std::printf("returned\n");
        });
        EXPECT_TRUE(child.exited) << c.label;
        EXPECT_EQ(child.status, 1) << c.label;
        EXPECT_EQ(child.out, "") << c.label;
        EXPECT_EQ(child.err, c.line) << c.label;
    }
}

TEST(WaitingHooks, AcceptedRequestsPassThreadTerminatedThroughUnchanged) {
    const HookCase cases[] = {
        {"stack at the first word", false, true, 0xFFFFFFFF80000040ull, 0, 0x80100000, 0x80200000, ""},
        {"stack at the end of RAM", false, true, 0xFFFFFFFF80800000ull, 0, 0xBFFFFFFE, 0x00200000, ""},
        {"kind 0", true, true, 0xFFFFFFFF80000040ull, 0, 0, -1, ""},
        {"kind 3", true, true, guest_sp, 3, 0, -1, ""},
        {"kind 5", true, true, 0xFFFFFFFF80800000ull, 5, 0, -1, ""},
        {"kind 4 under high bits", true, true, guest_sp, 0xFFFFFFFF00000004ull, 0, -1, ""},
    };
    for (const HookCase& c : cases) {
        auto child = dwg::test::run_in_child([&] {
            std::unique_ptr<uint8_t[]> rdram(new uint8_t[0x800000]());
            try {
                call(c, rdram.get());
                std::printf("returned\n");
            } catch (const dazaredovir::thread_terminated&) {
                std::printf("thread_terminated frame open=%d\n", capture_double::frame_open());
            }
        });
        EXPECT_TRUE(child.exited) << c.label;
        EXPECT_EQ(child.status, 0) << c.label << child.err;
        EXPECT_EQ(child.err, "") << c.label;
        // The capture stays open: the frame was not completed.
        EXPECT_EQ(child.out, c.admission ? "thread_terminated frame open=0\n" : "thread_terminated frame open=1\n")
            << c.label;
    }
}

} // namespace
