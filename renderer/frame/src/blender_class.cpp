#include "re64/frame/blender_class.hpp"

#include "re64/frame/draw_state_tiles.hpp"

namespace RE64 {

namespace {

constexpr uint32_t AlwaysBlend = 1u << 14;

// One blender cycle: P and M colour inputs, A and B alpha inputs.
struct Cycle {
    uint32_t p, a, m, b;

    bool passesThrough() const { return a == 3 || b == 3 || (b == 0 && p == m); }
    bool weightsOddly() const { return !passesThrough() && b != 0; }
    bool readsMemory() const { return p == 1 || m == 1; }
};

Cycle cycleOf(uint32_t L, uint32_t cycle) {
    const uint32_t shift = cycle == 0 ? 2u : 0u;
    return {(L >> (28 + shift)) & 3u, (L >> (24 + shift)) & 3u, (L >> (20 + shift)) & 3u, (L >> (16 + shift)) & 3u};
}

} // namespace

BlenderClass blenderClass(uint32_t otherModeL, uint32_t otherModeH) {
    using DrawStateTiles::CycleType;
    const CycleType type = DrawStateTiles::cycleType(otherModeH);
    const bool alwaysBlend = (otherModeL & AlwaysBlend) != 0;
    if (type == CycleType::Copy || type == CycleType::Fill || (type == CycleType::One && !alwaysBlend)) {
        return {};
    }
    const Cycle c0 = cycleOf(otherModeL, 0);
    if (!(type == CycleType::Two && alwaysBlend)) {
        return {0, c0.weightsOddly() && c0.readsMemory()};
    }
    const Cycle c1 = cycleOf(otherModeL, 1);
    if (!((c0.readsMemory() && !c0.passesThrough()) || (c1.weightsOddly() && c1.readsMemory()))) {
        return {};
    }
    if (c0.p == 0 && c0.m == 1 && c1.m == 1 && c0.a == 0 && c0.b == 0 && c1.p == 0 && c1.a == 0 && c1.b == 0) {
        return {1, false};
    }
    if (c0.m == 1 && c0.p != 1 && c1.p == 0 && c0.b == 0 && c1.b == 0 && c1.m == 1) {
        return {2, false};
    }
    return {0, true};
}

} // namespace RE64
