// The framebuffer record's pixel movement refuses bad ranges before touching anything: snapshot row
// ranges outside the image, row arithmetic past 32-bit addresses, and any range that leaves the
// 8 MiB RDRAM image (addresses and sizes come from display lists). Run on the recording driver.
#include "re64/gpu/framebuffer.hpp"
#include "re64/gpu/framebuffer_change.hpp"
#include "re64/frame/framebuffer_storage.hpp"
#include "re64/gpu/render_worker.hpp"
#include "re64/gpu/shader_library.hpp"
#include "recording/recording_device.hpp"
#include "recording/recording_interface.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace framebuffer_pixels {

using FbType = RE64::Framebuffer::Type;

struct Recorded {
    rhi::RecordingInterface renderInterface;
    std::unique_ptr<rhi::RenderDevice> device;
    RE64::ShaderLibrary library{false, false};
    std::unique_ptr<RE64::RenderWorker> worker;

    Recorded() : device(renderInterface.createDevice("")) {
        library.setupCommonShaders(renderInterface, *device);
        worker = std::make_unique<RE64::RenderWorker>(device.get(), "Pixels", rhi::RenderCommandListType::DIRECT);
        worker->commandList->begin();
    }
};

void layout(RE64::Framebuffer& fb, uint32_t address, uint32_t width, uint32_t height, uint8_t siz) {
    fb.addressStart = address;
    fb.width = width;
    fb.height = height;
    fb.siz = siz;
    fb.addressEnd = address + fb.imageRowBytes(width) * height;
}

std::string messageOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const std::exception& error) {
        return error.what();
    }
    return "";
}

TEST(FramebufferPixels, SnapshotRowRanges) {
    Recorded r;
    RE64::FramebufferStorage storage;
    RE64::FramebufferChangePool pool;
    struct Case {
        const char* name;
        uint32_t address, width, height;
        uint8_t siz;
        uint32_t rowStart, rowCount;
        const char* message; // empty: accepted
    };
    const Case cases[] = {
        {"pixel size 4", 0x1000, 16, 4, 4, 0, 1, "Invalid framebuffer snapshot row range"},
        {"first row past the image", 0x1000, 16, 4, 2, 5, 0, "Invalid framebuffer snapshot row range"},
        {"rows past the end", 0x1000, 16, 4, 2, 2, 3, "Invalid framebuffer snapshot row range"},
        {"row start at the height, no rows", 0x1000, 16, 4, 2, 4, 0, ""},
        {"offset past 32 bits", 0xFFFFFF00u, 0x10000, 2, 3, 1, 1, "Framebuffer snapshot row arithmetic overflow"},
        {"length past 32 bits", 0, 0x40000000, 4, 3, 0, 2, "Framebuffer snapshot row arithmetic overflow"},
        {"end past 32 bits", 0xFFFF0000u, 0x10000, 4, 2, 0, 1, "Framebuffer snapshot row arithmetic overflow"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RE64::Framebuffer fb;
        layout(fb, c.address, c.width, c.height, c.siz);
        RE64::FramebufferChange* change = nullptr;
        const std::string message = messageOf([&] {
            change = fb.readChangeFromStorage(r.worker.get(), fb.nativeTarget, storage, pool, FbType::Color, 0, 0,
                                              c.rowStart, c.rowCount, r.library);
        });
        EXPECT_EQ(message, c.message);
        EXPECT_EQ(change, nullptr);
    }
    EXPECT_TRUE(pool.changes.empty());
}

TEST(FramebufferPixels, RangesOutsideRDRAMAreRefusedUntouched) {
    Recorded r;
    RE64::FramebufferChangePool pool;
    RE64::FramebufferStorage storage;
    // 320 x 240 16-bit rows from 0x7F0000 run 0x25800 bytes, past the 8 MiB image at 0x800000.
    RE64::Framebuffer fb;
    layout(fb, 0x7F0000, 320, 240, 2);
    std::vector<uint8_t> ram(0x40000, 0x5A);
    const std::vector<uint8_t> before = ram;
    RE64::FramebufferChange* change = pool.use(r.worker.get(), RE64::FramebufferChange::Color, 320, 240, false);

    EXPECT_EQ(messageOf([&] {
                  fb.copyRAMToNativeAndChanges(r.worker.get(), fb.nativeTarget, *change, ram.data(), 0, 240, 0, true,
                                               r.library);
              }),
              "Framebuffer rows at 0x7F0000 (153600 bytes) lie outside RDRAM");
    EXPECT_EQ(fb.nativeTarget.readBufferCount, 0u) << "nothing was uploaded";
    EXPECT_EQ(messageOf([&] {
                  fb.readChangeFromStorage(r.worker.get(), fb.nativeTarget, storage, pool, FbType::Color, 0, 0, 100,
                                           140, r.library);
              }),
              "Framebuffer rows at 0x7FFA00 (89600 bytes) lie outside RDRAM");
    EXPECT_EQ(messageOf([&] {
                  fb.readChangeFromBytes(r.worker.get(), fb.nativeTarget, pool, FbType::Color, 0, ram.data(), 200, 40,
                                         r.library);
              }),
              "Framebuffer rows at 0x80F400 (25600 bytes) lie outside RDRAM");
    fb.nativeTarget.writeBuffers.resize(1);
    fb.nativeTarget.writeBufferCount = 1;
    EXPECT_EQ(messageOf([&] { fb.copyNativeToRAM(ram.data(), 320, 0, 240); }),
              "Framebuffer rows at 0x7F0000 (153600 bytes) lie outside RDRAM");
    EXPECT_EQ(fb.nativeTarget.writeBufferIndex, 0u) << "the read-back was not consumed";
    EXPECT_EQ(ram, before);

    // Rows that lie inside are accepted: 102 rows end at 0x7FFF00.
    RE64::Framebuffer inside;
    layout(inside, 0x7F0000, 320, 240, 2);
    EXPECT_EQ(messageOf([&] {
                  inside.copyRAMToNativeAndChanges(r.worker.get(), inside.nativeTarget, *change, ram.data(), 0, 102,
                                                   0, true, r.library);
              }),
              "");
    EXPECT_EQ(messageOf([&] { fb.copyNativeToRAM(ram.data(), 320, 3, 2); }), "Framebuffer row range ends before it starts");
}

} // namespace framebuffer_pixels
