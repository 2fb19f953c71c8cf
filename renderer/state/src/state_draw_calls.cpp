#include "re64/frame/draw_call_rules.hpp"
#include "re64/hle/interpreter.hpp"
#include "re64/state/state.hpp"
#include "re64/frame/workload.hpp"
#include "re64/state/water_trace.hpp"

#include <stdexcept>

namespace RE64 {

namespace {

constexpr uint32_t GeometryModeLighting = 0x20000u;
constexpr uint32_t GeometryModePointLighting = 0x400000u;

const GBI* currentTable(const State& state) {
    return state.external.interpreter == nullptr ? nullptr : state.external.interpreter->currentGBI;
}

// Modern lighting: the call's candidate and lit flags, and the workload's flag when it qualifies.
void markModernLighting(State& state, Workload& workload, const FramebufferPair& pair, GameCall& gameCall) {
    if (pair.projectionCount == 0) {
        return;
    }
    const Projection::Type type = pair.projections[pair.projectionCount - 1].type;
    if (!modernLightingCandidate(gameCall.callDesc, type, state.rdp->modernLightingScene)) {
        return;
    }
    gameCall.modernLightingCandidate = 1;
    gameCall.modernLightingLit = gameCall.callDesc.geometryMode & GeometryModeLighting;
    workload.modernLightingScene = true;
}

void recordSpriteDrawCall(State& state, const Workload& workload, const FramebufferPair& pair) {
    SpriteCommand& sprite = state.spriteCommand;
    if (sprite.address == 0) {
        return;
    }
    if (sprite.callCount == 0) {
        sprite.fbPairIndex = workload.fbPairCount - 1;
        sprite.projectionIndex = pair.projectionCount - 1;
        sprite.gameCallIndex = pair.projections[pair.projectionCount - 1].gameCallCount - 1;
    }
    ++sprite.callCount;
}

void processLights(State& state, FramebufferPair& pair) {
    if (!state.drawCallLights) {
        return;
    }
    const GBI* table = currentTable(state);
    const bool pointLighting = table != nullptr && table->pointLighting != 0 &&
                               (state.rsp->geometryMode() & GeometryModePointLighting) != 0;
    LightManager& lights = pair.projections[pair.projectionCount - 1].lightManager;
    const uint8_t count = state.rsp->lightCount;
    for (uint8_t i = 0; i < count; ++i) {
        lights.processLight(state, i, pointLighting);
    }
    lights.processAmbientLight(state, count);
}

void countTestZIndices(State& state, Workload& workload, const DrawCall& call) {
    switch (call.testZ) {
    case DrawCall::TestZ::Begin:
        state.vertexTestZActive = true;
        break;
    case DrawCall::TestZ::End:
        state.vertexTestZActive = false;
        break;
    case DrawCall::TestZ::None:
        if (state.vertexTestZActive) {
            workload.testZIndexCount += 3 * call.triangleCount;
        }
        break;
    }
}

// Ready for the next geometry; every loaded attribute stays.
void reopenDrawCall(DrawCall& call) {
    call.rectScale = {};
    call.loadOperations = {};
    call.minWorldIndex = DrawCall::NoMinWorldIndex;
    call.maxWorldIndex = 0;
    call.triangleCount = 0;
    call.triangleExtra = 0;
    call.modernLightingEligible = 0;
}

} // namespace

bool State::checkDrawState() {
    const bool changed = drawStatus.isChanged();
    if (changed && drawCall.triangleCount != 0) {
        flush();
    }
    return changed;
}

void State::flush() {
    if (drawCall.triangleCount == 0) {
        return;
    }
    Workload& workload = currentWorkload();
    if (workload.fbPairCount == 0) {
        throw std::logic_error("Draw call closed without a framebuffer pair");
    }
    FramebufferPair& pair = workload.fbPairs[uint32_t(workload.currentFramebufferPairIndex())];

    drawCall.cullBothMask = rsp->cullBothMask;
    drawCall.shadingSmoothMask = rsp->shadingSmoothMask;
    drawCall.NoN = rsp->NoN;
    drawCall.drawStatus = drawStatus.changed;
    drawCall.callIndex = workload.drawCallCount++;
    drawCall.earlyFarClip = simulatesEarlyFarClip(currentTable(*this));
    traceWaterDraw(*this, workload, drawCall, pair);

    GameCall gameCall;
    gameCall.callDesc = drawCall;
    markModernLighting(*this, workload, pair, gameCall);
    pair.addGameCall(gameCall);
    recordSpriteDrawCall(*this, workload, pair);
    processLights(*this, pair);
    countTestZIndices(*this, workload, drawCall);
    reopenDrawCall(drawCall);
}

void State::startSpriteCommand(uint64_t address) {
    if (spriteCommand.address == address) {
        return;
    }
    flush();
    spriteCommand.callCount = 0;
    spriteCommand.address = address;
}

void State::endSpriteCommand() {
    if (spriteCommand.address == 0) {
        return;
    }
    flush();
    if (spriteCommand.callCount != 0) {
        currentWorkload().spriteCommands.push_back(spriteCommand);
    }
    spriteCommand.address = 0;
}

} // namespace RE64
