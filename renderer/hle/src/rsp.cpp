#include "re64/hle/rsp.hpp"

#include "re64/hle/display_list_sink.hpp"
#include "re64/gbi/rdram.hpp"

#include <cmath>

namespace RE64 {

RSP::RSP(DisplayListSink* state_) : state(state_) { reset(); }

void RSP::reset() {
    modelViewStackSize = 1;
    projectionStackSize = 1;
    viewportStackSize = 1;
    otherModeStackSize = 1;
    geometryModeStackSize = 1;
    modelViewStack.fill(float4x4());
    modelViewAddressStack.fill(0);
    modelViewPhysicalAddressStack.fill(0);
    viewMatrixStack[0] = float4x4();
    projMatrixStack[0] = float4x4();
    viewProjMatrixStack[0] = float4x4();
    invViewProjMatrixStack[0] = float4x4();
    vertices.fill(Record16{});
    vertexIndices.fill(0);
    usedVertexSlots.reset();
    vertexSlotWorkloads.fill(NoWorkload);
    lights.fill(Record16{});
    segments.fill(0);
    clipRatios = {1, 1, -1, -1};
    viewProjIndex = 0;
    worldIndex = 0;
    fogIndex = 0;
    lightIndex = 0;
    lookAtIndex = 0;
    lightCount = 0;
    fogChanged = 1;
    lookAtChanged = 1;
    lightsChanged = 0;
    projectionChanged = 0;
    invViewProjValid = 0;
    viewportChanged = 0;
    modelViewProjMatrix = float4x4();
    modelViewProjChanged = 0;
    modelViewProjInserted = 0;
    currentProjectionIndex = -1;
    numLights = 0;
    vertexColorTableAddress = 0;
    fog = FogSettings();
    texture = TextureSettings();
    otherModeStack[0] = OtherModeLevel{0, OtherModeHighDefault};
    geometryModeStack[0] = GeometryModeDefault;
    clearExtended();
}

void RSP::recordAgainInNewWorkload() {
    // A world transform in force is recorded again from the product the RSP holds, which also keeps
    // a product the game inserted directly.
    if (worldIndex != 0 && modelViewProjChanged == 0) {
        modelViewProjInserted = 1;
    }
    if (viewProjIndex != 0) {
        projectionChanged = 1;
    }
    worldIndex = 0;
    viewProjIndex = 0;
    currentProjectionIndex = -1;
    lightsChanged = 1;
    fogChanged = 1;
    lookAtChanged = 1;
}

void RSP::clearExtended() {
    vertexTestZState = 0;
    vertexTestZIndex = 0;
    viewportAlign = ViewportAlign();
    viewportOriginStack[0] = 0x800;
    modelViewGroupStackSize = 1;
    modelViewGroupStack[0] = TransformGroup();
    modelViewGroupChanged = 0;
    modelViewGroupIndex = 0;
    projectionGroupStackSize = 1;
    projectionGroupStack[0] = TransformGroup();
    projectionGroupChanged = 0;
    projectionGroupIndex = 0;
    const float4x4 identity = float4x4::identity();
    extendedViewMatrix = identity;
    extendedProjMatrix = identity;
    extendedViewProjMatrix = identity;
    extendedViewProjRows = {identity[0], identity[1], identity[2]};
    invExtendedViewMatrix = identity;
    invExtendedProjMatrix = identity;
    invExtendedViewProjMatrix = identity;
    vertexSegments.fill(VertexSegment());
    extendedForceBranch = 0;
    invalidateRetainedCameras();
}

void RSP::setGBI(const GBI* gbi) {
    const auto constant = [gbi](F3DENUM key) {
        const auto found = gbi->constants.find(key);
        return found != gbi->constants.end() ? found->second : 0u;
    };
    NoN = gbi->NoN;
    cullBothMask = constant(F3DENUM::CullBoth);
    cullFrontMask = constant(F3DENUM::CullFront);
    projMask = constant(F3DENUM::MtxProjection);
    loadMask = constant(F3DENUM::MtxLoad);
    pushMask = constant(F3DENUM::MtxPush);
    shadingSmoothMask = constant(F3DENUM::ShadingSmooth);
}

uint32_t RSP::translated(uint32_t address) const { return segments[(address >> 24) & 15] + (address & 0xFFFFFF); }

uint32_t RSP::fromSegmented(uint32_t address) const {
    if (state->extendedRDRAM && (address & 0x80000000u) != 0) {
        return address;
    }
    return translated(address);
}

uint32_t RSP::masked(uint32_t address, uint32_t mask) const {
    if (state->extendedRDRAM) {
        if ((address & 0x80000000u) != 0) {
            return address - 0x80000000u;
        }
        const uint32_t t = translated(address);
        return (t & 0x80000000u) != 0 ? t - 0x80000000u : t & mask;
    }
    return translated(address) & mask;
}

uint32_t RSP::fromSegmentedMasked(uint32_t address) const { return masked(address, 0xFFFFF8); }

uint32_t RSP::fromSegmentedMaskedQZ(uint32_t address) const { return masked(address, 0xFFFFFC); }

RDRAM RSP::rdram() const { return state->checkedRDRAM(); }

void RSP::setSegment(uint32_t segment, uint32_t base) { segments[segment & 15] = base; }

void RSP::setColorImage(uint8_t fmt, uint8_t siz, uint16_t width, uint32_t address) {
    state->rdp->setColorImage(fmt, siz, width, fromSegmented(address));
}

void RSP::setTextureImage(uint8_t fmt, uint8_t siz, uint16_t width, uint32_t address) {
    state->rdp->setTextureImage(fmt, siz, width, fromSegmented(address));
}

void RSP::setDepthImage(uint32_t address) { state->rdp->setDepthImage(fromSegmented(address)); }

void RSP::setVertexColorQZ(uint32_t address) { vertexColorTableAddress = fromSegmentedMasked(address); }

void RSP::setViewport(uint32_t address) {
    setViewport(address, viewportAlign.origin, viewportAlign.offsetX, viewportAlign.offsetY);
}

void RSP::setViewport(uint32_t address, uint16_t origin, int16_t offsetX, int16_t offsetY) {
    // Scale x, y, z, pad, translate x, y, z, pad; read whole before anything changes.
    const RDRAM memory = rdram();
    const uint32_t base = fromSegmentedMasked(address);
    memory.checked(base, 16);
    int16_t v[8];
    for (uint32_t i = 0; i < 8; ++i) {
        v[i] = static_cast<int16_t>(memory.readHalf(base + 2 * i));
    }
    interop::RSPViewport& viewport = viewportStack[viewportStackSize - 1];
    viewport.scale = {v[0] / 4.0f, v[1] / 4.0f, v[2] / 1024.0f};
    viewport.translate = {static_cast<float>(state->rdp->movedFromOrigin(v[4], origin) + offsetX) / 4.0f,
                          static_cast<float>(v[5] + offsetY) / 4.0f, v[6] / 1024.0f};
    viewportOriginStack[viewportStackSize - 1] = origin;
    viewportChanged = 1;
}

void RSP::pushViewport() {
    if (viewportStackSize < StackCapacity) {
        viewportStack[viewportStackSize] = viewportStack[viewportStackSize - 1];
        viewportOriginStack[viewportStackSize] = viewportOriginStack[viewportStackSize - 1];
        ++viewportStackSize;
    }
}

void RSP::popViewport() {
    if (viewportStackSize > 1) {
        --viewportStackSize;
        viewportChanged = 1;
    }
}

void RSP::setViewportAlign(uint16_t origin, int16_t offsetX, int16_t offsetY) {
    viewportAlign = ViewportAlign{origin, offsetX, offsetY};
}

void RSP::setClipRatioEdge(uint32_t edge, int16_t ratio) {
    if (edge < clipRatios.size()) {
        clipRatios[edge] = ratio;
        viewportChanged = 1;
    }
}

void RSP::setClipRatioAll(int16_t ratio) {
    const int16_t negated = static_cast<int16_t>(-ratio);
    clipRatios = {ratio, ratio, negated, negated};
    viewportChanged = 1;
}

void RSP::setLight(uint32_t index, uint32_t address) {
    if (index >= LightCapacity) {
        return;
    }
    const RDRAM memory = rdram();
    const uint32_t base = fromSegmentedMasked(address);
    memory.checked(base, 16);
    Record16 record;
    for (uint32_t i = 0; i < 4; ++i) {
        record[i] = memory.readWord(base + 4 * i);
    }
    lights[index] = record;
    lightsChanged = 1;
}

void RSP::setLightColor(uint32_t index, uint32_t color) {
    if (index >= LightCapacity) {
        return;
    }
    lights[index][0] = color;
    lights[index][1] = color;
    lightsChanged = 1;
}

void RSP::setLightCount(uint32_t count) {
    // Vertex loading reads count + 1 records, so 7 is the most the eight records hold.
    if (count >= LightCapacity) {
        return;
    }
    numLights = count;
    lightsChanged = 1;
}

void RSP::setLookAt(uint32_t axis, uint32_t address) {
    const RDRAM memory = rdram();
    const uint32_t base = fromSegmentedMasked(address);
    memory.checked(base, 16);
    const float3 direction(static_cast<int8_t>(memory.readByte(base + 8)), static_cast<int8_t>(memory.readByte(base + 9)),
                           static_cast<int8_t>(memory.readByte(base + 10)));
    const bool zero = direction.x == 0.0f && direction.y == 0.0f && direction.z == 0.0f;
    lookAt[axis == 1 ? 1 : 0] = zero ? float3() : normalize(direction);
    lookAtChanged = 1;
}

void RSP::setLookAtVectors(const interop::float3& x, const interop::float3& y) {
    lookAt = {x, y};
    lookAtChanged = 1;
}

void RSP::setFog(int16_t mul, int16_t offset) {
    fog = FogSettings{static_cast<float>(mul), static_cast<float>(offset)};
    fogChanged = 1;
}

void RSP::setPerspNorm(uint32_t) {}

void RSP::setTexture(uint8_t tile, uint8_t level, uint8_t on, uint16_t scaleS, uint16_t scaleT) {
    texture = TextureSettings{tile, static_cast<uint8_t>(level + 1), on, scaleS, scaleT};
}

void RSP::setGeometryTop(uint32_t value) {
    uint32_t& top = geometryModeStack[geometryModeStackSize - 1];
    if (top != value) {
        top = value;
        state->updateDrawStatusAttribute(DrawAttribute::GeometryMode);
    }
}

void RSP::setGeometryMode(uint32_t bits) { setGeometryTop(geometryMode() | bits); }

void RSP::clearGeometryMode(uint32_t bits) { setGeometryTop(geometryMode() & ~bits); }

void RSP::modifyGeometryMode(uint32_t andMask, uint32_t orBits) { setGeometryTop((geometryMode() & andMask) | orBits); }

void RSP::pushGeometryMode() {
    if (geometryModeStackSize < StackCapacity) {
        geometryModeStack[geometryModeStackSize] = geometryModeStack[geometryModeStackSize - 1];
        ++geometryModeStackSize;
    }
}

void RSP::popGeometryMode() {
    if (geometryModeStackSize > 1) {
        const uint32_t removed = geometryModeStack[geometryModeStackSize - 1];
        --geometryModeStackSize;
        if (geometryMode() != removed) {
            state->updateDrawStatusAttribute(DrawAttribute::GeometryMode);
        }
    }
}

void RSP::updateRDPOtherMode() { state->rdp->setOtherMode(otherMode().H, otherMode().L); }

void RSP::setOtherMode(uint32_t high, uint32_t low) {
    otherModeStack[otherModeStackSize - 1] = OtherModeLevel{low, high};
    updateRDPOtherMode();
}

namespace {

// (length) bits at (shift), in 64 bits so that a length of 32 covers the whole word.
uint32_t fieldMask(uint32_t length, uint32_t shift) {
    const uint64_t bits = length >= 64 ? ~uint64_t(0) : (uint64_t(1) << length) - 1;
    return shift >= 64 ? 0u : static_cast<uint32_t>(bits << shift);
}

} // namespace

void RSP::setOtherModeL(uint32_t length, uint32_t shift, uint32_t data) {
    uint32_t& low = otherModeStack[otherModeStackSize - 1].L;
    low = (low & ~fieldMask(length, shift)) | data;
    updateRDPOtherMode();
}

void RSP::setOtherModeH(uint32_t length, uint32_t shift, uint32_t data) {
    uint32_t& high = otherModeStack[otherModeStackSize - 1].H;
    high = (high & ~fieldMask(length, shift)) | data;
    updateRDPOtherMode();
}

void RSP::pushOtherMode() {
    if (otherModeStackSize < StackCapacity) {
        const int32_t top = otherModeStackSize - 1;
        rdpOtherModeStack[top] = OtherModeLevel{state->rdp->otherMode.L, state->rdp->otherMode.H};
        otherModeStack[top + 1] = otherModeStack[top];
        ++otherModeStackSize;
    }
}

void RSP::popOtherMode() {
    if (otherModeStackSize > 1) {
        --otherModeStackSize;
        const OtherModeLevel& saved = rdpOtherModeStack[otherModeStackSize - 1];
        state->rdp->setOtherMode(saved.H, saved.L);
    }
}

void RSP::setObjRenderMode(uint32_t mode) {
    objRenderMode = mode;
    state->updateDrawStatusAttribute(DrawAttribute::ObjRenderMode);
}

void RSP::setNoN(bool value) {
    const uint8_t flag = value ? 1 : 0;
    if (NoN != flag) {
        state->flush();
        NoN = flag;
    }
}

void RSP::setVertexSegmentV1(bool enabled, uint32_t segment, uint32_t dataAddress, uint32_t vertexAddress) {
    if (segment < vertexSegments.size()) {
        vertexSegments[segment] = VertexSegment{dataAddress, vertexAddress, static_cast<uint8_t>(enabled ? 1 : 0)};
    }
}

} // namespace RE64
