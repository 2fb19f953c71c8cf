#include "re64/state/draw_call_pass.hpp"

#include "re64/frame/blender_class.hpp"
#include "re64/frame/draw_call_tile_check.hpp"
#include "re64/frame/draw_state_tiles.hpp"
#include "re64/passes/raster_shader_cache.hpp"
#include "re64/frame/workload.hpp"

#include <algorithm>

namespace RE64 {

namespace {

// Render-flag inputs of one call; its tiles are the workload's entries from tileIndex on, cut
// short where the lists end.
RenderFlagInputs flagInputs(const DrawCallPassSettings& settings, const Projection& projection,
                            const DrawCall& call, const DrawData& data) {
    RenderFlagInputs in;
    in.ccW0 = call.colorCombiner.H; // the command's first word
    in.ccW1 = call.colorCombiner.L;
    in.omL = call.otherMode.L;
    in.omH = call.otherMode.H;
    in.rectangleProjection = projection.type == Projection::Type::Rectangle;
    in.usesViewport = projection.usesViewport();
    in.NoN = call.NoN;
    in.geometryMode = call.geometryMode;
    in.cullBothMask = call.cullBothMask;
    in.shadingSmoothMask = call.shadingSmoothMask;
    in.extendedFlags = call.extendedFlags;
    in.identityRectScale = call.identityRectScale();
    in.threePointFiltering = settings.threePointFiltering;
    in.upscale2D = settings.upscale2D;
    in.scaleLOD = settings.scaleLOD;
    in.hdr = settings.hdr;
    in.sampleCount = settings.sampleCount;
    const size_t available = std::min(data.callTiles.size(), data.rdpTiles.size());
    if (call.tileIndex < available) {
        in.tileCount = static_cast<uint32_t>(std::min<size_t>(call.tileCount, available - call.tileIndex));
        in.callTiles = data.callTiles.data() + call.tileIndex;
        in.rdpTiles = data.rdpTiles.data() + call.tileIndex;
    }
    return in;
}

} // namespace

void describeDrawCalls(Workload& workload, const DrawCallPassSettings& settings, RasterShaderCache* shaderCache) {
    DrawData& data = workload.drawData;
    checkDrawCallTiles(data.callTiles, settings.developerMode, workload.commandWarnings);

    uint32_t faceCounter = static_cast<uint32_t>(workload.drawDataRanges[FaceIndicesRange].first);
    uint32_t rdpVertexCounter = static_cast<uint32_t>(workload.drawDataRanges[RDPPositionsRange].first / 4);
    forEachProjection(workload, [&](uint32_t p, uint32_t j, FramebufferPair& pair, Projection& projection) {
        for (uint32_t c = 0; c < projection.gameCallCount; ++c) {
            GameCall& gameCall = projection.gameCalls[c];
            const DrawCall& call = gameCall.callDesc;
            gameCall.interpolationEnabled = 1;
            gameCall.highlightColor = 0;
            if (projection.usesViewport()) {
                gameCall.faceIndicesStart = faceCounter;
                faceCounter += 3 * call.triangleCount;
            } else {
                gameCall.rdpVertexStart = rdpVertexCounter;
                rdpVertexCounter += 3 * call.triangleCount;
            }

            const RenderFlagInputs inputs = flagInputs(settings, projection, call, data);
            const RenderFlagResult flags = renderFlags(inputs);
            if (flags.needsTMEMSync) {
                pair.syncRegionsTMEM = true;
            }
            if (settings.developerMode && flags.unusualBlender) {
                CommandWarning warning = CommandWarning::format("%s", UnusualBlenderWarning);
                warning.kind = CommandWarning::DrawCall;
                warning.indices[0] = p;
                warning.indices[1] = j;
                warning.indices[2] = c;
                workload.commandWarnings.push_back(std::move(warning));
            }

            ShaderDescription& description = gameCall.shaderDesc;
            description.ccL = inputs.ccW0;
            description.ccH = inputs.ccW1;
            description.omL = call.otherMode.L;
            description.omH = call.otherMode.H;
            description.flags = flags.flags;
            description.simulateF3DEarlyFarClip = call.earlyFarClip ? 1 : 0;
            const bool fills = DrawStateTiles::cycleType(call.otherMode.H) == DrawStateTiles::CycleType::Fill;
            if (!fills && shaderCache != nullptr) {
                shaderCache->submit(description);
            }

            data.rdpParams.push_back(call.rdpParams);
            interop::RenderParams& render = data.renderParams.emplace_back();
            render.ccL = description.ccL;
            render.ccH = description.ccH;
            render.omL = description.omL;
            render.omH = description.omH;
            render.flags = description.flags;
            render.simulateF3DEarlyFarClip = description.simulateF3DEarlyFarClip;
        }
    });
}

} // namespace RE64
