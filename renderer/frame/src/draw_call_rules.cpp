#include "re64/frame/draw_call_rules.hpp"

#include "re64/gbi/gbi.hpp"

#include <algorithm>

namespace RE64 {

namespace {

constexpr uint32_t EarlyFarClipFamilies = 0x13BCu;
constexpr uint32_t LastEarlyFarClipFamily = 12;
constexpr uint32_t ShadeInput = 4;
constexpr uint32_t CycleOne = 0;
constexpr uint32_t CycleTwo = 1;

uint32_t bits(uint32_t word, uint32_t shift, uint32_t width) { return (word >> shift) & ((1u << width) - 1u); }
uint32_t cycleType(uint32_t otherModeH) { return bits(otherModeH, 20, 2); }

bool firstCycleUsesShade(const DrawCall::Combine& combine) {
    return bits(combine.H, 20, 4) == ShadeInput || bits(combine.L, 28, 4) == ShadeInput ||
           bits(combine.H, 15, 5) == ShadeInput || bits(combine.L, 15, 3) == ShadeInput;
}

bool secondCycleUsesShade(const DrawCall::Combine& combine) {
    return bits(combine.H, 5, 4) == ShadeInput || bits(combine.L, 24, 4) == ShadeInput ||
           bits(combine.H, 0, 5) == ShadeInput || bits(combine.L, 6, 3) == ShadeInput;
}

// One blender cycle with its P, A, M, B selectors at the given shifts.
bool cycleBlendsMemory(uint32_t L, uint32_t p, uint32_t a, uint32_t m, uint32_t b) {
    return (bits(L, p, 2) == 1 && bits(L, a, 2) != 3) || (bits(L, m, 2) == 1 && bits(L, b, 2) != 3);
}

} // namespace

bool simulatesEarlyFarClip(const GBI* table) {
    if (table == nullptr || table->family > LastEarlyFarClipFamily) {
        return false;
    }
    return ((EarlyFarClipFamilies >> table->family) & 1u) != 0;
}

bool combinerUsesShade(const DrawCall::Combine& combine, uint32_t otherModeH) {
    switch (cycleType(otherModeH)) {
    case CycleOne:
        return secondCycleUsesShade(combine);
    case CycleTwo:
        return firstCycleUsesShade(combine) || secondCycleUsesShade(combine);
    default:
        return false;
    }
}

bool blenderReadsMemory(uint32_t L, uint32_t otherModeH) {
    const bool alwaysBlend = bits(L, 14, 1) != 0;
    const bool cycle0Memory = cycleBlendsMemory(L, 30, 26, 22, 18);
    const bool cycle1Memory = cycleBlendsMemory(L, 28, 24, 20, 16);
    switch (cycleType(otherModeH)) {
    case CycleOne:
        return alwaysBlend ? cycle0Memory : bits(L, 30, 2) == 1;
    case CycleTwo:
        return alwaysBlend ? (cycle1Memory || cycle0Memory) : (bits(L, 28, 2) == 1 || cycle0Memory);
    default:
        return false;
    }
}

bool modernLightingCandidate(const DrawCall& call, Projection::Type projectionType, bool modernLightingScene) {
    const uint32_t L = call.otherMode.L;
    const bool decal = bits(L, 10, 2) == 3;
    const bool depthUsed = bits(L, 4, 1) != 0 || bits(L, 5, 1) != 0;
    return modernLightingScene &&
           (projectionType == Projection::Type::Perspective || projectionType == Projection::Type::Orthographic) &&
           combinerUsesShade(call.colorCombiner, call.otherMode.H) && !blenderReadsMemory(L, call.otherMode.H) &&
           !decal && depthUsed && call.rspTriangles != 0 && call.modernLightingEligible != 0;
}

uint32_t usedImageWidth(const FixedRect& drawn, uint32_t imageWidth) {
    if (drawn.bottom(true) > 1) {
        return imageWidth;
    }
    return uint32_t(std::clamp<int64_t>(drawn.right(true), 0, imageWidth));
}

uint32_t boundedImageBytes(uint32_t start, uint32_t bytes, uint64_t rdramSize) {
    if (start >= rdramSize) {
        return 0;
    }
    return uint32_t(std::min<uint64_t>(bytes, rdramSize - start));
}

} // namespace RE64
