#pragma once

// The renderer without a window: the renderer application's front end (interpreter and display-list
// entry), frame state, workload queue with its render thread, shared queue resources, buffer
// uploaders, shader library, raster shader cache, render targets and render workers, made by the
// production factory and wired in the order the application's set-up wires them, on the machine's
// software rasteriser with the validation layer reporting into the running test. There is no swap
// chain: the present queue is a ring whose consumer is a test thread that takes every published
// present (after its workload finished) and releases its output slot, so neither side blocks. The
// texture cache is the renderer's own, with its upload thread.
//
// Graphics tasks go in as the console OS layer hands them over: the task's microcode words select
// the command table, the display list is walked through RE64::Application::processDisplayLists,
// and the call returns once the render thread has drawn every workload the task closed. Pictures
// come back from the colour targets at scale 1.
//
// One thread drives it (the test's), as the graphics thread drives the application.

#include "headless_components.hpp"
#include "re64/app/application.hpp"
#include "re64/gbi/gbi_database.hpp"
#include "test_support/images.hpp"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace re64_test {

// The colour target of the framebuffer at `address` (physical, `width` pixels of size code `siz`)
// of a running renderer application, as its render thread left it: `width` × `height` pixels,
// RGBA 8-bit, read through the framebuffer worker's queue (the graphics thread's own) once the
// render thread is done with it. Throws std::runtime_error when nothing was drawn there.
dwg::test::Image readColorImage(RE64::Application& app, uint32_t address, uint32_t width, uint32_t height,
                                uint32_t siz = 2);
// Whether a colour target with textures exists for the framebuffer.
bool hasColorTarget(RE64::Application& app, uint32_t address, uint32_t width, uint32_t siz = 2);

class HeadlessRenderer {
public:
    static constexpr uint32_t RDRAMSize = 0x800000;

    // One graphics task: the words the renderer reads of the console's task record, the list as
    // the host copies it, and the guest memory the list and its microcode live in.
    struct GraphicsTask {
        uint32_t ucodeTextAddress = 0; // RDRAM addresses of the microcode's text and data segments
        uint32_t ucodeDataAddress = 0;
        uint32_t dataAddress = 0;      // the task's data pointer: the display list's first command
        std::span<const uint8_t> displayList; // data_size × 8 bytes, the console's byte order
        // Copied over guest memory first (at most 8 MiB); empty keeps what guest memory holds.
        std::span<const uint8_t> rdram;
    };

    // Builds and starts everything, the interpreter identifying microcodes from `microcodes` (not
    // owned; it outlives the renderer); throws std::runtime_error when the rasteriser or a
    // component cannot be made.
    explicit HeadlessRenderer(RE64::GBIDatabase& microcodes = RE64::productionGBIDatabase());
    // The application's end: the queues stop, the consumer is joined, everything is released.
    ~HeadlessRenderer();
    HeadlessRenderer(const HeadlessRenderer&) = delete;
    HeadlessRenderer& operator=(const HeadlessRenderer&) = delete;

    // Loads guest memory, selects the task's microcode, walks the list through the display-list
    // entry (a frame task, as the host passes it) and waits for the render thread to finish the
    // last workload the frame state closed. Whatever the walk throws reaches the caller, after the
    // render side caught up with what was closed before it.
    void runTask(const GraphicsTask& task);

    // The free functions above on this renderer.
    dwg::test::Image readColorImage(uint32_t address, uint32_t width, uint32_t height, uint32_t siz = 2) {
        return re64_test::readColorImage(*app, address, width, height, siz);
    }
    bool hasColorTarget(uint32_t address, uint32_t width, uint32_t siz = 2) {
        return re64_test::hasColorTarget(*app, address, width, siz);
    }

    // Workloads the frame state has closed and handed to the render thread so far.
    uint64_t closedWorkloads();
    // The MI interrupt register as the renderer raised it (SP 0x01, DP 0x20); the test clears it.
    uint32_t& miInterrupt() { return miInterruptRegister; }
    std::vector<uint8_t>& rdram() { return memory; }
    RE64::Application& application() { return *app; }
    RE64::TextureCache& textureCache();

private:
    void build(RE64::GBIDatabase& microcodes);

    std::vector<uint8_t> memory = std::vector<uint8_t>(RDRAMSize);
    uint32_t miInterruptRegister = 0;
    std::unique_ptr<RE64::Application> app;
};

} // namespace re64_test
