// Per-pixel noise of the raster passes: an integer hash of the pixel, the frame count (FrParams)
// and a stream number, so that the same pixel and frame give the same value on each stream and
// different streams are independent. Pixel stage only.

uint hashNoise(uvec2 pixel, uint stream) {
    uint h = pixel.x * 0x8da6b343u ^ pixel.y * 0xd8163841u ^ FrParams.frameCount * 0xcb1ab31fu ^ stream * 0x9e3779b9u;
    h ^= h >> 16u;
    h *= 0x7feb352du;
    h ^= h >> 15u;
    h *= 0x846ca68bu;
    h ^= h >> 16u;
    return h;
}

// Streams: the combiner's NOISE input, the dithered alpha-compare threshold, and the three
// post-blend noise passes.
const uint NoiseStreamColor = 1u;
const uint NoiseStreamAlphaThreshold = 2u;
const uint NoiseStreamPostBlendAdd = 3u;
const uint NoiseStreamPostBlendSubtract = 4u;
const uint NoiseStreamPostBlendNegative = 5u;

uint pixelNoise(uint stream) {
    return hashNoise(uvec2(gl_FragCoord.xy), stream);
}
