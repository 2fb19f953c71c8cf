// The CPU-effects shader's own packing of colours into 16-bit framebuffer pixels (Formats.hlsli,
// Random.hlsli), run over a texture so its results can be set beside the native conversion's.
#include "Formats.hlsli"
#include "Random.hlsli"

struct PackParams {
    uint pattern;
    uint seed;
    uint hdr;
    uint width;
    uint height;
};
[[vk::push_constant]] ConstantBuffer<PackParams> gParams;

[[vk::binding(0, 0)]] Texture2D<float4> gInput;
[[vk::binding(1, 0)]] RWStructuredBuffer<uint> gOutput;

[numthreads(8, 8, 1)]
void CSMain(uint3 id : SV_DispatchThreadID) {
    if (id.x >= gParams.width || id.y >= gParams.height) {
        return;
    }
    uint index = id.y * gParams.width + id.x;
    float4 color = gInput.Load(int3(id.xy, 0));
    uint noise = initRand(gParams.seed, index, 16u);
    uint dither = DitherPatternValue(gParams.pattern, id.xy, noise);
    gOutput[index] = Float4ToRGBA16(color, dither, gParams.hdr != 0u);
}
