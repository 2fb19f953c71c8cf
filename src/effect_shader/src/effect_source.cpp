#include "effect_shader/effect_shader.hpp"

#include <stdexcept>

namespace dwg::shader {
namespace {

// The offsets belong to the one ROM revision the program accepts; only the instructions come from it.
constexpr CodeSpan kBlendSpans[] = {{0x24258, 4}, {0x24260, 4}, {0x2437C, 0x38}};
constexpr CodeSpan kOpaqueSpans[] = {{0x24340, 4}};

void replace_marker(std::string& text, std::string_view marker, const std::string& body) {
    const std::size_t first = text.find(marker);
    if (first == std::string::npos || text.find(marker, first + marker.size()) != std::string::npos)
        throw std::runtime_error("Invalid native shader template marker");
    text.replace(first, marker.size(), body);
}

} // namespace

std::string cpu_effect_source(std::span<const std::uint8_t> rom, std::string_view shader_template) {
    if (rom.size() != kShaderRomSize) throw std::runtime_error("Invalid shader ROM size");

    RegisterNames blend_inputs;
    blend_inputs[6] = "(operation >> 16u)";
    blend_inputs[8] = "value";
    blend_inputs[15] = "operation";
    blend_inputs[24] = "operation";
    const std::string blend = scalar_block(rom, kBlendSpans, blend_inputs, 8);

    RegisterNames opaque_inputs;
    opaque_inputs[15] = "(operation & 65535u)";
    const std::string opaque = scalar_block(rom, kOpaqueSpans, opaque_inputs, 15);

    std::string text(shader_template);
    replace_marker(text, kBlendMarker, blend);
    replace_marker(text, kOpaqueMarker, opaque);
    return text;
}

} // namespace dwg::shader
