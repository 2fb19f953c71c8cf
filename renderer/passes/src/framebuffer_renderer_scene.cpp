#include "re64/passes/framebuffer_renderer.hpp"

#include "re64/common/color_converter.hpp"
#include "re64/passes/fixed_rect_conversion.hpp"
#include "re64/frame/geometry_profile.hpp"
#include "re64/frame/framebuffer_pair.hpp"
#include "re64/performance_profiler.hpp"
#include "re64/passes/raster_shader_cache.hpp"
#include "re64/passes/render_framebuffer_manager.hpp"
#include "re64/gpu/render_target.hpp"
#include "re64/gpu/render_worker.hpp"
#include "re64/frame/workload.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace RE64 {

namespace {

// Other-mode and combiner fields the scenes read.
uint32_t bitsOf(uint32_t word, uint32_t shift, uint32_t count) { return (word >> shift) & ((1u << count) - 1u); }

constexpr uint32_t CycleOne = 0, CycleTwo = 1, CycleCopy = 2, CycleFill = 3;

// The vertex test's native-to-pixel mapping from a draw's transform before it is composed with the
// native clip space (s, o: clip = native clip x s + o, clip x right and y up over a W x H viewport).
// Pixel x = native x * s.x * scale.x + ((o.x - 1/W) + (1 - s.x)) * W/2, y likewise with y up; the
// half-pixel terms (1/W, -1/H) cancel, so an unwidened picture maps by the resolution scale alone.
void setVertexTestMapping(RSPVertexTestZConstants& test, float2 s, float2 o, float2 scale, float W, float H) {
    test.resolutionScale[0] = s.x * scale.x;
    test.resolutionScale[1] = s.y * scale.y;
    test.pixelOffset[0] = ((o.x - 1.0f / W) + (1.0f - s.x)) * (W / 2.0f);
    test.pixelOffset[1] = ((-o.y - 1.0f / H) + (1.0f - s.y)) * (H / 2.0f);
}
constexpr uint32_t ZModeDecal = 3;

uint32_t cycleType(const DrawCall& call) { return bitsOf(call.otherMode.H, 20, 2); }
bool zCompare(const DrawCall& call) { return bitsOf(call.otherMode.L, 4, 1) != 0; }
bool zUpdate(const DrawCall& call) { return bitsOf(call.otherMode.L, 5, 1) != 0; }
bool zDecal(const DrawCall& call) { return bitsOf(call.otherMode.L, 10, 2) == ZModeDecal; }

// Whether a cycle's RGB inputs a, b, c, d take the shade colour (input value 4).
bool cycleUsesShade(const DrawCall::Combine& cc, uint32_t cycle) {
    const uint32_t a = cycle == 0 ? bitsOf(cc.H, 20, 4) : bitsOf(cc.H, 5, 4);
    const uint32_t c = cycle == 0 ? bitsOf(cc.H, 15, 5) : bitsOf(cc.H, 0, 5);
    const uint32_t b = cycle == 0 ? bitsOf(cc.L, 28, 4) : bitsOf(cc.L, 24, 4);
    const uint32_t d = cycle == 0 ? bitsOf(cc.L, 15, 3) : bitsOf(cc.L, 6, 3);
    return a == 4 || b == 4 || c == 4 || d == 4;
}

bool usesShade(const DrawCall& call) {
    if (cycleType(call) == CycleOne) {
        return cycleUsesShade(call.colorCombiner, 1);
    }
    return cycleUsesShade(call.colorCombiner, 0) || cycleUsesShade(call.colorCombiner, 1);
}

// The blender's cycle reads the framebuffer colour (P or M is memory, with a weight that is used).
bool blendsWithMemory(const DrawCall& call) {
    const uint32_t L = call.otherMode.L;
    const uint32_t p0 = bitsOf(L, 30, 2), a0 = bitsOf(L, 26, 2), m0 = bitsOf(L, 22, 2), b0 = bitsOf(L, 18, 2);
    const uint32_t p1 = bitsOf(L, 28, 2), a1 = bitsOf(L, 24, 2), m1 = bitsOf(L, 20, 2), b1 = bitsOf(L, 16, 2);
    const bool always = bitsOf(L, 14, 1) != 0;
    const bool first = (p0 == 1 && a0 != 3) || (m0 == 1 && b0 != 3);
    if (cycleType(call) == CycleTwo) {
        const bool second = always ? ((p1 == 1 && a1 != 3) || (m1 == 1 && b1 != 3)) : p1 == 1;
        return second || first;
    }
    return always ? first : p0 == 1;
}

bool spansHorizontally(const FixedRect& rect, const FixedRect& area) {
    return rect.ulx <= area.ulx && rect.lrx >= area.lrx;
}

int32_t floorQuarter(int32_t v) { return int32_t(std::floor(double(v) / 4.0)); }
int32_t ceilQuarter(int32_t v) { return int32_t(std::ceil(double(v) / 4.0)); }

// The multisampling the scene's depth and colour share: the colour target's, else the depth's.
const rhi::RenderMultisampling& targetMultisampling(const RenderFramebufferStorage& storage) {
    return storage.colorTarget != nullptr ? storage.colorTarget->multisampling : storage.depthTarget->multisampling;
}

FramebufferParams framebufferParams(const FramebufferRenderer::DrawParams& params,
                                    const rhi::RenderMultisampling& multisampling) {
    const uint32_t samples = multisampling.sampleCount;
    if (samples > 1 && (!multisampling.sampleLocationsEnabled || samples > 8)) {
        throw std::runtime_error("Raster sample positions are unavailable for depth coverage");
    }
    FramebufferParams fb;
    fb.resolution[0] = float(params.targetWidth) / params.resolutionScale.x;
    fb.resolution[1] = float(params.targetHeight) / params.resolutionScale.y;
    fb.resolutionScale[0] = params.resolutionScale.x;
    fb.resolutionScale[1] = params.resolutionScale.y;
    fb.horizontalMisalignment = params.horizontalMisalignment;
    if (samples > 1) {
        for (uint32_t s = 0; s < samples; s++) {
            fb.sampleOffsets[s][0] = float(multisampling.sampleLocations[s].x) / 16.0f;
            fb.sampleOffsets[s][1] = float(multisampling.sampleLocations[s].y) / 16.0f;
        }
    }
    return fb;
}

rhi::RenderVertexBufferView vertexView(const rhi::RenderBuffer* buffer, uint64_t size) {
    return {{buffer, 0}, uint32_t(std::min<uint64_t>(size, UINT32_MAX))};
}

uint32_t clampToU32(float value) {
    if (!(value > 0.0f)) {
        return 0;
    }
    return value >= 4294967295.0f ? 0xFFFFFFFFu : uint32_t(value);
}

// The mapping constants of one framebuffer, shared by its projections and draws: the scaled width
// W and height H, the ratio r of the vertical to the horizontal scale, the widened picture's offset
// D, the origin blend, the misalignment, and the aspect correction when the drawn area has the
// source aspect ratio.
struct SceneMapping {
    float2 scale;
    float fbWidth = 0.0f;
    float W = 0.0f, H = 0.0f, halfW = 0.0f, halfH = 0.0f;
    float r = 1.0f;
    float D = 0.0f;
    float blend = 0.0f;
    int32_t width = 0, height = 0;
    float hm = 0.0f;
    float invAspect = 1.0f;
    float2 nativeToClipScale;
    float2 nativeToClipOffset;
};

SceneMapping sceneMappingOf(const FramebufferRenderer::DrawParams& params, const FramebufferPair& pair) {
    float aspectScale = 1.0f;
    if (!pair.drawColorRect.isNull()) {
        const float w = float(ceilQuarter(pair.drawColorRect.lrx) - floorQuarter(pair.drawColorRect.ulx));
        const float h = float(ceilQuarter(pair.drawColorRect.lry) - floorQuarter(pair.drawColorRect.uly));
        if (h > 0.0f && std::fabs((w / h) / params.aspectRatioSource - 1.0f) < 0.1f) {
            aspectScale = params.aspectRatioTarget / params.aspectRatioSource;
        }
    }
    SceneMapping m;
    m.scale = params.resolutionScale;
    m.fbWidth = float(params.fbWidth);
    m.W = m.fbWidth * m.scale.x;
    m.H = float(params.targetHeight);
    m.halfW = m.W / 2.0f;
    m.halfH = m.H / 2.0f;
    m.r = (m.fbWidth * m.scale.y) / (m.fbWidth * m.scale.x);
    m.D = m.halfW - 0.5f * m.fbWidth * m.scale.y;
    m.blend = params.extOriginPercentage;
    m.width = int32_t(params.fbWidth);
    m.height = int32_t(params.fbHeight);
    m.hm = params.horizontalMisalignment;
    m.invAspect = 1.0f / aspectScale;
    m.nativeToClipScale =
        float2(2.0f / float(std::max(params.fbWidth, 1u)), -2.0f / float(std::max(params.fbHeight, 1u)));
    m.nativeToClipOffset = float2(-1.0f, 1.0f);
    return m;
}

// What a projection gives its draws: the transform, the scissor's aspect q and origin o, and for a
// projection through the viewport its viewport rectangle V (index ti) mapped to target pixels.
struct ProjectionPlacement {
    float2 scale{1.0f, 1.0f};
    float2 offset;
    float q = 1.0f;
    uint16_t o = NoOrigin;
    rhi::RenderViewport viewport;
    FixedRect V;
    uint32_t ti = 0;
};

ProjectionPlacement placeProjection(const Projection& projection, const FramebufferPair& pair,
                                    const DrawData& drawData, const SceneMapping& m) {
    ProjectionPlacement place;
    place.offset = float2(1.0f / m.W, -1.0f / m.H);
    place.q = m.invAspect;
    place.ti = projection.transformIndex;
    if (!projection.usesViewport()) {
        return place;
    }
    const uint32_t ti = place.ti;
    if (ti >= drawData.viewports.size() || ti >= drawData.clipRatios.size() || ti >= drawData.viewportOrigins.size()) {
        throw std::runtime_error("Projection transform exceeds viewport storage");
    }
    const interop::RSPViewport& vp = drawData.viewports[ti];
    const std::array<int16_t, 4>& f = drawData.clipRatios[ti];
    const float sx = vp.scale.x, sy = vp.scale.y, tx = vp.translate.x, ty = vp.translate.y;
    const int32_t a = int32_t(std::lroundf((tx - float(f[0]) * sx) * 4.0f));
    const int32_t b = int32_t(std::lroundf((ty - float(f[1]) * sy) * 4.0f));
    const int32_t c = int32_t(std::lroundf((tx - float(f[2]) * sx) * 4.0f));
    const int32_t d = int32_t(std::lroundf((ty - float(f[3]) * sy) * 4.0f));
    place.V = FixedRect(std::min(a, c), std::min(b, d), std::max(a, c), std::max(b, d));
    const FixedRect C = projection.rect.intersection(place.V);
    const bool fullWidth =
        !C.isEmpty() && (spansHorizontally(C, pair.drawColorRect) ||
                         (pair.colorWidth != 0 && C.ulx <= 0 && C.lrx >= 4 * int32_t(pair.colorWidth)));
    const uint16_t origin = drawData.viewportOrigins[ti];
    const bool noOrigin = origin >= NoOrigin;
    const int32_t cw = ceilQuarter(C.lrx) - ceilQuarter(C.ulx);
    const int32_t ch = ceilQuarter(C.lry) - ceilQuarter(C.uly);
    if (noOrigin && fullWidth && cw > ch) {
        place.q = 1.0f;
        place.o = NoOrigin;
    } else if (noOrigin && fullWidth) {
        place.scale.x = m.r;
        place.q = m.r;
        place.o = NoOrigin;
    } else {
        place.scale.x = m.r;
        place.q = m.r;
        place.o = origin;
        if (origin <= 0x7FF) {
            place.offset.x =
                ((float(place.o) * m.D * 0.001953125f * m.blend + (1.0f - m.blend) * m.D) - m.D) / m.halfW + 1.0f / m.W;
        }
    }
    place.viewport = convertViewportRect(place.V, m.scale, m.width, place.q, m.blend, 0.0f, place.o, place.o);
    return place;
}

// What the profiler records of a draw's first two valid textures.
void profileInstanceTextures(InstanceDrawCall& instance, const DrawCall& call, const DrawData& drawData) {
    instance.profile.ownerIdentity = call.uid;
    const uint64_t tileEnd = std::min<uint64_t>(uint64_t(call.tileIndex) + call.tileCount, drawData.callTiles.size());
    for (uint64_t t = call.tileIndex; t < tileEnd && instance.profile.textureCount < 2; t++) {
        const DrawCallTile& tile = drawData.callTiles[t];
        if (!tile.valid) {
            continue;
        }
        PerformanceDrawProfile::Texture& texture = instance.profile.textures[instance.profile.textureCount++];
        texture.hash = tile.textureHash;
        texture.sampledWidth = tile.width;
        texture.sampledHeight = tile.height;
        if (t < drawData.gpuTiles.size()) {
            const interop::GPUTile& gpuTile = drawData.gpuTiles[t];
            texture.gpuTileFlags = gpuTile.flags;
            texture.resolvedWidth = clampToU32(gpuTile.textureDimensions.x);
            texture.resolvedHeight = clampToU32(gpuTile.textureDimensions.y);
        }
    }
}

// A fill-mode call: a clear of its rectangle within its scissor, with the highlight, the fill colour
// in the colour target's format, or the depth when there is no colour target.
void describeClear(InstanceDrawCall& instance, const GameCall& gameCall, const FramebufferPair& pair, bool hasColor,
                   bool rectFullWidth, const SceneMapping& m) {
    const DrawCall& call = gameCall.callDesc;
    const uint32_t mode = call.rectAspect;
    instance.type = InstanceDrawCall::Type::Clear;
    if (gameCall.highlightColor != 0) {
        const float4 c = ColorConverter::RGBA32::toRGBAF(gameCall.highlightColor);
        instance.clear.color = rhi::RenderColor{c.x, c.y, c.z, c.w};
    } else if (hasColor) {
        const float4 c = pair.colorSiz == 3 ? ColorConverter::RGBA32::toRGBAF(call.fillColor)
                                            : ColorConverter::RGBA16::toRGBAF(uint16_t(call.fillColor));
        instance.clear.color = rhi::RenderColor{c.x, c.y, c.z, c.w};
    } else {
        instance.clear.depth = true;
        instance.clear.depthValue = ColorConverter::D16::toF(uint16_t(call.fillColor));
    }
    float i = 1.0f;
    int32_t misalignment = 0;
    if (rectFullWidth) {
        if (mode == 2) {
            i = m.r;
            misalignment = int32_t(m.hm);
        }
    } else {
        i = mode == 2 ? m.r : (mode == 0 ? m.invAspect : 1.0f);
        misalignment = int32_t(m.hm);
    }
    const rhi::RenderRect rect =
        convertFixedRect(scaleFixedRect(call.rect, m.width, m.height, call.extendedFlags), m.scale, m.width, i,
                         m.blend, misalignment, call.rectOrigins[0], call.rectOrigins[1]);
    const rhi::RenderRect scissor = convertFixedRect(call.scissorRect, m.scale, m.width, i, m.blend, misalignment,
                                                     call.scissorOrigins[0], call.scissorOrigins[1]);
    rhi::RenderRect& clear = instance.clear.rect;
    clear.left = std::max(rect.left, scissor.left);
    clear.top = std::max(rect.top, scissor.top);
    clear.right = std::max(std::min(rect.right, scissor.right), clear.left);
    clear.bottom = std::max(std::min(rect.bottom, scissor.bottom), clear.top);
    instance.scissor = scissor;
}

// What one addFramebuffer's draws read: the call's parameters, the pair and its draw data, the
// mapping, the framebuffer's viewport and the shaders.
struct SceneInputs {
    const FramebufferRenderer::DrawParams& params;
    const FramebufferPair& pair;
    const DrawData& drawData;
    const SceneMapping& mapping;
    const rhi::RenderViewport& fbViewport;
    RasterShaderUber* uber;
    const rhi::RenderMultisampling& multisampling;
    bool hasColor;
    bool gpuInstrumentation;
};

// Where the vertex tests stand: the next output index and the position of the open test's
// instance (NoIndex outside a test).
struct VertexTestCursor {
    uint32_t runningOutput = 0;
    uint32_t openPosition = FramebufferRenderer::NoIndex;
};

// The draw's shader: the modern-lighting variant where the call allows it, the specialised
// pipeline when the cache has it, else the ubershader's.
ShaderDescription chooseDrawShader(InstanceDrawCall& instance, const SceneInputs& in, const Projection& projection,
                                   const GameCall& gameCall, bool insideTest) {
    const DrawCall& call = gameCall.callDesc;
    const FramebufferRenderer::DrawParams& params = in.params;
    const uint32_t cycle = cycleType(call);
    ShaderDescription description = gameCall.shaderDesc;
    const bool modern = !insideTest && (cycle == CycleOne || cycle == CycleTwo) && usesShade(call) &&
                        params.modernLightingVeto != 1 && params.modernLit != 0 && projection.usesViewport() &&
                        !zDecal(call) && !blendsWithMemory(call) && (zCompare(call) || zUpdate(call));
    if (modern) {
        description.modernLighting = gameCall.modernLightCount != 0 ? 1 : 0;
        instance.modernLightIndex = gameCall.modernLightIndex;
        instance.modernLightCount = gameCall.modernLightCount;
        if (gameCall.modernLightCount != 0 && params.ubershadersOnly == 0) {
            params.rasterShaderCache->submit(description);
        }
    } else {
        description.modernLighting = 0;
    }
    instance.draw.description = description;

    RasterShader* specialised =
        params.ubershadersOnly != 0 ? nullptr : params.rasterShaderCache->getGPUShader(description);
    if (specialised == nullptr) {
        instance.flags |= InstanceDrawCall::FlagUbershader;
        const bool copy = cycle == CycleCopy;
        instance.draw.pipeline = in.uber->getPipeline(!copy && zCompare(call) && !zDecal(call), !copy && zUpdate(call),
                                                      bitsOf(call.otherMode.L, 8, 1) != 0);
    } else {
        instance.draw.pipeline = specialised->pipeline.get();
    }
    return description;
}

// How a draw's scissor is mapped: its aspect, its misalignment, and whether the projection's
// viewport bounds it.
struct DrawScissorMapping {
    float invAspect = 1.0f;
    int32_t misalignment = 0;
    bool clampToViewport = false;
};

// A rectangle: its texture coordinates and flip, and a transform that places the unit quad on the
// rectangle's target pixels; post-blend dither noise where the call asks for it.
DrawScissorMapping placeRectangle(InstanceDrawCall& instance, const SceneInputs& in, const GameCall& gameCall,
                                  bool rectFullWidth) {
    const DrawCall& call = gameCall.callDesc;
    const DrawData& drawData = in.drawData;
    const SceneMapping& m = in.mapping;
    instance.type = InstanceDrawCall::Type::Rectangle;
    const uint64_t k = gameCall.rdpVertexStart;
    if (drawData.rdpTexcoords.size() < 2 * k + 12) {
        throw std::runtime_error("Rectangle texture coordinates exceed vertex storage");
    }
    instance.firstIndex = gameCall.rdpVertexStart;
    instance.rectU[0] = drawData.rdpTexcoords[2 * k];
    instance.rectU[1] = drawData.rdpTexcoords[2 * k + 6];
    instance.rectFlip = call.rectFlip;
    bool samplesCopy = false;
    const uint64_t tileEnd = std::min<uint64_t>(uint64_t(call.tileIndex) + call.tileCount, drawData.callTiles.size());
    for (uint64_t t = call.tileIndex; t < tileEnd; t++) {
        samplesCopy = samplesCopy || drawData.callTiles[t].fromFramebuffer;
    }
    const uint32_t mode = call.rectAspect;
    float i = 1.0f;
    float misalignment = m.hm;
    if (mode == 2) {
        i = m.r;
    } else if (rectFullWidth || samplesCopy) {
        misalignment = 0.0f;
    } else if (mode == 0) {
        i = m.invAspect;
    }
    const rhi::RenderViewport R =
        convertViewportRect(scaleFixedRect(call.rect, m.width, m.height, call.extendedFlags), m.scale, m.width, i,
                            m.blend, misalignment, call.rectOrigins[0], call.rectOrigins[1]);
    instance.transformScale = float2(R.width / in.fbViewport.width, R.height / in.fbViewport.height);
    instance.transformOffset = float2((R.x + R.width / 2.0f - m.halfW) / m.halfW + 1.0f / m.W,
                                      (m.halfH - (R.y + R.height / 2.0f)) / m.halfH - 1.0f / m.H);
    if (in.params.postBlendNoise != 0) {
        const bool noise = bitsOf(call.otherMode.H, 6, 2) == 2 && !zCompare(call) && !zUpdate(call);
        if (noise) {
            instance.flags |= InstanceDrawCall::FlagPostBlendNoise;
            if (in.params.postBlendNoiseNegative != 0) {
                instance.flags |= InstanceDrawCall::FlagPostBlendNoiseNegative;
            }
        }
    }
    return DrawScissorMapping{i, int32_t(misalignment), false};
}

// The instance type and first index by projection type.
DrawScissorMapping placeDraw(InstanceDrawCall& instance, const SceneInputs& in, const Projection& projection,
                             const ProjectionPlacement& place, const GameCall& gameCall, bool rectFullWidth,
                             const VertexTestCursor& cursor) {
    switch (projection.type) {
    case Projection::Type::Perspective:
    case Projection::Type::Orthographic:
        instance.type = InstanceDrawCall::Type::IndexedTriangles;
        instance.firstIndex =
            cursor.openPosition != FramebufferRenderer::NoIndex ? cursor.runningOutput : gameCall.faceIndicesStart;
        return DrawScissorMapping{place.q, 0, true};
    case Projection::Type::Triangle:
        instance.type = InstanceDrawCall::Type::RawTriangles;
        instance.firstIndex = gameCall.rdpVertexStart;
        return DrawScissorMapping{in.mapping.invAspect, 0, false};
    case Projection::Type::Rectangle:
        return placeRectangle(instance, in, gameCall, rectFullWidth);
    default:
        instance.type = InstanceDrawCall::Type::None;
        return DrawScissorMapping{};
    }
}

bool drawsTriangles(const InstanceDrawCall& instance) {
    return instance.type == InstanceDrawCall::Type::IndexedTriangles ||
           instance.type == InstanceDrawCall::Type::RawTriangles;
}

// The call's aspect mode: 1 keeps triangles unstretched, 3 fits the draw to the widened picture.
void applyAspectMode(InstanceDrawCall& instance, DrawScissorMapping& scissor, const DrawCall& call,
                     const SceneInputs& in, uint32_t ti) {
    const uint32_t mode = call.rectAspect;
    if (mode == 1 && drawsTriangles(instance)) {
        instance.transformScale.x = 1.0f;
        scissor.invAspect = 1.0f;
    } else if (mode == 3 && instance.isDrawing()) {
        const float ratio = 1.0f / in.mapping.r;
        const float M = std::max(ratio, 1.0f);
        float k = 1.0f;
        if (instance.type == InstanceDrawCall::Type::IndexedTriangles && ti < in.drawData.projectionScales.size()) {
            k = in.drawData.projectionScales[ti];
        }
        instance.transformScale = float2(M / (ratio * k), M);
        scissor.invAspect = 1.0f;
        scissor.clampToViewport = false;
    }
}

// Triangles the call scales about its anchor; true when it does.
bool applyDrawScale(InstanceDrawCall& instance, const DrawCall& call, const SceneMapping& m) {
    if (!drawsTriangles(instance) || !call.extendedFlags.scalesDraws()) {
        return false;
    }
    const float s = float(call.extendedFlags.drawScale()) / 256.0f;
    float anchorX = 0.5f * m.fbWidth;
    const uint32_t h = call.extendedFlags.drawScaleOrigin();
    if (h <= 0x7FF) {
        anchorX = anchorX * (1.0f - m.blend) + float(h) * m.fbWidth * 0.0009765625f * m.blend;
    }
    const uint32_t vertical = call.extendedFlags.drawScaleMode();
    const float anchorY = vertical == 0 ? 0.0f : (vertical == 2 ? float(m.height) : float(m.height) * 0.5f);
    const float nx = (anchorX * m.scale.x - m.halfW) / m.halfW + 1.0f / m.W;
    const float ny = (m.halfH - anchorY * m.scale.y) / m.halfH - 1.0f / m.H;
    instance.transformScale = float2(instance.transformScale.x * s, instance.transformScale.y * s);
    instance.transformOffset =
        float2((instance.transformOffset.x - nx) * s + nx, (instance.transformOffset.y - ny) * s + ny);
    return true;
}

// The draw's scissor in target pixels, within the projection's viewport (scaled with the draw) when
// the mapping asks for it.
rhi::RenderRect drawScissor(const DrawCall& call, const SceneMapping& m, const DrawScissorMapping& scissor,
                            const ProjectionPlacement& place, bool scaled) {
    rhi::RenderRect S = convertFixedRect(call.scissorRect, m.scale, m.width, scissor.invAspect, m.blend,
                                         scissor.misalignment, call.scissorOrigins[0], call.scissorOrigins[1]);
    if (scissor.clampToViewport) {
        const rhi::RenderViewport P =
            scaled ? convertViewportRect(scaleFixedRect(place.V, m.width, m.height, call.extendedFlags), m.scale,
                                         m.width, place.q, m.blend, 0.0f, place.o, place.o)
                   : place.viewport;
        S.left = std::max(S.left, int32_t(std::floor(P.x)));
        S.top = std::max(S.top, int32_t(std::floor(P.y)));
        S.right = std::min(S.right, int32_t(std::ceil(P.x + P.width)));
        S.bottom = std::min(S.bottom, int32_t(std::ceil(P.y + P.height)));
    }
    return S;
}

// Indexed triangles: the RSP pass leaves native screen pixels times w, so the projection's
// transform applies to them once they are mapped onto the native picture's clip space (x right,
// y up, -1..1 over the framebuffer). Inside a vertex test the draw's indices join the test's.
void mapIndexedTriangles(InstanceDrawCall& instance, const SceneInputs& in, const DrawCall& call,
                         const ShaderDescription& description, std::vector<InstanceDrawCall>& instances,
                         VertexTestCursor& cursor) {
    const SceneMapping& m = in.mapping;
    const float2 s = instance.transformScale;
    const float2 o = instance.transformOffset;
    instance.transformScale = float2(s.x * m.nativeToClipScale.x, s.y * m.nativeToClipScale.y);
    instance.transformOffset = float2(s.x * m.nativeToClipOffset.x + instance.transformOffset.x,
                                      s.y * m.nativeToClipOffset.y + instance.transformOffset.y);
    const float2 native(float(in.params.targetWidth) / m.scale.x, float(in.params.targetHeight) / m.scale.y);
    const interop::RDPParams& rdp = call.rdpParams;
    profileGeometryRasterState(call.callIndex, uint32_t(native.x), uint32_t(native.y), in.fbViewport, instance.scissor,
                               instance.transformScale.x, instance.transformScale.y, instance.transformOffset.x,
                               instance.transformOffset.y, description.flags, rdp.primDepth.x, rdp.primDepth.y,
                               in.multisampling);
    if (cursor.openPosition != FramebufferRenderer::NoIndex) {
        RSPVertexTestZConstants& test = instances[cursor.openPosition].vertexTest;
        // The tested vertex is placed as the first draw of the test places its own.
        if (test.indexCount == 0) {
            setVertexTestMapping(test, s, o, m.scale, m.W, m.H);
        }
        test.indexCount += 3 * call.triangleCount;
        cursor.runningOutput += 3 * call.triangleCount;
    }
}

// A triangle or rectangle call: its shader, its placement by projection type, the aspect and
// draw-scale modes, its scissor and the mapping of indexed triangles.
void describeDraw(InstanceDrawCall& instance, const SceneInputs& in, const Projection& projection,
                  const ProjectionPlacement& place, const GameCall& gameCall, bool rectFullWidth,
                  std::vector<InstanceDrawCall>& instances, VertexTestCursor& cursor) {
    const DrawCall& call = gameCall.callDesc;
    const bool insideTest = cursor.openPosition != FramebufferRenderer::NoIndex;
    const ShaderDescription description = chooseDrawShader(instance, in, projection, gameCall, insideTest);
    if (insideTest) {
        instance.flags |= InstanceDrawCall::FlagInsideVertexTest;
    }
    instance.triangleCount = call.triangleCount;

    DrawScissorMapping scissor = placeDraw(instance, in, projection, place, gameCall, rectFullWidth, cursor);
    applyAspectMode(instance, scissor, call, in, place.ti);
    const bool scaled = applyDrawScale(instance, call, in.mapping);
    instance.scissor = drawScissor(call, in.mapping, scissor, place, scaled);

    if (instance.type == InstanceDrawCall::Type::IndexedTriangles) {
        mapIndexedTriangles(instance, in, call, description, instances, cursor);
    }
}

// The instance of one game call: a clear, the start or end of a vertex test, or a draw. The call's
// render indices join `renderIndices`.
InstanceDrawCall gameCallInstance(const SceneInputs& in, const Projection& projection,
                                  const ProjectionPlacement& place, const GameCall& gameCall,
                                  std::vector<InstanceDrawCall>& instances,
                                  std::vector<interop::RenderIndices>& renderIndices, VertexTestCursor& cursor) {
    const DrawCall& call = gameCall.callDesc;
    InstanceDrawCall instance;
    instance.transformScale = place.scale;
    instance.transformOffset = place.offset;
    instance.scissor = rhi::RenderRect{0, 0, 0, 0};
    if (in.gpuInstrumentation) {
        profileInstanceTextures(instance, call, in.drawData);
    }

    interop::RenderIndices indices;
    indices.instanceIndex = call.callIndex;
    indices.faceIndicesStart = gameCall.faceIndicesStart;
    indices.rdpTileIndex = call.tileIndex;
    indices.rdpTileCount = call.tileCount;
    indices.highlightColor = gameCall.highlightColor;
    renderIndices.push_back(indices);

    const bool rectNoOrigins = call.rectOrigins[0] >= NoOrigin && call.rectOrigins[1] >= NoOrigin;
    const bool rectFullWidth = rectNoOrigins && spansHorizontally(call.rect, in.pair.drawColorRect);
    const SceneMapping& m = in.mapping;
    if (cycleType(call) == CycleFill) {
        describeClear(instance, gameCall, in.pair, in.hasColor, rectFullWidth, m);
    } else if (call.testZ == DrawCall::TestZ::Begin) {
        instance.type = InstanceDrawCall::Type::VertexTestZ;
        setVertexTestMapping(instance.vertexTest, place.scale, place.offset, m.scale, m.W, m.H);
        instance.vertexTest.vertexIndex = call.testZIndex;
        instance.vertexTest.srcIndexStart = gameCall.faceIndicesStart + 3;
        instance.vertexTest.dstIndexStart = cursor.runningOutput;
        instance.vertexTest.indexCount = 0;
        cursor.openPosition = uint32_t(instances.size());
    } else if (call.testZ == DrawCall::TestZ::End) {
        instance.type = InstanceDrawCall::Type::None;
        cursor.openPosition = FramebufferRenderer::NoIndex;
    } else {
        describeDraw(instance, in, projection, place, gameCall, rectFullWidth, instances, cursor);
    }
    return instance;
}

} // namespace

FramebufferRenderer::Framebuffer& FramebufferRenderer::prepareFramebuffer(const DrawParams& params,
                                                                          const FramebufferParams& fbParams) {
    framebufferCount++;
    while (framebuffers.size() < framebufferCount) {
        framebuffers.push_back(std::make_unique<Framebuffer>());
    }
    Framebuffer& fb = *framebuffers[framebufferCount - 1];
    rhi::RenderDevice& device = *params.worker->device;
    Framebuffer::Slot& slot = fb.slots[currentSlot];
    if (slot.paramsBuffer == nullptr) {
        rhi::RenderBufferDesc desc;
        desc.size = FramebufferParamsBufferSize;
        desc.heapType = rhi::RenderHeapType::UPLOAD;
        desc.flags = rhi::RenderBufferFlag::CONSTANT;
        slot.paramsBuffer = device.createBuffer(desc);
        slot.setA = std::make_unique<FramebufferDescriptorSet>(device);
        slot.setB = std::make_unique<FramebufferDescriptorSet>(device);
    }
    fb.paramsBuffer = slot.paramsBuffer.get();
    fb.setA = slot.setA.get();
    fb.setB = slot.setB.get();

    void* mapped = fb.paramsBuffer->map(0, nullptr);
    std::memcpy(mapped, &fbParams, sizeof(fbParams));
    const rhi::RenderRange written{0, sizeof(fbParams)};
    fb.paramsBuffer->unmap(0, &written);

    const RenderFramebufferStorage& storage = *params.fbStorage;
    const rhi::RenderTexture* colorTexture = dummyColorTexture.get();
    const rhi::RenderTextureView* colorView = dummyColorView.get();
    if (storage.colorTarget != nullptr) {
        colorTexture = storage.colorTarget->getResolvedTexture();
        colorView = storage.colorTarget->getResolvedTextureView();
    }
    for (FramebufferDescriptorSet* set : {fb.setA, fb.setB}) {
        set->setBuffer(FramebufferDescriptorSet::ParamsIndex, fb.paramsBuffer, sizeof(FramebufferParams));
        set->setTexture(FramebufferDescriptorSet::ColorIndex, colorTexture, rhi::RenderTextureLayout::SHADER_READ,
                        colorView);
    }
    fb.setA->setTexture(FramebufferDescriptorSet::DepthIndex, storage.depthTarget->texture.get(),
                        rhi::RenderTextureLayout::DEPTH_READ, storage.depthTarget->textureView.get());
    fb.setB->setTexture(FramebufferDescriptorSet::DepthIndex, dummyDepthTexture.get(),
                        rhi::RenderTextureLayout::DEPTH_READ, dummyDepthView.get());
    return fb;
}

void FramebufferRenderer::bindVertexStreams(const Workload& workload) {
    const DrawData& drawData = workload.drawData;
    const uint64_t vertexCount = drawData.vertexCount();
    const uint64_t rawVertexCount = drawData.rdpPositions.size() / 4;
    const OutputBuffers& out = workload.outputBuffers;
    const DrawBuffers& draw = workload.drawBuffers;
    streams.primary[0] = vertexView(out[OutputBuffers::ScreenPositions].buffer.get(), vertexCount * 16);
    streams.primary[1] = vertexView(out[OutputBuffers::Texcoords].buffer.get(), vertexCount * 8);
    streams.primary[2] = vertexView(out[OutputBuffers::Colors].buffer.get(), vertexCount * 16);
    streams.secondary[0] = vertexView(draw.pairs[DrawBufferPair::RasterPositions].gpuBuffer.get(), rawVertexCount * 16);
    streams.secondary[1] = vertexView(draw.pairs[DrawBufferPair::RasterTexcoords].gpuBuffer.get(), rawVertexCount * 8);
    streams.secondary[2] = vertexView(draw.pairs[DrawBufferPair::RasterColors].gpuBuffer.get(), rawVertexCount * 16);
    streams.primaryIndices = {{draw.pairs[DrawBufferPair::FaceIndices].gpuBuffer.get(), 0},
                              uint32_t(std::min<uint64_t>(drawData.faceIndices.size() * 4, UINT32_MAX)),
                              rhi::RenderFormat::R32_UINT};
    // The whole output buffer: it holds every index the frame's vertex tests write.
    const ComputedBuffer& testIndices = out[OutputBuffers::TestZIndices];
    streams.testIndexBuffer = testIndices.buffer.get();
    streams.testIndices = {{testIndices.buffer.get(), 0},
                           uint32_t(std::min<uint64_t>(testIndices.allocatedSize, UINT32_MAX)),
                           rhi::RenderFormat::R32_UINT};
}

void FramebufferRenderer::addFramebuffer(const DrawParams& params) {
    modernLightingUsed = modernLightingUsed || params.modernLit != 0;
    frameResolutionScale = params.resolutionScale;
    const Workload& workload = *params.workload;
    const FramebufferPair& pair = workload.fbPairs.at(params.fbPairIndex);
    const DrawData& drawData = workload.drawData;
    const RenderFramebufferStorage& storage = *params.fbStorage;
    const rhi::RenderMultisampling& multisampling = targetMultisampling(storage);
    const FramebufferParams fbParams = framebufferParams(params, multisampling);

    Framebuffer& fb = prepareFramebuffer(params, fbParams);
    RasterShaderUber* uber = params.rasterShaderCache->getGPUShaderUber();
    rasterLayout = uber->pipelineLayout.get();
    noiseAddPipeline = uber->postBlendDitherNoiseAddPipeline.get();
    noiseSubPipeline = uber->postBlendDitherNoiseSubPipeline.get();
    noiseSubNegativePipeline = uber->postBlendDitherNoiseSubNegativePipeline.get();
    gpuInstrumentation = PerformanceProfiler::gpuInstrumentationEnabled();
    bindVertexStreams(workload);

    fb.scenes.clear();
    fb.sceneIndices.clear();
    fb.fbStorage = params.fbStorage;

    const SceneMapping mapping = sceneMappingOf(params, pair);
    fb.viewport = rhi::RenderViewport{0.0f, 0.0f, mapping.W, float(params.targetHeight), 0.0f, 1.0f};
    fb.targetWidth = params.targetWidth;
    fb.targetHeight = params.targetHeight;
    const SceneInputs in{params, pair,          drawData,
                         mapping, fb.viewport, uber,
                         multisampling, storage.colorTarget != nullptr, gpuInstrumentation};

    std::vector<uint32_t> sceneList;
    uint32_t processed = 0;
    VertexTestCursor cursor;
    for (uint32_t p = 0; p < pair.projectionCount && processed < params.maxGameCall; p++) {
        const Projection& projection = pair.projections[p];
        if (projection.rect.isNull()) {
            continue;
        }
        const ProjectionPlacement place = placeProjection(projection, pair, drawData, mapping);
        for (uint32_t g = 0; g < projection.gameCallCount && processed < params.maxGameCall; g++, processed++) {
            const InstanceDrawCall instance = gameCallInstance(in, projection, place, projection.gameCalls[g],
                                                               instanceDrawCalls, renderIndices, cursor);
            sceneList.push_back(uint32_t(instanceDrawCalls.size()));
            instanceDrawCalls.push_back(instance);
        }
    }

    if (!sceneList.empty()) {
        fb.scenes.push_back(RasterScene{std::move(sceneList)});
        fb.sceneIndices.emplace_back(uint32_t(fb.scenes.size() - 1), false);
    }
}

} // namespace RE64
