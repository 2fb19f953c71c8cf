#include "re64/framebuffer_renderer.hpp"

#include "re64/color_converter.hpp"
#include "re64/fixed_rect_conversion.hpp"
#include "re64/geometry_profile.hpp"
#include "re64/framebuffer_pair.hpp"
#include "re64/performance_profiler.hpp"
#include "re64/raster_shader_cache.hpp"
#include "re64/render_framebuffer_manager.hpp"
#include "re64/gpu/render_target.hpp"
#include "re64/gpu/render_worker.hpp"
#include "re64/workload.hpp"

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

void FramebufferRenderer::addFramebuffer(const DrawParams& params) {
    modernLightingUsed = modernLightingUsed || params.modernLit != 0;
    frameResolutionScale = params.resolutionScale;
    const Workload& workload = *params.workload;
    const FramebufferPair& pair = workload.fbPairs.at(params.fbPairIndex);
    const DrawData& drawData = workload.drawData;
    const RenderFramebufferStorage& storage = *params.fbStorage;
    const bool hasColor = storage.colorTarget != nullptr;
    const rhi::RenderMultisampling& multisampling = targetMultisampling(storage);
    const FramebufferParams fbParams = framebufferParams(params, multisampling);

    Framebuffer& fb = prepareFramebuffer(params, fbParams);
    RasterShaderUber* uber = params.rasterShaderCache->getGPUShaderUber();
    rasterLayout = uber->pipelineLayout.get();
    noiseAddPipeline = uber->postBlendDitherNoiseAddPipeline.get();
    noiseSubPipeline = uber->postBlendDitherNoiseSubPipeline.get();
    noiseSubNegativePipeline = uber->postBlendDitherNoiseSubNegativePipeline.get();
    gpuInstrumentation = PerformanceProfiler::gpuInstrumentationEnabled();

    // Vertex streams of the workload.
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

    fb.scenes.clear();
    fb.sceneIndices.clear();
    fb.fbStorage = params.fbStorage;

    // Aspect correction applies when the drawn area has the source aspect ratio.
    float aspectScale = 1.0f;
    if (!pair.drawColorRect.isNull()) {
        const float w = float(ceilQuarter(pair.drawColorRect.lrx) - floorQuarter(pair.drawColorRect.ulx));
        const float h = float(ceilQuarter(pair.drawColorRect.lry) - floorQuarter(pair.drawColorRect.uly));
        if (h > 0.0f && std::fabs((w / h) / params.aspectRatioSource - 1.0f) < 0.1f) {
            aspectScale = params.aspectRatioTarget / params.aspectRatioSource;
        }
    }

    const float2 scale = params.resolutionScale;
    const float fbWidth = float(params.fbWidth);
    fb.viewport = rhi::RenderViewport{0.0f, 0.0f, fbWidth * scale.x, float(params.targetHeight), 0.0f, 1.0f};
    fb.targetWidth = params.targetWidth;
    fb.targetHeight = params.targetHeight;
    const float W = fbWidth * scale.x;
    const float H = float(params.targetHeight);
    const float halfW = W / 2.0f;
    const float halfH = H / 2.0f;
    const float r = (fbWidth * scale.y) / (fbWidth * scale.x);
    const float D = halfW - 0.5f * fbWidth * scale.y;
    const float blend = params.extOriginPercentage;
    const int32_t width = int32_t(params.fbWidth);
    const int32_t height = int32_t(params.fbHeight);
    const float hm = params.horizontalMisalignment;
    const float2 nativeToClipScale(2.0f / float(std::max(params.fbWidth, 1u)), -2.0f / float(std::max(params.fbHeight, 1u)));
    const float2 nativeToClipOffset(-1.0f, 1.0f);

    std::vector<uint32_t> sceneList;
    uint32_t processed = 0;
    uint32_t runningOutput = 0;
    uint32_t openTestPosition = NoIndex;

    for (uint32_t p = 0; p < pair.projectionCount && processed < params.maxGameCall; p++) {
        const Projection& projection = pair.projections[p];
        if (projection.rect.isNull()) {
            continue;
        }
        float2 projScale(1.0f, 1.0f);
        float2 projOffset(1.0f / W, -1.0f / H);
        const float invAspect = 1.0f / aspectScale;
        float q = invAspect;
        uint16_t o = NoOrigin;
        rhi::RenderViewport projViewport;
        FixedRect V;
        const uint32_t ti = projection.transformIndex;
        if (projection.usesViewport()) {
            if (ti >= drawData.viewports.size() || ti >= drawData.clipRatios.size() ||
                ti >= drawData.viewportOrigins.size()) {
                throw std::runtime_error("Projection transform exceeds viewport storage");
            }
            const interop::RSPViewport& vp = drawData.viewports[ti];
            const std::array<int16_t, 4>& f = drawData.clipRatios[ti];
            const float sx = vp.scale.x, sy = vp.scale.y, tx = vp.translate.x, ty = vp.translate.y;
            const int32_t a = int32_t(std::lroundf((tx - float(f[0]) * sx) * 4.0f));
            const int32_t b = int32_t(std::lroundf((ty - float(f[1]) * sy) * 4.0f));
            const int32_t c = int32_t(std::lroundf((tx - float(f[2]) * sx) * 4.0f));
            const int32_t d = int32_t(std::lroundf((ty - float(f[3]) * sy) * 4.0f));
            V = FixedRect(std::min(a, c), std::min(b, d), std::max(a, c), std::max(b, d));
            const FixedRect C = projection.rect.intersection(V);
            const bool fullWidth =
                !C.isEmpty() && (spansHorizontally(C, pair.drawColorRect) ||
                                 (pair.colorWidth != 0 && C.ulx <= 0 && C.lrx >= 4 * int32_t(pair.colorWidth)));
            const uint16_t origin = drawData.viewportOrigins[ti];
            const bool noOrigin = origin >= NoOrigin;
            const int32_t cw = ceilQuarter(C.lrx) - ceilQuarter(C.ulx);
            const int32_t ch = ceilQuarter(C.lry) - ceilQuarter(C.uly);
            if (noOrigin && fullWidth && cw > ch) {
                q = 1.0f;
                o = NoOrigin;
            } else if (noOrigin && fullWidth) {
                projScale.x = r;
                q = r;
                o = NoOrigin;
            } else {
                projScale.x = r;
                q = r;
                o = origin;
                if (origin <= 0x7FF) {
                    projOffset.x = ((float(o) * D * 0.001953125f * blend + (1.0f - blend) * D) - D) / halfW + 1.0f / W;
                }
            }
            projViewport = convertViewportRect(V, scale, width, q, blend, 0.0f, o, o);
        }

        for (uint32_t g = 0; g < projection.gameCallCount && processed < params.maxGameCall; g++, processed++) {
            const GameCall& gameCall = projection.gameCalls[g];
            const DrawCall& call = gameCall.callDesc;
            InstanceDrawCall instance;
            instance.transformScale = projScale;
            instance.transformOffset = projOffset;
            instance.scissor = rhi::RenderRect{0, 0, 0, 0};

            if (gpuInstrumentation) {
                instance.profile.ownerIdentity = call.uid;
                const uint64_t tileEnd =
                    std::min<uint64_t>(uint64_t(call.tileIndex) + call.tileCount, drawData.callTiles.size());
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

            interop::RenderIndices indices;
            indices.instanceIndex = call.callIndex;
            indices.faceIndicesStart = gameCall.faceIndicesStart;
            indices.rdpTileIndex = call.tileIndex;
            indices.rdpTileCount = call.tileCount;
            indices.highlightColor = gameCall.highlightColor;
            renderIndices.push_back(indices);

            const uint32_t mode = call.rectAspect;
            const bool rectNoOrigins = call.rectOrigins[0] >= NoOrigin && call.rectOrigins[1] >= NoOrigin;
            const bool rectFullWidth = rectNoOrigins && spansHorizontally(call.rect, pair.drawColorRect);

            if (cycleType(call) == CycleFill) {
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
                int32_t m = 0;
                if (rectFullWidth) {
                    if (mode == 2) {
                        i = r;
                        m = int32_t(hm);
                    }
                } else {
                    i = mode == 2 ? r : (mode == 0 ? invAspect : 1.0f);
                    m = int32_t(hm);
                }
                const rhi::RenderRect rect =
                    convertFixedRect(scaleFixedRect(call.rect, width, height, call.extendedFlags), scale, width, i,
                                     blend, m, call.rectOrigins[0], call.rectOrigins[1]);
                const rhi::RenderRect scissor = convertFixedRect(call.scissorRect, scale, width, i, blend, m,
                                                                 call.scissorOrigins[0], call.scissorOrigins[1]);
                rhi::RenderRect& clear = instance.clear.rect;
                clear.left = std::max(rect.left, scissor.left);
                clear.top = std::max(rect.top, scissor.top);
                clear.right = std::max(std::min(rect.right, scissor.right), clear.left);
                clear.bottom = std::max(std::min(rect.bottom, scissor.bottom), clear.top);
                instance.scissor = scissor;
            } else if (call.testZ == DrawCall::TestZ::Begin) {
                instance.type = InstanceDrawCall::Type::VertexTestZ;
                setVertexTestMapping(instance.vertexTest, projScale, projOffset, scale, W, H);
                instance.vertexTest.vertexIndex = call.testZIndex;
                instance.vertexTest.srcIndexStart = gameCall.faceIndicesStart + 3;
                instance.vertexTest.dstIndexStart = runningOutput;
                instance.vertexTest.indexCount = 0;
                openTestPosition = uint32_t(instanceDrawCalls.size());
            } else if (call.testZ == DrawCall::TestZ::End) {
                instance.type = InstanceDrawCall::Type::None;
                openTestPosition = NoIndex;
            } else {
                // The modern-lighting variant.
                const uint32_t cycle = cycleType(call);
                ShaderDescription description = gameCall.shaderDesc;
                const bool modern = openTestPosition == NoIndex && (cycle == CycleOne || cycle == CycleTwo) &&
                                    usesShade(call) && params.modernLightingVeto != 1 && params.modernLit != 0 &&
                                    projection.usesViewport() && !zDecal(call) && !blendsWithMemory(call) &&
                                    (zCompare(call) || zUpdate(call));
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
                    instance.draw.pipeline = uber->getPipeline(!copy && zCompare(call) && !zDecal(call),
                                                               !copy && zUpdate(call), bitsOf(call.otherMode.L, 8, 1) != 0);
                } else {
                    instance.draw.pipeline = specialised->pipeline.get();
                }
                if (openTestPosition != NoIndex) {
                    instance.flags |= InstanceDrawCall::FlagInsideVertexTest;
                }
                instance.triangleCount = call.triangleCount;

                float scissorInvAspect = 1.0f;
                int32_t scissorMisalignment = 0;
                bool clampToViewport = false;
                switch (projection.type) {
                case Projection::Type::Perspective:
                case Projection::Type::Orthographic:
                    instance.type = InstanceDrawCall::Type::IndexedTriangles;
                    instance.firstIndex = openTestPosition != NoIndex ? runningOutput : gameCall.faceIndicesStart;
                    scissorInvAspect = q;
                    clampToViewport = true;
                    break;
                case Projection::Type::Triangle:
                    instance.type = InstanceDrawCall::Type::RawTriangles;
                    instance.firstIndex = gameCall.rdpVertexStart;
                    scissorInvAspect = invAspect;
                    break;
                case Projection::Type::Rectangle: {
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
                    const uint64_t tileEnd =
                        std::min<uint64_t>(uint64_t(call.tileIndex) + call.tileCount, drawData.callTiles.size());
                    for (uint64_t t = call.tileIndex; t < tileEnd; t++) {
                        samplesCopy = samplesCopy || drawData.callTiles[t].fromFramebuffer;
                    }
                    float i = 1.0f;
                    float m = hm;
                    if (mode == 2) {
                        i = r;
                    } else if (rectFullWidth || samplesCopy) {
                        m = 0.0f;
                    } else if (mode == 0) {
                        i = invAspect;
                    }
                    const rhi::RenderViewport R =
                        convertViewportRect(scaleFixedRect(call.rect, width, height, call.extendedFlags), scale, width,
                                            i, blend, m, call.rectOrigins[0], call.rectOrigins[1]);
                    instance.transformScale = float2(R.width / fb.viewport.width, R.height / fb.viewport.height);
                    instance.transformOffset = float2((R.x + R.width / 2.0f - halfW) / halfW + 1.0f / W,
                                                      (halfH - (R.y + R.height / 2.0f)) / halfH - 1.0f / H);
                    if (params.postBlendNoise != 0) {
                        const bool noise =
                            bitsOf(call.otherMode.H, 6, 2) == 2 && !zCompare(call) && !zUpdate(call);
                        if (noise) {
                            instance.flags |= InstanceDrawCall::FlagPostBlendNoise;
                            if (params.postBlendNoiseNegative != 0) {
                                instance.flags |= InstanceDrawCall::FlagPostBlendNoiseNegative;
                            }
                        }
                    }
                    scissorInvAspect = i;
                    scissorMisalignment = int32_t(m);
                    break;
                }
                default:
                    instance.type = InstanceDrawCall::Type::None;
                    break;
                }

                const bool triangles = instance.type == InstanceDrawCall::Type::IndexedTriangles ||
                                       instance.type == InstanceDrawCall::Type::RawTriangles;
                if (mode == 1 && triangles) {
                    instance.transformScale.x = 1.0f;
                    scissorInvAspect = 1.0f;
                } else if (mode == 3 && instance.isDrawing()) {
                    const float ratio = 1.0f / r;
                    const float M = std::max(ratio, 1.0f);
                    float k = 1.0f;
                    if (instance.type == InstanceDrawCall::Type::IndexedTriangles &&
                        ti < drawData.projectionScales.size()) {
                        k = drawData.projectionScales[ti];
                    }
                    instance.transformScale = float2(M / (ratio * k), M);
                    scissorInvAspect = 1.0f;
                    clampToViewport = false;
                }

                rhi::RenderRect S = convertFixedRect(call.scissorRect, scale, width, scissorInvAspect, blend,
                                                     scissorMisalignment, call.scissorOrigins[0], call.scissorOrigins[1]);

                const bool scaled = triangles && call.extendedFlags.scalesDraws();
                if (scaled) {
                    const float s = float(call.extendedFlags.drawScale()) / 256.0f;
                    float anchorX = 0.5f * fbWidth;
                    const uint32_t h = call.extendedFlags.drawScaleOrigin();
                    if (h <= 0x7FF) {
                        anchorX = anchorX * (1.0f - blend) + float(h) * fbWidth * 0.0009765625f * blend;
                    }
                    const uint32_t vertical = call.extendedFlags.drawScaleMode();
                    const float anchorY = vertical == 0 ? 0.0f : (vertical == 2 ? float(height) : float(height) * 0.5f);
                    const float nx = (anchorX * scale.x - halfW) / halfW + 1.0f / W;
                    const float ny = (halfH - anchorY * scale.y) / halfH - 1.0f / H;
                    instance.transformScale = float2(instance.transformScale.x * s, instance.transformScale.y * s);
                    instance.transformOffset = float2((instance.transformOffset.x - nx) * s + nx,
                                                      (instance.transformOffset.y - ny) * s + ny);
                }

                if (clampToViewport) {
                    const rhi::RenderViewport P =
                        scaled ? convertViewportRect(scaleFixedRect(V, width, height, call.extendedFlags), scale, width,
                                                     q, blend, 0.0f, o, o)
                               : projViewport;
                    S.left = std::max(S.left, int32_t(std::floor(P.x)));
                    S.top = std::max(S.top, int32_t(std::floor(P.y)));
                    S.right = std::min(S.right, int32_t(std::ceil(P.x + P.width)));
                    S.bottom = std::min(S.bottom, int32_t(std::ceil(P.y + P.height)));
                }
                instance.scissor = S;

                if (instance.type == InstanceDrawCall::Type::IndexedTriangles) {
                    // The RSP pass leaves native screen pixels times w: the projection's transform
                    // applies to them once they are mapped onto the native picture's clip space
                    // (x right, y up, -1..1 over the framebuffer).
                    const float2 s = instance.transformScale;
                    const float2 o = instance.transformOffset;
                    instance.transformScale = float2(s.x * nativeToClipScale.x, s.y * nativeToClipScale.y);
                    instance.transformOffset = float2(s.x * nativeToClipOffset.x + instance.transformOffset.x,
                                                      s.y * nativeToClipOffset.y + instance.transformOffset.y);
                    const float2 native(float(params.targetWidth) / scale.x, float(params.targetHeight) / scale.y);
                    const interop::RDPParams& rdp = call.rdpParams;
                    profileGeometryRasterState(call.callIndex, uint32_t(native.x), uint32_t(native.y), fb.viewport, S,
                                               instance.transformScale.x, instance.transformScale.y,
                                               instance.transformOffset.x, instance.transformOffset.y,
                                               description.flags, rdp.primDepth.x, rdp.primDepth.y, multisampling);
                    if (openTestPosition != NoIndex) {
                        RSPVertexTestZConstants& test = instanceDrawCalls[openTestPosition].vertexTest;
                        // The tested vertex is placed as the first draw of the test places its own.
                        if (test.indexCount == 0) {
                            setVertexTestMapping(test, s, o, scale, W, H);
                        }
                        test.indexCount += 3 * call.triangleCount;
                        runningOutput += 3 * call.triangleCount;
                    }
                }
            }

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
