#pragma once

// What the render interface's contract suite needs of a driver beyond the interface itself: its
// device, a way to make a creation or a submission fail, a driver-neutral view of what a command
// list recorded, and a window whose size the test sets. Each test program that runs the suite
// defines createContractDriver() for its driver: the Vulkan one on the software rasteriser with
// validation on, the recording one without any GPU.

#include "rhi/render_interface.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace rhi_test {

enum class ContractDriverKind {
    Vulkan,
    Recording,
};

// The creations a test can make fail as a failing driver call does.
enum class ContractCreation {
    Fence,
    Semaphore,
    Sampler,
    QueryPool,
};

// Ends a scripted fault or observation when destroyed.
using ContractGuard = std::shared_ptr<void>;

class ContractDriver {
public:
    virtual ~ContractDriver() = default;

    virtual ContractDriverKind kind() const = 0;
    virtual rhi::RenderDevice& device() = 0;
    // The next creation of `what` fails with VK_ERROR_OUT_OF_DEVICE_MEMORY while the guard lives.
    virtual ContractGuard failCreation(ContractCreation what) = 0;
    // The next submission on any queue is refused while the guard lives.
    virtual ContractGuard refuseSubmission() = 0;

    // What `list` recorded since watchCommands(), one line per event: "barrier next=<stages>
    // previous=<stages> buffers=<n> textures=<old>><new>,...", "pass begin", "pass end",
    // "clear", "draw", "draw indexed", "dispatch", "reset queries", "copy buffer", "copy image", "copy buffer to
    // image", "copy image to buffer", "resolve". Stages are the interface's bits in decimal,
    // layouts the interface's values.
    virtual ContractGuard watchCommands() = 0;
    virtual std::vector<std::string> commandEvents(const rhi::RenderCommandList& list) = 0;

    // The window swap chains are made for, and its size in pixels; 0 x 0 has no area.
    virtual SDL_Window* window() = 0;
    virtual void setWindowSize(uint32_t width, uint32_t height) = 0;
    // The surface's image-count limits as the driver reads them for `chain` (maximum 0: none).
    virtual void surfaceImageCounts(rhi::RenderSwapChain& chain, uint32_t& minimum, uint32_t& maximum) = 0;
};

// The driver of this test program, with a fresh device.
std::unique_ptr<ContractDriver> createContractDriver();

} // namespace rhi_test
