#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// The CPU-effects pixel shader: the per-pixel arithmetic of the game's framebuffer effects is not
// written by hand but translated from the game's own MIPS code in the ROM, one HLSL line per
// instruction, and put into the shader template that the kit carries. Pure text processing.
namespace dwg::shader {

// One stretch of MIPS code in the ROM; offset and length are multiples of 4, length not 0.
struct CodeSpan {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
};

// The HLSL expression standing for each general-purpose register; empty = no defined value.
using RegisterNames = std::array<std::string, 32>;

inline constexpr std::size_t kShaderRomSize = 0x2000000;
inline constexpr std::size_t kMaxBlockInstructions = 256;
inline constexpr std::size_t kMaxBlockSpans = 32;
inline constexpr std::string_view kBlendMarker = "DWG_NATIVE_BLEND";
inline constexpr std::string_view kOpaqueMarker = "DWG_NATIVE_OPAQUE";

// Translates the spans' instructions (SLL, SRL, SLLV, SRLV, ADD[U], SUB[U], AND, OR, XOR, ANDI,
// ORI, XORI) into a function body: one "    uint vN = ...;" line each, then a return of the result
// register. Throws std::invalid_argument for bad metadata and std::runtime_error for bad spans,
// unsupported instructions and reads of undefined registers.
std::string scalar_block(std::span<const std::uint8_t> rom, std::span<const CodeSpan> spans, const RegisterNames& names,
                         unsigned result_register);

// The finished shader: the template with its blend and opaque markers replaced by the bodies
// translated from the 32 MiB ROM.
std::string cpu_effect_source(std::span<const std::uint8_t> rom, std::string_view shader_template);

} // namespace dwg::shader
