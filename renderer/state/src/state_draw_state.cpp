#include "re64/frame/draw_state_tiles.hpp"
#include "re64/common/emulation_switches.hpp"
#include "re64/state/state.hpp"
#include "re64/frame/workload.hpp"
#include "rhi/render_interface.hpp"

#include <algorithm>

namespace RE64 {

namespace {

using namespace DrawStateTiles;

// The call tile and GPU tile of RDP tile `t`; the GPU tile is left alone when the descriptor is unset.
void fillTile(State& state, bool copyWithGPU, uint32_t t, DrawCallTile& callTile, interop::RDPTile& rdpTile) {
    const RDP& rdp = *state.rdp;
    const LoadTile& tile = rdp.tiles[t];
    if (tile.line == 0) {
        callTile.valid = false;
        return;
    }
    callTile = DrawCallTile{};
    callTile.tile = tile;
    callTile.valid = true;
    callTile.uiAlphaScope = rdp.uiAlphaScopeDepth != 0;
    callTile.tlutMode = state.drawCall.otherMode.H & TLUTModeMask;
    // 32-bit RGBA rows hold twice the texels, half in each TMEM half.
    callTile.lineWidth = static_cast<uint16_t>(uint32_t(tile.line) << (4 - tile.siz + (tile.isRGBA32() ? 1 : 0)));
    callTile.width = sampledSize(tile.uls, tile.lrs, tile.masks, tile.cms);
    callTile.height = sampledSize(tile.ult, tile.lrt, tile.maskt, tile.cmt);
    callTile.exceedsTMEM = exceedsTMEM(tile, callTile.tlutMode, callTile.width, callTile.height);

    rdpTile = gpuTile(tile, state.drawCall.textureOn);
    const TMEMRange range = tmemRange(tile, callTile.tlutMode, callTile.width, callTile.height);
    const FramebufferManager::RegionCheck check =
        state.framebufferManager.checkRegionsTMEM(range.start, range.end, callTile.lineWidth, tile.siz, tile.fmt,
                                                  tile.uls, callTile.tlutMode != 0, tile.palette);
    callTile.syncTMEM = check.unsynchronized;
    if (check.tileCopyId != 0 && copyWithGPU) {
        callTile.fromFramebuffer = true;
        callTile.textureHash = check.tileCopyId;
        callTile.framebufferTile[0] = static_cast<uint16_t>(check.width);
        callTile.framebufferTile[1] = static_cast<uint16_t>(check.height);
        callTile.framebufferSiz = check.siz;
        callTile.framebufferFmt = check.fmt;
        callTile.reinterpret = callTile.tlutMode != 0 || check.reinterpret;
        rdpTile.nativeSampler = 0;
        return;
    }
    callTile.textureHash = rdp.tileReplacementHashes[t];
    if (callTile.syncTMEM) {
        Workload& workload = state.currentWorkload();
        if (workload.fbPairCount > 0) {
            workload.fbPairs[workload.currentFramebufferPairIndex()].syncRegionsTMEM = true;
        }
    }
    const rhi::RenderDevice* device = state.external.device;
    const bool honoured = device == nullptr || nativeSamplersHonoured(device->getDescription());
    rdpTile.nativeSampler = honoured ? nativeSampler(tile) : 0;
}

void loadTiles(State& state, bool copyWithGPU) {
    DrawCall& call = state.drawCall;
    Workload& workload = state.currentWorkload();
    DrawData& data = workload.drawData;
    // The call's combine holds the command's first word in H.
    call.tileCount = tileCount(call.colorCombiner.H, call.colorCombiner.L, call.otherMode.H, call.textureLevels);
    if (call.tileCount != 0) {
        call.tileIndex = static_cast<uint32_t>(data.rdpTiles.size());
        const size_t end = size_t(call.tileIndex) + call.tileCount;
        data.rdpTiles.resize(end);
        data.callTiles.resize(end);
        for (uint32_t i = 0; i < call.tileCount; ++i) {
            const uint32_t t = (uint32_t(call.textureTile) + i) & 7u;
            fillTile(state, copyWithGPU, t, data.callTiles[call.tileIndex + i], data.rdpTiles[call.tileIndex + i]);
        }
    }
    // The range ends at the newest load and keeps the loads made since the call was last closed.
    // A list emptied under the cursor, or a range older than the workload, cannot wrap around.
    const uint32_t size = static_cast<uint32_t>(data.loadOperations.size());
    const uint32_t cursor = std::min(workload.loadOperationCursor, size);
    const uint32_t kept = std::min(call.loadOperations.count, cursor);
    call.loadOperations.first = cursor - kept;
    call.loadOperations.count = kept + (size - cursor);
    workload.loadOperationCursor = size;
}

} // namespace

void State::loadDrawState() {
    const bool copyWithGPU = external.emulatorConfig == nullptr || external.emulatorConfig->copyWithGPU;
    const RDP& r = *rdp;
    const RSP& s = *rsp;
    DrawCall& call = drawCall;
    interop::RDPParams& params = call.rdpParams;
    const auto changed = [this](DrawAttribute attribute) { return drawStatus.isChanged(attribute); };

    if (changed(DrawAttribute::Combine)) {
        // The RDP keeps the command's first word in L, the call in H.
        call.colorCombiner.H = r.combine().L;
        call.colorCombiner.L = r.combine().H;
    }
    if (changed(DrawAttribute::OtherMode)) {
        call.otherMode.L = r.otherMode.L;
        call.otherMode.H = r.otherMode.H;
    }
    if (changed(DrawAttribute::GeometryMode)) {
        call.geometryMode = s.geometryMode();
    }
    if (changed(DrawAttribute::PrimColor)) {
        params.primColor = r.primColor();
        params.primLOD = {r.primLOD().x, r.primLOD().y};
    }
    if (changed(DrawAttribute::PrimDepth)) {
        params.primDepth = {r.primDepth().x, r.primDepth().y};
    }
    if (changed(DrawAttribute::EnvColor)) {
        params.envColor = r.envColor();
    }
    if (changed(DrawAttribute::FogColor)) {
        params.fogColor = r.fogColor();
    }
    if (changed(DrawAttribute::FillColor)) {
        call.fillColor = r.fillColor();
    }
    if (changed(DrawAttribute::BlendColor)) {
        params.blendColor = r.blendColor();
    }
    if (changed(DrawAttribute::Convert)) {
        std::copy(r.convertK.begin(), r.convertK.end(), std::begin(params.convertK));
    }
    if (changed(DrawAttribute::Key)) {
        params.keyCenter = r.keyCenter;
        params.keyScale = r.keyScale;
    }
    if (changed(DrawAttribute::Scissor)) {
        call.scissorRect = r.scissor();
        call.scissorMode = r.scissorMode();
        call.scissorOrigins = {r.scissorLeftOrigins[r.scissorStackSize - 1], r.scissorRightOrigins[r.scissorStackSize - 1]};
    }
    if (changed(DrawAttribute::Combine) || changed(DrawAttribute::Texture) || changed(DrawAttribute::OtherMode)) {
        loadTiles(*this, copyWithGPU);
    }
    if (changed(DrawAttribute::Lights)) {
        drawCallLights = s.lightCount > 0;
    }
    if (changed(DrawAttribute::ObjRenderMode)) {
        call.objRenderMode = s.objRenderMode;
    }
    if (changed(DrawAttribute::Extended)) {
        call.testZ = static_cast<DrawCall::TestZ>(s.vertexTestZState);
        call.testZIndex = s.vertexTestZIndex;
    }
    if (changed(DrawAttribute::ExtendedDrawFlags)) {
        call.extendedFlags = DrawExtendedFlags(r.extendedFlags);
    }
    drawStatus.clearChanges();
}

} // namespace RE64
