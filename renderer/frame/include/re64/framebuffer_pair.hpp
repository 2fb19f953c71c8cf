#pragma once

// A framebuffer pair: the stretch of draw calls that render into one colour image and one depth
// image. Only the members the RSP and RDP state read and write are declared so far; the draw-call
// assembly adds the projections, game calls and operations.

#include "re64/fixed_rect.hpp"

#include <cstdint>

namespace RE64 {

struct FramebufferPair {
    enum class FlushReason : int32_t {
        None = 0,
        SamplingColorImage = 1, // the next pair samples this colour image
        SamplingDepthImage = 2, // the next pair samples this depth image
        ColorImageChanged = 3,
        DepthImageChanged = 4,
        ProcessDisplayListsEnd = 5,
    };

    FlushReason flushReason = FlushReason::None;

    struct {
        uint32_t address = 0;
        uint8_t fmt = 0;
        uint8_t siz = 0;
        uint16_t width = 0;
    } colorImage;

    struct {
        uint32_t address = 0;
    } depthImage;

    bool depthRead = false;
    bool depthWrite = false;

    // In quarter pixels, only ever grown: the scissors used, what was drawn and the viewports.
    FixedRect scissorRect;
    FixedRect drawColorRect;
    FixedRect drawDepthRect;
    FixedRect viewportRect;

    // No game calls, framebuffer operations or change addresses.
    bool isEmpty() const;
    void reset();
};

} // namespace RE64
