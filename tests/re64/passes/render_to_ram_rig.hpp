#pragma once

// A frame state that renders to RAM on a real device: the framebuffer renderer, RSP processor,
// render-target managers, the three uploaders and the "Framebuffer Graphics" worker, a map-backed
// texture cache, and an RDRAM image of 8 MiB followed by guard bytes. Workloads are filled with
// fill-rectangle pairs and closed by the full sync. The device, library and raster shader cache are
// the caller's and outlive the rig.

#include "texture_cache_map_double.hpp"

#include "re64/frame/buffer_uploader.hpp"
#include "re64/common/emulation_switches.hpp"
#include "re64/common/fixed_rect.hpp"
#include "re64/hle/interpreter.hpp"
#include "re64/state/present_queue.hpp"
#include "re64/gpu/render_worker.hpp"
#include "re64/frame/shared_queue_resources.hpp"
#include "re64/state/state.hpp"
#include "re64/state/workload_queue.hpp"

#include <cstdint>
#include <vector>

namespace RE64 {
class RasterShaderCache;
class ShaderLibrary;
} // namespace RE64

namespace re64_test {

class QueueOfFour final : public RE64::WorkloadQueue {
public:
    bool waitForWorkloadSlot(uint64_t) override { return true; }
    void waitForWorkloadId(uint64_t) override {}
};

struct RenderToRAMRig {
    static constexpr uint64_t RDRAMBytes = 0x800000;
    static constexpr uint32_t GuardBytes = 0x10000;
    static constexpr uint8_t GuardByte = 0xA5;

    RenderToRAMRig(rhi::RenderDevice* device, RE64::ShaderLibrary* library, RE64::RasterShaderCache* cache);
    ~RenderToRAMRig();
    RenderToRAMRig(const RenderToRAMRig&) = delete;
    RenderToRAMRig& operator=(const RenderToRAMRig&) = delete;

    // A pair filling `rect` of the 16-bit image at `address` (`width` pixels wide) with `color`;
    // earlier pairs count as closed. With a depth image the pair draws depth over the same rectangle.
    RE64::FramebufferPair& addFill(uint32_t address, RE64::FixedRect rect, uint16_t color, uint32_t depthAddress = 0,
                                   uint16_t width = 320);
    // Closes the workload and waits for the worker.
    void fullSync();
    // The console halfword of pixel (x, y).
    uint16_t pixel(uint32_t address, uint32_t x, uint32_t y, uint32_t width = 320) const;
    // Every pixel of the image set to `value`.
    void fillImage(uint32_t address, uint32_t width, uint32_t height, uint16_t value);

    std::vector<uint8_t> memory;
    RE64::RenderWorker worker;
    RE64::BufferUploader drawDataUploader;
    RE64::BufferUploader transformUploader;
    RE64::BufferUploader tileUploader;
    TextureCacheMapDouble textures;
    QueueOfFour queue;
    RE64::SharedQueueResources shared;
    RE64::PresentQueue presents;
    RE64::Interpreter interpreter;
    RE64::EmulatorConfiguration emulator;
    RE64::EnhancementConfiguration enhancements;
    RE64::State state;
    uint32_t nextCall = 0;
};

} // namespace re64_test
