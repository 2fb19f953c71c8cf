#pragma once

// The settings of one matrix group, which tell frame interpolation how to blend the matrices of a
// group between frames. Entries of the RSP's two group stacks and of the draw data's group list.

#include <cstdint>

namespace RE64 {

struct TransformGroup {
    static constexpr uint32_t NoGroup = 0xFFFFFFFF;

    uint32_t matrixId = NoGroup;
    uint64_t tag = 0;
    uint8_t decompose = 1;
    uint8_t positionInterpolation = 2;
    uint8_t rotationInterpolation = 2;
    uint8_t scaleInterpolation = 2;
    uint8_t skewInterpolation = 2;
    uint8_t perspectiveInterpolation = 2;
    uint8_t vertexInterpolation = 0;
    uint8_t texcoordInterpolation = 0;
    float wrapPeriodS = -1.0f;
    float wrapPeriodT = -1.0f;
    uint8_t tileInterpolation = 2;
    uint8_t lookAtInterpolation = 2;
    uint8_t ordering = 1;
    uint8_t aspect = 0;
    // Recorded groups of an address may be edited later only while this is 1.
    uint8_t editable = 0;

    bool operator==(const TransformGroup&) const = default;
};

} // namespace RE64
