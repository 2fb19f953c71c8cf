#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Draws one full-target triangle with a compiled CPU-effects pixel shader on the Vulkan device
// (lavapipe in tests) and reads the RGBA8 target back. The target starts cleared to kClearColor,
// so a discarded fragment shows as that colour.
namespace dwg::shader::test {

inline constexpr std::uint8_t kClearColor[4] = {51, 102, 153, 204};

// The shader's push constants, in its order.
struct EffectConstants {
    std::uint32_t resolution[2] = {0, 0};
    float scale[2] = {1, 1};
    float offset[2] = {0, 0};
    std::uint32_t usesHDR = 0;
    std::uint32_t padding = 0;
    std::uint32_t backgroundExtent[2] = {0, 0};
    float cursorDelta[2] = {0, 0};
    std::uint32_t cursorHeader = 0;
    std::uint32_t conversionOffset = 0;
    std::uint32_t changeMaskOffset = 0;
    std::uint32_t changeMaskRowBytes = 0;
};
static_assert(sizeof(EffectConstants) == 64);

struct EffectDraw {
    std::uint32_t width = 0, height = 0;    // target size in pixels
    std::vector<std::uint8_t> background;   // width * height RGBA8 texels
    std::vector<std::uint32_t> operations;  // the operation packet
    EffectConstants constants;
};

class EffectGpu {
public:
    // SPIR-V of the pixel shader (entry PSMain) and of a vertex shader (entry VSMain) that writes
    // SV_Position and TEXCOORD0 for a full-target triangle.
    EffectGpu(const std::string& pixel_spirv, const std::string& vertex_spirv);
    ~EffectGpu();
    EffectGpu(const EffectGpu&) = delete;
    EffectGpu& operator=(const EffectGpu&) = delete;

    std::vector<std::uint8_t> draw(const EffectDraw& draw);

private:
    struct State;
    State* state_;
};

} // namespace dwg::shader::test
