#include "re64/frame/shader_description.hpp"

#include <xxhash.h>

namespace RE64 {

namespace {

void putWord(uint8_t* out, uint32_t word) {
    out[0] = static_cast<uint8_t>(word);
    out[1] = static_cast<uint8_t>(word >> 8);
    out[2] = static_cast<uint8_t>(word >> 16);
    out[3] = static_cast<uint8_t>(word >> 24);
}

} // namespace

void ShaderDescription::serialize(uint8_t (&bytes)[ByteCount]) const {
    putWord(bytes + 0, ccL);
    putWord(bytes + 4, ccH);
    putWord(bytes + 8, omL);
    putWord(bytes + 12, omH);
    putWord(bytes + 16, flags);
    bytes[20] = modernLighting;
    bytes[21] = simulateF3DEarlyFarClip;
}

uint64_t ShaderDescription::hash() const {
    uint8_t bytes[ByteCount];
    serialize(bytes);
    return XXH3_64bits(bytes, ByteCount);
}

std::string ShaderDescription::toShader() const {
    // The flag word is a signed int in the shader, so it carries no U suffix. The early-clip switch
    // is written as its decimal value, which is its one digit for the 0 and 1 it holds.
    std::string text = "RenderParams rp;";
    text += "rp.omL = " + std::to_string(omL) + "U;";
    text += "rp.omH = " + std::to_string(omH) + "U;";
    text += "rp.ccL = " + std::to_string(ccL) + "U;";
    text += "rp.ccH = " + std::to_string(ccH) + "U;";
    text += "rp.flags = " + std::to_string(flags) + ";";
    text += "rp.simulateF3DEarlyFarClip = " + std::to_string(simulateF3DEarlyFarClip) + "U;";
    return text;
}

} // namespace RE64
