#include "re64/frame/framebuffer_pair.hpp"

#include <stdexcept>

namespace RE64 {

namespace {

constexpr uint32_t CycleType1Cycle = 0;
constexpr uint32_t CycleType2Cycle = 1;
constexpr uint32_t CycleTypeFill = 3;

uint32_t cycleType(uint32_t otherModeH) { return (otherModeH >> 20) & 3u; }

// A blender cycle whose selectors are A = 3 (zero), M = 2 (blend colour), B = 1 (memory alpha).
bool blendColorOutput(uint32_t otherModeL, uint32_t aShift, uint32_t mShift, uint32_t bShift) {
    return ((otherModeL >> aShift) & 3u) == 3u && ((otherModeL >> mShift) & 3u) == 2u &&
           ((otherModeL >> bShift) & 3u) == 1u;
}

bool rejectsEarlyPresent(const DrawCall::OtherMode& mode) {
    const bool alwaysBlend = (mode.L & (1u << 14)) != 0;
    const bool firstCycle = blendColorOutput(mode.L, 26, 22, 18);
    const bool secondCycle = blendColorOutput(mode.L, 24, 20, 16);
    switch (cycleType(mode.H)) {
    case CycleType1Cycle:
        return alwaysBlend && firstCycle;
    case CycleType2Cycle:
        return firstCycle || (alwaysBlend && secondCycle);
    default:
        return false; // copy and fill never blend
    }
}

} // namespace

void FramebufferPair::reset() {
    gameCallCount = 0;
    depthRead = false;
    depthWrite = false;
    syncRegionsTMEM = false;
    colorRead = false;
    depthImageRead = false;
    depthAsColor = 0;
    lastCallRect = false;
    fillRectsOnly = true;
    flags = 0;
    displayListAddress = 0;
    displayListCounter = 0;
    projectionCount = 0;
    ditherCounts = {};
    flushReason = FlushReason::None;
    startDiscards.clear();
    startOperations.clear();
    endOperations.clear();
    scissorRect.reset();
    drawColorRect.reset();
    drawDepthRect.reset();
    viewportRect.reset();
}

uint32_t FramebufferPair::changeProjection(uint32_t transformIndex, Projection::Type type) {
    Projection& projection = growLiveList(projections, projectionCount);
    projection.reset();
    projection.type = type;
    projection.transformIndex = transformIndex;
    return projectionCount - 1;
}

void FramebufferPair::addGameCall(const GameCall& call) {
    if (projectionCount == 0) {
        throw std::logic_error("Game call added to a framebuffer pair without a projection");
    }
    Projection& projection = projections[projectionCount - 1];
    projection.addGameCall(call);

    const DrawCall::OtherMode& mode = call.callDesc.otherMode;
    depthRead = depthRead || (mode.L & (1u << 4)) != 0;  // depth compare
    depthWrite = depthWrite || (mode.L & (1u << 5)) != 0; // depth update
    fillRectsOnly = fillRectsOnly && projection.type == Projection::Type::Rectangle && cycleType(mode.H) == CycleTypeFill;
    lastCallRect = projection.type == Projection::Type::Rectangle;
    ++gameCallCount;
    // Fill and copy mode write their pixels undithered, whatever the dither bits say: only one- and
    // two-cycle draws have a say in the pattern the pair's pixels go back to memory with.
    const uint32_t cycle = cycleType(mode.H);
    if (cycle == CycleType1Cycle || cycle == CycleType2Cycle) {
        ++ditherCounts[(mode.H >> 6) & 3u];
    }
}

bool FramebufferPair::isEmpty() const { return gameCallCount == 0 && startOperations.empty() && endOperations.empty(); }

bool FramebufferPair::earlyPresentCandidate() const {
    if ((flags & FlagDepthClear) != 0) {
        return false;
    }
    if (gameCallCount != 1) {
        return true;
    }
    for (uint32_t i = 0; i < projectionCount; ++i) {
        const Projection& projection = projections[i];
        if (projection.gameCallCount == 0 || projection.type != Projection::Type::Rectangle) {
            continue;
        }
        if (rejectsEarlyPresent(projection.gameCalls[0].callDesc.otherMode)) {
            return false;
        }
    }
    return true;
}

const char* FramebufferPair::flushReasonText(FlushReason reason) {
    switch (reason) {
    case FlushReason::SamplingColorImage:
        return "The next framebuffer pair samples from this color image.";
    case FlushReason::SamplingDepthImage:
        return "The next framebuffer pair samples from this depth image.";
    case FlushReason::ColorImageChanged:
        return "The color image was changed.";
    case FlushReason::DepthImageChanged:
        return "The depth image was changed.";
    case FlushReason::ProcessDisplayListsEnd:
        return "All display lists were processed.";
    default:
        return "No valid reason provided.";
    }
}

} // namespace RE64
