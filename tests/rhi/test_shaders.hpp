#pragma once

// The test shaders, compiled from shaders/ at build time into SPIR-V words.

#include "rhi/render_interface.hpp"

#include <cstdint>
#include <memory>

// clang-format off
#include "constants_comp.h"
#include "position_vert.h"
#include "sampler_choice_comp.h"
#include "seen_comp.h"
#include "solid_frag.h"
// clang-format on

namespace rhi_test {

template <size_t N>
std::unique_ptr<rhi::RenderShader> createShader(rhi::RenderDevice& device, const uint32_t (&words)[N],
                                                const char* entryPoint = "main") {
    return device.createShader(words, sizeof(words), entryPoint, rhi::RenderShaderFormat::SPIRV);
}

} // namespace rhi_test
