#pragma once

// A framebuffer pair: one colour image with the depth image drawn with it, from the first draw into
// them until something closes the group. Its draws are grouped by projection. The renderer state
// builds pairs on the graphics thread; once the workload is handed over the render thread and the
// inspector only read them, so nothing here locks. Lists only grow: entries past a count keep their
// storage for reuse.

#include "re64/common/fixed_rect.hpp"
#include "re64/hle/framebuffer_flush_reason.hpp"
#include "re64/frame/framebuffer_operation.hpp"
#include "re64/frame/game_call.hpp"
#include "re64/frame/projection.hpp"

#include <array>
#include <cstdint>
#include <vector>

namespace RE64 {

struct FramebufferPair {
    using FlushReason = FramebufferFlushReason;

    // Bit of flags: the pair only filled rectangles into a 16-bit image the next pair uses as its
    // depth image, so its picture is never worth presenting early.
    static constexpr uint8_t FlagDepthClear = 1u << 0;

    uint32_t colorAddress = 0;
    uint8_t colorFmt = 0; // 0 RGBA, 2 CI, 3 IA, 4 I
    uint8_t colorSiz = 0;
    uint16_t colorWidth = 0;
    bool colorChanged = false; // the colour image's layout changed at submission
    uint32_t depthAddress = 0;
    bool depthChanged = false;
    uint8_t flags = 0;
    uint32_t displayListAddress = 0;
    uint64_t displayListCounter = 0;
    std::vector<Projection> projections; // the first projectionCount are live
    uint32_t projectionCount = 0;
    uint32_t gameCallCount = 0;
    bool depthRead = false;
    bool depthWrite = false;
    bool syncRegionsTMEM = false;
    // The colour or depth image had changed when the pair was closed, so it is read from RAM.
    bool colorRead = false;
    bool depthImageRead = false;
    // Bit 0: a later pair used this pair's 16-bit colour image as its depth image.
    uint8_t depthAsColor = 0;
    bool lastCallRect = false; // the last game call was a screen-space rectangle
    // Every call so far was a rectangle drawn in fill mode; true for an empty pair.
    bool fillRectsOnly = true;
    std::vector<uint32_t> startDiscards; // framebuffer addresses discarded before drawing
    std::vector<FramebufferOperation> startOperations;
    std::vector<FramebufferOperation> endOperations;
    std::array<uint32_t, 4> ditherCounts{}; // calls per RGB dither mode: magic square, Bayer, noise, none

    // In quarter pixels, only ever grown: the scissors used, what was drawn in colour and in depth,
    // and the viewports (merged into the colour area to form the pair's extent).
    FixedRect scissorRect;
    FixedRect drawColorRect;
    FixedRect drawDepthRect;
    FixedRect viewportRect;

    FlushReason flushReason = FlushReason::None;

    // Empties the pair for reuse; the image addresses, formats, width and changed flags are the
    // caller's to set.
    void reset();
    // Starts a new projection and returns its index.
    uint32_t changeProjection(uint32_t transformIndex, Projection::Type type);
    // Whether the last live projection has exactly this transform and type. Inline: every drawn
    // triangle asks.
    bool inProjection(uint32_t transformIndex, Projection::Type type) const {
        if (projectionCount == 0) {
            return false;
        }
        const Projection& last = projections[projectionCount - 1];
        return last.transformIndex == transformIndex && last.type == type;
    }
    // Adds a draw to the last projection; throws std::logic_error when there is none.
    void addGameCall(const GameCall& call);
    // No game calls and no framebuffer operations; start discards do not count.
    bool isEmpty() const;
    // Whether the picture may be shown before the frame ends: not for a depth-clearing pair, nor when
    // its one call is a rectangle whose blender outputs the blend colour (A zero alpha, M blend
    // colour, B memory alpha) on a cycle that blends.
    bool earlyPresentCandidate() const;

    static const char* flushReasonText(FlushReason reason);
};

} // namespace RE64
