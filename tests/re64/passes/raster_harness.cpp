#include "raster_harness.hpp"

#include "re64/gpu/framebuffer_renderer_descriptor_common_set.hpp"
#include "re64/shader_blobs.hpp"
#include "re64/gpu/texture_tables.hpp"
#include "spvspec/shader.hpp"
#include "texture_descs.hpp"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <stdexcept>

namespace raster_test {

using rhi::RenderFormat;
using rhi::RenderTextureLayout;
using Location = rhi::RenderTextureCopyLocation;

namespace {

constexpr RenderFormat ColorFormat = RenderFormat::R8G8B8A8_UNORM;
constexpr RenderFormat DepthFormat = RenderFormat::D32_FLOAT;

std::unique_ptr<rhi::RenderBuffer> buffer(rhi::RenderDevice& device, const void* data, size_t size,
                                          rhi::RenderBufferFlags flags) {
    auto created = device.createBuffer({std::max<size_t>(size, 16), rhi::RenderHeapType::UPLOAD, flags, false});
    void* mapped = created->map(0, nullptr);
    std::memset(mapped, 0, std::max<size_t>(size, 16));
    std::memcpy(mapped, data, size);
    created->unmap(0, nullptr);
    return created;
}

std::unique_ptr<rhi::RenderTexture> texture2D(rhi::RenderDevice& device, uint32_t width, RenderFormat format,
                                              rhi::RenderTextureFlags flags, uint32_t samples, uint32_t height = 1) {
    return device.createTexture(rhi_test::make2D(width, height, format, flags, samples));
}

std::unique_ptr<rhi::RenderShader> shaderOf(rhi::RenderDevice& device, const void* bytes, size_t size, const char* entry) {
    return device.createShader(bytes, size, entry, rhi::RenderShaderFormat::SPIRV);
}

// The pipeline state a specialised shader takes from its description: copy mode blends, culls and
// tests nothing; decal draws do not test depth in the pipeline; blending where the blender can
// reach memory.
struct PipelineBits {
    bool alphaBlend = false;
    bool zCmp = false;
    bool zUpd = false;
    bool cvgAdd = false;
};
PipelineBits pipelineBitsOf(const RE64::interop::RenderParams& p) {
    PipelineBits bits;
    const uint32_t cycle = (p.omH >> 20) & 3;
    const uint32_t zmode = (p.omL >> 10) & 3;
    bits.cvgAdd = (p.omL >> 8) & 1;
    if (cycle == 2) {
        return bits;
    }
    bits.zCmp = ((p.omL >> 4) & 1) && zmode != 3;
    bits.zUpd = (p.omL >> 5) & 1;
    if (cycle == 3) {
        return bits;
    }
    auto field = [&](uint32_t shift) { return (p.omL >> shift) & 3; };
    const bool blendsFirst = (field(30) == 1 && field(26) != 3) || (field(22) == 1 && field(18) != 3);
    const bool blendsSecond = (field(28) == 1 && field(24) != 3) || (field(20) == 1 && field(16) != 3);
    const bool always = (p.omL >> 14) & 1;
    if (cycle == 0) {
        bits.alphaBlend = always ? blendsFirst : field(30) == 1;
    } else {
        bits.alphaBlend = always ? (blendsSecond || blendsFirst) : (field(28) == 1 || blendsFirst);
    }
    return bits;
}

} // namespace

struct RasterHarness::State {
    std::unique_ptr<rhi::RenderPipelineLayout> layout;
    std::unique_ptr<rhi::RenderShader> dynamicVertex;
    std::unique_ptr<rhi::RenderShader> dynamicPixel;
    spvspec::Shader specVertex;
    spvspec::Shader specPixel;
    spvspec::Shader specPixelDepth; // the form that writes the fragment depth (primitive depth source)
    std::unique_ptr<RE64::TextureTableDummies> dummies;
    std::unique_ptr<rhi::RenderTexture> dummyDepth;
};

RasterHarness::RasterHarness(re64_test::GpuContext& gpu, uint32_t samples, bool flat)
    : gpu(gpu), samples(samples), flat(flat), state(std::make_unique<State>()) {
    rhi::RenderDevice& device = *gpu.device;
    tableCapacity = gpu.library->textureTableCapacity;
    state->layout = RE64::createRasterPipelineLayout(device, *gpu.library, tableCapacity);
    using namespace RE64;
    state->dynamicVertex = shaderOf(device, RasterVSDynamicBlobSPIRV, RasterVSDynamicBlobSPIRV_size, "VSMain");
    state->dynamicPixel = samples > 1 ? shaderOf(device, RasterPSDynamicMSBlobSPIRV, RasterPSDynamicMSBlobSPIRV_size, "PSMain")
                                      : shaderOf(device, RasterPSDynamicBlobSPIRV, RasterPSDynamicBlobSPIRV_size, "PSMain");
    const bool parsed =
        flat ? state->specVertex.parse(RasterVSSpecConstantFlatBlobSPIRV, RasterVSSpecConstantFlatBlobSPIRV_size)
             : state->specVertex.parse(RasterVSSpecConstantBlobSPIRV, RasterVSSpecConstantBlobSPIRV_size);
    const uint8_t* pixel = flat ? (samples > 1 ? RasterPSSpecConstantFlatMSBlobSPIRV : RasterPSSpecConstantFlatBlobSPIRV)
                                : (samples > 1 ? RasterPSSpecConstantMSBlobSPIRV : RasterPSSpecConstantBlobSPIRV);
    const uint64_t pixelSize = flat ? (samples > 1 ? RasterPSSpecConstantFlatMSBlobSPIRV_size : RasterPSSpecConstantFlatBlobSPIRV_size)
                                    : (samples > 1 ? RasterPSSpecConstantMSBlobSPIRV_size : RasterPSSpecConstantBlobSPIRV_size);
    const uint8_t* depthPixel =
        flat ? (samples > 1 ? RasterPSSpecConstantFlatDepthMSBlobSPIRV : RasterPSSpecConstantFlatDepthBlobSPIRV)
             : (samples > 1 ? RasterPSSpecConstantDepthMSBlobSPIRV : RasterPSSpecConstantDepthBlobSPIRV);
    const uint64_t depthPixelSize =
        flat ? (samples > 1 ? RasterPSSpecConstantFlatDepthMSBlobSPIRV_size : RasterPSSpecConstantFlatDepthBlobSPIRV_size)
             : (samples > 1 ? RasterPSSpecConstantDepthMSBlobSPIRV_size : RasterPSSpecConstantDepthBlobSPIRV_size);
    if (!parsed || !state->specPixel.parse(pixel, pixelSize) ||
        !state->specPixelDepth.parse(depthPixel, depthPixelSize)) {
        throw std::runtime_error("raster modules do not parse");
    }
    state->dummies = std::make_unique<RE64::TextureTableDummies>(device);
    state->dummyDepth = texture2D(device, 1, DepthFormat, rhi::RenderTextureFlag::DEPTH_TARGET, samples);
    gpu.run([&](rhi::RenderCommandList& list) {
        state->dummies->recordInitialisation(list);
        const rhi::RenderTextureBarrier toRead{state->dummyDepth.get(), RenderTextureLayout::DEPTH_READ};
        list.barriers(rhi::RenderBarrierStage::GRAPHICS, nullptr, 0, &toRead, 1);
    });
}

RasterHarness::~RasterHarness() = default;

std::unique_ptr<rhi::RenderPipeline> RasterHarness::createPipeline(const rhi::RenderShader& vertex,
                                                                   const rhi::RenderShader& pixel, bool alphaBlend,
                                                                   bool zCmp, bool zUpd, bool cvgAdd) {
    const rhi::RenderSpecConstant length{RE64::TextureTableLengthConstantId, tableCapacity};
    rhi::RenderGraphicsPipelineDesc desc;
    desc.pipelineLayout = state->layout.get();
    desc.vertexShader = &vertex;
    desc.pixelShader = &pixel;
    desc.depthFunction = zCmp ? rhi::RenderComparisonFunction::LESS : rhi::RenderComparisonFunction::ALWAYS;
    desc.depthEnabled = zCmp || zUpd;
    desc.depthWriteEnabled = zUpd;
    desc.depthClipEnabled = false;
    desc.multisampling.sampleCount = samples;
    desc.renderTargetCount = 1;
    desc.renderTargetFormat[0] = ColorFormat;
    desc.depthTargetFormat = DepthFormat;
    rhi::RenderBlendDesc& blend = desc.renderTargetBlend[0];
    blend.blendEnabled = alphaBlend || cvgAdd;
    blend.srcBlend = alphaBlend ? rhi::RenderBlend::SRC1_ALPHA : rhi::RenderBlend::ONE;
    blend.dstBlend = alphaBlend ? rhi::RenderBlend::INV_SRC1_ALPHA : rhi::RenderBlend::ZERO;
    blend.blendOperation = rhi::RenderBlendOperation::ADD;
    blend.srcBlendAlpha = rhi::RenderBlend::ONE;
    blend.dstBlendAlpha = cvgAdd ? rhi::RenderBlend::ONE : rhi::RenderBlend::ZERO;
    blend.blendOperationAlpha = rhi::RenderBlendOperation::ADD;
    desc.inputSlots = RE64::RasterInputSlots;
    desc.inputSlotsCount = 3;
    desc.inputElements = RE64::RasterInputElements;
    desc.inputElementsCount = 3;
    desc.specConstants = &length;
    desc.specConstantsCount = 1;
    pipelinesCreated++;
    return gpu.device->createGraphicsPipeline(desc);
}

rhi::RenderPipeline* RasterHarness::dynamicPipeline(bool zCmp, bool zUpd, bool cvgAdd) {
    auto& pipeline = dynamicPipelines[{zCmp, zUpd, cvgAdd}];
    if (pipeline == nullptr) {
        pipeline = createPipeline(*state->dynamicVertex, *state->dynamicPixel, true, zCmp, zUpd, cvgAdd);
    }
    return pipeline.get();
}

std::unique_ptr<rhi::RenderPipeline> RasterHarness::postBlendPipeline(const Frame& frame) {
    auto pixel = shaderOf(*gpu.device, frame.postBlendPixel, frame.postBlendPixelSize, "PSMain");
    const rhi::RenderSpecConstant length{RE64::TextureTableLengthConstantId, tableCapacity};
    rhi::RenderGraphicsPipelineDesc desc;
    desc.pipelineLayout = state->layout.get();
    desc.vertexShader = state->dynamicVertex.get();
    desc.pixelShader = pixel.get();
    desc.depthFunction = rhi::RenderComparisonFunction::ALWAYS;
    desc.multisampling.sampleCount = samples;
    desc.renderTargetCount = 1;
    desc.renderTargetFormat[0] = ColorFormat;
    desc.depthTargetFormat = DepthFormat;
    rhi::RenderBlendDesc& blend = desc.renderTargetBlend[0];
    blend.blendEnabled = true;
    blend.srcBlend = rhi::RenderBlend::ONE;
    blend.dstBlend = rhi::RenderBlend::ONE;
    blend.blendOperation = frame.postBlendSubtracts ? rhi::RenderBlendOperation::REV_SUBTRACT : rhi::RenderBlendOperation::ADD;
    blend.srcBlendAlpha = rhi::RenderBlend::ZERO;
    blend.dstBlendAlpha = rhi::RenderBlend::ONE;
    blend.blendOperationAlpha = rhi::RenderBlendOperation::ADD;
    desc.inputSlots = RE64::RasterInputSlots;
    desc.inputSlotsCount = 3;
    desc.inputElements = RE64::RasterInputElements;
    desc.inputElementsCount = 3;
    desc.specConstants = &length;
    desc.specConstantsCount = 1;
    pipelinesCreated++;
    return gpu.device->createGraphicsPipeline(desc);
}

std::unique_ptr<rhi::RenderPipeline> RasterHarness::specialisedPipeline(const RE64::interop::RenderParams& p,
                                                                        bool writingDepth) {
    const uint32_t words[6] = {p.omL, p.omH, p.ccL, p.ccH, p.flags, p.simulateF3DEarlyFarClip};
    std::vector<spvspec::SpecConstant> constants;
    for (uint32_t id = 0; id < 6; id++) {
        constants.push_back({id, {words[id]}});
    }
    std::vector<uint8_t> vertexBytes, pixelBytes;
    if (!spvspec::Optimizer::run(state->specVertex, constants.data(), 6, vertexBytes) ||
        !spvspec::Optimizer::run(writingDepth || (p.omL & 4u) != 0 ? state->specPixelDepth : state->specPixel,
                                 constants.data(), 6,
                                 pixelBytes)) {
        throw std::runtime_error("specialisation failed");
    }
    auto vertex = shaderOf(*gpu.device, vertexBytes.data(), vertexBytes.size(), "VSMain");
    auto pixel = shaderOf(*gpu.device, pixelBytes.data(), pixelBytes.size(), "PSMain");
    const PipelineBits bits = pipelineBitsOf(p);
    return createPipeline(*vertex, *pixel, bits.alphaBlend, bits.zCmp, bits.zUpd, bits.cvgAdd);
}

dwg::test::Image RasterHarness::draw(const std::vector<Row>& rows, Modules modules, const Frame& frame) {
    return render(rows, modules, frame, 1, nullptr);
}

dwg::test::Image RasterHarness::drawWith(const std::vector<Row>& rows,
                                         const std::vector<const rhi::RenderPipeline*>& pipelines, const Frame& frame) {
    givenPipelines = &pipelines;
    auto image = render(rows, Modules::Dynamic, frame, 1, nullptr);
    givenPipelines = nullptr;
    return image;
}

double RasterHarness::timeDraws(const std::vector<Row>& rows, Modules modules, const Frame& frame, uint32_t repeats) {
    double seconds = 0;
    render(rows, modules, frame, repeats, &seconds);
    return seconds;
}

dwg::test::Image RasterHarness::render(const std::vector<Row>& rows, Modules modules, const Frame& frame,
                                       uint32_t repeats, double* seconds) {
    rhi::RenderDevice& device = *gpu.device;
    const uint32_t rowCount = uint32_t(rows.size());
    const uint32_t rowWidth = frame.rowWidth;
    const uint32_t width = rowCount * rowWidth;

    // Per-draw records: row r is draw r with tiles 2r and 2r + 1. All texels sit in one texture at
    // table index 0, row r's at (r, 0) and (r, 1); each tile's upper-left corner (-r, -t) makes the
    // texel at coordinate (0, 0) of the tile that one.
    std::vector<RE64::interop::RenderIndices> indices(rowCount);
    std::vector<RE64::interop::RDPParams> rdp(rowCount);
    std::vector<RE64::interop::RenderParams> params(rowCount);
    std::vector<RE64::interop::RDPTile> rdpTiles(2 * rowCount);
    std::vector<RE64::interop::GPUTile> gpuTiles(2 * rowCount);
    std::vector<float> positions, texcoords, colors;
    for (uint32_t r = 0; r < rowCount; r++) {
        const Row& row = rows[r];
        indices[r] = {r, 0, 2 * r, row.tileCount, row.highlight};
        rdp[r] = row.rdp;
        params[r] = row.params;
        for (uint32_t t = 0; t < 2; t++) {
            RE64::interop::RDPTile& tile = rdpTiles[2 * r + t];
            tile.shifts = tile.shiftt = 1.0f;
            tile.uls = -4.0f * float(r * rowWidth);
            tile.ult = -4.0f * float(t);
            RE64::interop::GPUTile& gpuTile = gpuTiles[2 * r + t];
            gpuTile.tcScale = {1.0f, 1.0f};
            gpuTile.ulScale = {1.0f, 1.0f};
            gpuTile.textureIndex = (t == 0 && row.texture0Index != UINT32_MAX) ? row.texture0Index : 0;
            gpuTile.textureDimensions = {float(width), 2.0f, 1.0f};
            gpuTile.texelMask[0] = gpuTile.texelMask[1] = UINT32_MAX;
            if (row.tiles) {
                tile = (*row.tiles)[t].rdp;
                gpuTile = (*row.tiles)[t].gpu;
            }
        }
        // One triangle over the whole (one-pixel) viewport, y up, raw positions.
        const float corners[3][2] = {{-1.0f, -1.0f}, {3.0f, -1.0f}, {-1.0f, 3.0f}};
        for (int v = 0; v < 3; v++) {
            if (row.geometry) {
                const auto& p = row.geometry->positions[v];
                positions.insert(positions.end(), p.begin(), p.end());
                texcoords.insert(texcoords.end(), row.geometry->uvs[v].begin(), row.geometry->uvs[v].end());
            } else {
                positions.insert(positions.end(), {corners[v][0], corners[v][1], row.z, row.w});
                texcoords.insert(texcoords.end(), row.uv.begin(), row.uv.end());
            }
            const auto& shade = v > 0 && row.otherVerticesShade ? *row.otherVerticesShade : row.shade;
            colors.insert(colors.end(), shade.begin(), shade.end());
        }
    }
    RE64::interop::FrameParams frameParams;
    frameParams.frameCount = frame.frameCount;
    frameParams.viewUbershaders = frame.viewUbershaders;
    frameParams.ditherNoiseStrength = frame.ditherNoiseStrength;
    frameParams.resolutionScale = {frame.resolutionScale[0], frame.resolutionScale[1]};
    const auto storage = rhi::RenderBufferFlag::STORAGE;
    auto frameBuffer = buffer(device, &frameParams, sizeof(frameParams), rhi::RenderBufferFlag::CONSTANT);
    auto indicesBuffer = buffer(device, indices.data(), indices.size() * sizeof(indices[0]), storage);
    auto rdpBuffer = buffer(device, rdp.data(), rdp.size() * sizeof(rdp[0]), storage);
    auto paramsBuffer = buffer(device, params.data(), params.size() * sizeof(params[0]), storage);
    auto rdpTilesBuffer = buffer(device, rdpTiles.data(), rdpTiles.size() * sizeof(rdpTiles[0]), storage);
    auto gpuTilesBuffer = buffer(device, gpuTiles.data(), gpuTiles.size() * sizeof(gpuTiles[0]), storage);
    auto positionBuffer = buffer(device, positions.data(), positions.size() * 4, rhi::RenderBufferFlag::VERTEX);
    auto texcoordBuffer = buffer(device, texcoords.data(), texcoords.size() * 4, rhi::RenderBufferFlag::VERTEX);
    auto colorBuffer = buffer(device, colors.data(), colors.size() * 4, rhi::RenderBufferFlag::VERTEX);

    RE64::FramebufferRendererDescriptorCommonSet common(*gpu.library, device.getCapabilities().raytracing, &device);
    rhi::RenderDescriptorSet& set0 = *common.descriptorSet;
    const rhi::RenderBufferStructuredView indicesView{20, 0}, rdpView{128, 0}, paramsView{24, 0}, rdpTileView{64, 0},
        gpuTileView{56, 0};
    set0.setBuffer(common.frParams, frameBuffer.get(), sizeof(frameParams));
    set0.setBuffer(common.instanceRenderIndices, indicesBuffer.get(), 0, &indicesView);
    set0.setBuffer(common.instanceRDPParams, rdpBuffer.get(), 0, &rdpView);
    set0.setBuffer(common.dynamicRenderParams, paramsBuffer.get(), 0, &paramsView);
    set0.setBuffer(common.rdpTiles, rdpTilesBuffer.get(), 0, &rdpTileView);
    set0.setBuffer(common.gpuTiles, gpuTilesBuffer.get(), 0, &gpuTileView);
    // Without modern lighting the world buffers point at the render indices; the lights always
    // have one record at least.
    auto bytesOf = [&](const auto& values) {
        return values.empty() ? nullptr : buffer(device, values.data(), values.size() * sizeof(values[0]), storage);
    };
    auto worldPositions = bytesOf(frame.worldPositions);
    auto worldNormals = bytesOf(frame.worldNormals);
    std::vector<std::array<float, 12>> lights = frame.lights;
    lights.resize(std::max<size_t>(lights.size(), 1));
    auto lightsBuffer = bytesOf(lights);
    const rhi::RenderBufferStructuredView lightView{48, 0};
    set0.setBuffer(common.modernWorldPositions, worldPositions ? worldPositions.get() : indicesBuffer.get());
    set0.setBuffer(common.modernWorldNormals, worldNormals ? worldNormals.get() : indicesBuffer.get());
    set0.setBuffer(common.structuredBuffers[1], lightsBuffer.get(), 0, &lightView); // binding 37

    // The texel texture.
    std::vector<uint8_t> texelBytes(size_t(width) * 2 * 4);
    for (uint32_t r = 0; r < rowCount; r++) {
        const uint32_t x = r * rowWidth;
        std::memcpy(&texelBytes[x * 4], rows[r].texel0.data(), 4);
        for (uint32_t k = 0; k < rows[r].texel0Run.size() && k + 1 < rowWidth; k++) {
            std::memcpy(&texelBytes[(x + k + 1) * 4], rows[r].texel0Run[k].data(), 4);
        }
        std::memcpy(&texelBytes[(width + x) * 4], rows[r].texel1.data(), 4);
    }
    auto texels = texture2D(device, width, ColorFormat, rhi::RenderTextureFlag::NONE, 1, 2);
    auto texelData = buffer(device, texelBytes.data(), texelBytes.size(), rhi::RenderBufferFlag::NONE);
    const uint32_t textureCount = 1 + uint32_t(frame.textures.size() + frame.tmemTextures.size());
    RE64::TextureTablePair tables(device, tableCapacity, textureCount, *state->dummies);
    tables.setTexture(0, RE64::TextureTableKind::Color, texels.get(), nullptr, *state->dummies);
    std::vector<std::unique_ptr<rhi::RenderTexture>> extra;
    std::vector<std::unique_ptr<rhi::RenderBuffer>> extraData;
    for (const TableTexture& t : frame.textures) {
        rhi::RenderTextureDesc desc = rhi_test::make2D(t.width, t.height, ColorFormat, rhi::RenderTextureFlag::NONE);
        desc.mipLevels = t.mipLevels;
        extra.push_back(device.createTexture(desc));
        extraData.push_back(buffer(device, t.texels.data(), t.texels.size() * 4, rhi::RenderBufferFlag::NONE));
        tables.setTexture(uint32_t(extra.size()), RE64::TextureTableKind::Color, extra.back().get(), nullptr, *state->dummies);
    }
    std::vector<std::unique_ptr<rhi::RenderTexture>> tmem;
    std::vector<std::unique_ptr<rhi::RenderBuffer>> tmemData;
    for (const std::vector<uint8_t>& bytes : frame.tmemTextures) {
        rhi::RenderTextureDesc desc = rhi_test::make2D(uint32_t(bytes.size()), 1, RenderFormat::R8_UINT,
                                                       rhi::RenderTextureFlag::NONE);
        desc.dimension = rhi::RenderTextureDimension::TEXTURE_1D;
        tmem.push_back(device.createTexture(desc));
        tmemData.push_back(buffer(device, bytes.data(), bytes.size(), rhi::RenderBufferFlag::NONE));
        tables.setTexture(uint32_t(extra.size() + tmem.size()), RE64::TextureTableKind::TMEM, tmem.back().get(), nullptr,
                          *state->dummies);
    }

    // Targets and the framebuffer sets: set A samples the depth target (decal), set B a dummy.
    const uint32_t height = frame.rowHeight;
    auto color = texture2D(device, width, ColorFormat, rhi::RenderTextureFlag::RENDER_TARGET, samples, height);
    auto depth = texture2D(device, width, DepthFormat, rhi::RenderTextureFlag::DEPTH_TARGET, samples, height);
    const rhi::RenderTexture* colors1[] = {color.get()};
    rhi::RenderFramebufferDesc fbDesc;
    fbDesc.colorAttachments = colors1;
    fbDesc.colorAttachmentsCount = 1;
    fbDesc.depthAttachment = depth.get();
    auto writable = device.createFramebuffer(fbDesc);
    fbDesc.depthAttachmentReadOnly = true;
    auto readOnly = device.createFramebuffer(fbDesc);
    const float fbParams[24] = {};
    auto fbParamsBuffer = buffer(device, fbParams, sizeof(fbParams), rhi::RenderBufferFlag::CONSTANT);
    rhi::RenderDescriptorSetBuilder fbSetDesc;
    RE64::describeFramebufferSet(fbSetDesc);
    auto framebufferSet = device.createDescriptorSet(fbSetDesc.descriptorSetDesc);
    framebufferSet->setBuffer(0, fbParamsBuffer.get(), sizeof(fbParams));
    framebufferSet->setTexture(1, state->dummies->color.get(), RenderTextureLayout::SHADER_READ);
    framebufferSet->setTexture(2, frame.depthReadOnly ? depth.get() : state->dummyDepth.get(), RenderTextureLayout::DEPTH_READ);

    // Pipelines, created before recording.
    std::vector<std::unique_ptr<rhi::RenderPipeline>> owned;
    std::vector<const rhi::RenderPipeline*> pipelines;
    if (frame.postBlendPixel != nullptr) {
        owned.push_back(postBlendPipeline(frame));
    }
    for (const Row& row : rows) {
        if (givenPipelines != nullptr) {
            pipelines.push_back(givenPipelines->at(pipelines.size()));
        } else if (frame.postBlendPixel != nullptr) {
            pipelines.push_back(owned.front().get());
        } else if (modules != Modules::Dynamic) {
            owned.push_back(specialisedPipeline(row.params, modules == Modules::SpecialisedWritingDepth));
            pipelines.push_back(owned.back().get());
        } else {
            const PipelineBits bits = pipelineBitsOf(row.params);
            pipelines.push_back(dynamicPipeline(bits.zCmp, bits.zUpd, bits.cvgAdd));
        }
    }

    // The resolve destination is a render target too: the rasteriser resolves by drawing into it.
    auto resolved = samples > 1 ? texture2D(device, width, ColorFormat, rhi::RenderTextureFlag::RENDER_TARGET, 1, height)
                                : nullptr;
    const auto start = std::chrono::steady_clock::now();
    gpu.run([&](rhi::RenderCommandList& list) {
        const rhi::RenderTextureBarrier toCopy{texels.get(), RenderTextureLayout::COPY_DEST};
        list.barriers(rhi::RenderBarrierStage::COPY, nullptr, 0, &toCopy, 1);
        list.copyTextureRegion(Location::Subresource(texels.get()),
                               Location::PlacedFootprint(texelData.get(), ColorFormat, width, 2, 1, width));
        const rhi::RenderTextureBarrier toRead{texels.get(), RenderTextureLayout::SHADER_READ};
        list.barriers(rhi::RenderBarrierStage::GRAPHICS, nullptr, 0, &toRead, 1);
        for (size_t k = 0; k < extra.size(); k++) {
            const TableTexture& t = frame.textures[k];
            const rhi::RenderTextureBarrier toCopyExtra{extra[k].get(), RenderTextureLayout::COPY_DEST};
            list.barriers(rhi::RenderBarrierStage::COPY, nullptr, 0, &toCopyExtra, 1);
            uint64_t offset = 0;
            for (uint32_t level = 0; level < t.mipLevels; level++) {
                const uint32_t w = std::max(t.width >> level, 1u), h = std::max(t.height >> level, 1u);
                list.copyTextureRegion(Location::Subresource(extra[k].get(), level),
                                       Location::PlacedFootprint(extraData[k].get(), ColorFormat, w, h, 1, w, offset));
                offset += uint64_t(w) * h * 4;
            }
            const rhi::RenderTextureBarrier toReadExtra{extra[k].get(), RenderTextureLayout::SHADER_READ};
            list.barriers(rhi::RenderBarrierStage::GRAPHICS, nullptr, 0, &toReadExtra, 1);
        }
        for (size_t k = 0; k < tmem.size(); k++) {
            const uint32_t bytes = uint32_t(frame.tmemTextures[k].size());
            const rhi::RenderTextureBarrier toCopyTMEM{tmem[k].get(), RenderTextureLayout::COPY_DEST};
            list.barriers(rhi::RenderBarrierStage::COPY, nullptr, 0, &toCopyTMEM, 1);
            list.copyTextureRegion(Location::Subresource(tmem[k].get()),
                                   Location::PlacedFootprint(tmemData[k].get(), RenderFormat::R8_UINT, bytes, 1, 1, bytes));
            const rhi::RenderTextureBarrier toReadTMEM{tmem[k].get(), RenderTextureLayout::SHADER_READ};
            list.barriers(rhi::RenderBarrierStage::GRAPHICS, nullptr, 0, &toReadTMEM, 1);
        }
        // Memory and background depth, then the depth as the draws use it.
        const rhi::RenderTextureBarrier toTargets[] = {{color.get(), RenderTextureLayout::COLOR_WRITE},
                                                       {depth.get(), RenderTextureLayout::DEPTH_WRITE}};
        list.barriers(rhi::RenderBarrierStage::GRAPHICS, nullptr, 0, toTargets, 2);
        list.setFramebuffer(writable.get());
        list.clearColor(0, {frame.memory[0], frame.memory[1], frame.memory[2], frame.memory[3]});
        list.clearDepthStencil(true, false, frame.backgroundDepth, 0);
        if (frame.depthReadOnly) {
            const rhi::RenderTextureBarrier toRead{depth.get(), RenderTextureLayout::DEPTH_READ};
            list.barriers(rhi::RenderBarrierStage::GRAPHICS, nullptr, 0, &toRead, 1);
            list.setFramebuffer(readOnly.get());
        }
        list.setGraphicsPipelineLayout(state->layout.get());
        list.setGraphicsDescriptorSet(common.descriptorSet.get(), 0);
        list.setGraphicsDescriptorSet(tables.color->descriptorSet.get(), 1);
        list.setGraphicsDescriptorSet(tables.tmem->descriptorSet.get(), 2);
        list.setGraphicsDescriptorSet(framebufferSet.get(), 3);
        const rhi::RenderVertexBufferView views[] = {
            {{positionBuffer.get(), 0}, uint32_t(positions.size() * 4)},
            {{texcoordBuffer.get(), 0}, uint32_t(texcoords.size() * 4)},
            {{colorBuffer.get(), 0}, uint32_t(colors.size() * 4)}};
        list.setVertexBuffers(0, views, 3, RE64::RasterInputSlots);
        for (uint32_t i = 0; i < repeats * rowCount; i++) {
            const uint32_t r = i % rowCount;
            const rhi::RenderViewport viewport{float(r * rowWidth), 0, float(rowWidth), float(height), 0, 1};
            const rhi::RenderRect scissor{int32_t(r * rowWidth), 0, int32_t((r + 1) * rowWidth), int32_t(height)};
            list.setViewports(&viewport, 1);
            list.setScissors(&scissor, 1);
            list.setPipeline(pipelines[r]);
            RE64::interop::RasterParams push = rows[r].geometry ? rows[r].geometry->push : RE64::interop::RasterParams{};
            push.renderIndex = r;
            list.setGraphicsPushConstants(0, &push, 0, sizeof(push));
            list.drawInstanced(3, 1, 3 * r, 0);
        }
    });
    if (seconds != nullptr) {
        *seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    // The resolve goes in a list of its own: recorded after the draws in the same list, the
    // rasteriser's resolve trips over the draws' state.
    gpu.run([&](rhi::RenderCommandList& list) {
        if (resolved != nullptr) {
            const rhi::RenderTextureBarrier toResolve[] = {{color.get(), RenderTextureLayout::RESOLVE_SOURCE},
                                                           {resolved.get(), RenderTextureLayout::RESOLVE_DEST}};
            list.barriers(rhi::RenderBarrierStage::COPY, nullptr, 0, toResolve, 2);
            list.resolveTexture(resolved.get(), color.get());
        }
    });
    return dwg::test::read_back_image(device, *gpu.queue, resolved != nullptr ? *resolved : *color, ColorFormat, width, 1);
}

} // namespace raster_test
