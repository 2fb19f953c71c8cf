// The raster shaders' view of one draw: its six description words, its render indices, its RDP
// colours and its tiles. Include after raster_interface.glsl.
//
// Every read of a description word goes through a function. glslang turns any expression on a
// specialisation constant into OpSpecConstantOp, which the run-time specialiser does not evaluate;
// a function result is an ordinary value, and once the build has inlined the calls the expressions
// are plain instructions on the constants, which the specialiser folds.

// Words of one instanceRenderIndices record (20 bytes).
const uint RenderIndicesWords = 5u;
// Words of one RDPParams record (128 bytes): primColor 0, primLOD 4, primDepth 6, envColor 8,
// fogColor 12, blendColor 16, keyCenter 20, keyScale 23, convertK 26.
const uint RDPParamsWords = 32u;
// Words of one RDPTile record (64 bytes): shifts 7, shiftt 8, uls 9, ult 10.
const uint RDPTileWords = 16u;
// Words of one GPUTile record (56 bytes): tcScale 2, textureIndex 8, textureDimensions 9.
const uint GPUTileWords = 14u;
// Words of one RenderParams record (24 bytes): ccL, ccH, omL, omH, flags, simulateF3DEarlyFarClip.
const uint RenderParamsWords = 6u;

uint renderIndexWord(uint word) {
    return instanceRenderIndices[gConstants.renderIndex * RenderIndicesWords + word];
}

uint drawInstanceIndex() {
    return renderIndexWord(0u);
}

#ifdef SPEC_CONSTANTS
uint paramCcL() { return ccL; }
uint paramCcH() { return ccH; }
uint paramOmL() { return omL; }
uint paramOmH() { return omH; }
uint paramFlags() { return flags; }
uint paramFarClip() { return simulateF3DEarlyFarClip; }
bool isUbershader() { return false; }
#else
uint dynamicParam(uint word) {
    return DynamicRenderParams[drawInstanceIndex() * RenderParamsWords + word];
}
uint paramCcL() { return dynamicParam(0u); }
uint paramCcH() { return dynamicParam(1u); }
uint paramOmL() { return dynamicParam(2u); }
uint paramOmH() { return dynamicParam(3u); }
uint paramFlags() { return dynamicParam(4u); }
uint paramFarClip() { return dynamicParam(5u); }
bool isUbershader() { return true; }
#endif

uint textureTableLength() {
    return TEXTURE_TABLE_LENGTH;
}

uint bitsOf(uint word, uint first, uint count) {
    return (word >> first) & ((1u << count) - 1u);
}

// Other-mode fields.
const uint CycleOne = 0u;
const uint CycleTwo = 1u;
const uint CycleCopy = 2u;
const uint CycleFill = 3u;
uint cycleType() { return bitsOf(paramOmH(), 20u, 2u); }
bool alphaCompareEnabled() { return bitsOf(paramOmL(), 0u, 1u) != 0u; }
bool ditherAlphaEnabled() { return bitsOf(paramOmL(), 1u, 1u) != 0u; }
bool primitiveDepthSource() { return bitsOf(paramOmL(), 2u, 1u) != 0u; }
bool depthCompare() { return bitsOf(paramOmL(), 4u, 1u) != 0u; }
bool coverageAdd() { return bitsOf(paramOmL(), 8u, 1u) != 0u; }
uint depthMode() { return bitsOf(paramOmL(), 10u, 2u); }
bool coverageTimesAlpha() { return bitsOf(paramOmL(), 12u, 1u) != 0u; }
bool alphaFromCoverage() { return bitsOf(paramOmL(), 13u, 1u) != 0u; }
bool blendAlways() { return bitsOf(paramOmL(), 14u, 1u) != 0u; }
bool decalDepth() { return depthCompare() && depthMode() == 3u; }
bool farClipSimulated() { return paramFarClip() != 0u; }

float rdpFloat(uint word) {
    return uintBitsToFloat(instanceRDPParams[drawInstanceIndex() * RDPParamsWords + word]);
}
int rdpInt(uint word) {
    return int(instanceRDPParams[drawInstanceIndex() * RDPParamsWords + word]);
}
vec4 rdpVec4(uint word) {
    return vec4(rdpFloat(word), rdpFloat(word + 1u), rdpFloat(word + 2u), rdpFloat(word + 3u));
}
vec3 rdpVec3(uint word) {
    return vec3(rdpFloat(word), rdpFloat(word + 1u), rdpFloat(word + 2u));
}

// A colour of 0..1 floats as the 8-bit value the RDP holds.
ivec4 toByte4(vec4 value) {
    return ivec4(round(clamp(value, 0.0, 1.0) * 255.0));
}
ivec3 toByte3(vec3 value) {
    return ivec3(round(clamp(value, 0.0, 1.0) * 255.0));
}
int toByte(float value) {
    return int(round(clamp(value, 0.0, 1.0) * 255.0));
}
