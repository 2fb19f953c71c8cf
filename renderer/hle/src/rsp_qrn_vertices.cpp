#include "re64/hle/rsp.hpp"

#include "qrn_traces.hpp"

#include "re64/hle/display_list_sink.hpp"
#include "re64/hle/draw_data.hpp"
#include "re64/gbi/rdram.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace RE64 {

namespace {

constexpr uint64_t QRNVertexMemoryEnd = 0x800000;
constexpr uint32_t QRNRecordBytes = 10;
// The tracer payload: two endpoints, a width, a schema word and a 64-bit effect identity.
constexpr uint32_t TracerBytes = 40;
constexpr uint32_t TracerTag = 0x44545201u; // "DTR", version 1
constexpr uint32_t TracerClassMarker = 0xAu;
// Viewport scales from here on are whole numbers as floats already.
constexpr float WholeFloatLimit = 8388608.0f;

// A slot in the 16-byte layout as RDRAM words: x and y, z and the flag, s and t, the colour.
RSP::Record16 slotRecord(int16_t x, int16_t y, int16_t z, uint32_t rgba) {
    return {(uint32_t(uint16_t(x)) << 16) | uint16_t(y), uint32_t(uint16_t(z)) << 16, 0u, rgba};
}

// Records are packed at any byte address, so every field is read on its own.
RSP::Record16 readQRNRecord(const RDRAM& memory, uint64_t r) {
    const uint32_t rgba = (uint32_t(memory.readByte(r + 6)) << 24) | (uint32_t(memory.readByte(r + 7)) << 16) |
                          (uint32_t(memory.readByte(r + 8)) << 8) | memory.readByte(r + 9);
    return slotRecord(int16_t(memory.readHalf(r)), int16_t(memory.readHalf(r + 2)), int16_t(memory.readHalf(r + 4)),
                      rgba);
}

struct TracerPayload {
    float3 start;
    float3 end;
    float width = 0.0f;
    uint32_t schema = 0;
    uint64_t identity = 0;
};

TracerPayload readTracer(const RDRAM& memory, uint64_t address) {
    memory.checked(address, TracerBytes);
    TracerPayload p;
    p.start = float3(memory.readFloat(address), memory.readFloat(address + 4), memory.readFloat(address + 8));
    p.end = float3(memory.readFloat(address + 12), memory.readFloat(address + 16), memory.readFloat(address + 20));
    p.width = memory.readFloat(address + 24);
    p.schema = memory.readWord(address + 28);
    p.identity = (uint64_t(memory.readWord(address + 32)) << 32) | memory.readWord(address + 36);
    return p;
}

bool finite(const float3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

float wholeScale(float scale) { return std::fabs(scale) < WholeFloatLimit ? std::floor(scale) : scale; }

// Moves a, which lies behind the near limit p, along the segment towards b until its w is p;
// z is left where it was, only x, y and w matter for the screen direction.
float4 towardNear(float4 a, const float4& b, float p) {
    const float t = (p - a.w) / (b.w - a.w);
    a.x += (b.x - a.x) * t;
    a.y += (b.y - a.y) * t;
    a.w = p;
    return a;
}

// The screen-space half width (u, v) of a tracer from S to E whose width is given in pixels; zero
// when both ends lie behind the near limit.
float2 tracerHalfWidth(float4 s, float4 e, float nearLimit, float sx, float sy, float width) {
    if (!(nearLimit > 0.0f) || (s.w < nearLimit && e.w < nearLimit)) {
        return float2();
    }
    if (s.w < nearLimit) {
        s = towardNear(s, e, nearLimit);
    } else if (e.w < nearLimit) {
        e = towardNear(e, s, nearLimit);
    }
    const double dx = (double(s.x) / double(s.w) - double(e.x) / double(e.w)) * double(sx);
    const double dy = -(double(s.y) / double(s.w) - double(e.y) / double(e.w)) * double(sy);
    const double length = std::hypot(dx, dy);
    if (!(length > 0.0)) {
        return float2();
    }
    return float2(float(dx * width / length), float(dy * width / length));
}

} // namespace

void RSP::setVertexQRN(uint32_t address, uint32_t count, uint32_t first) {
    if (count == 0 || first >= VertexSlotsQRN || uint64_t(first) + count > VertexSlotsQRN) {
        throw std::runtime_error("F3DQRN vertex indices are not valid");
    }
    const uint32_t a = fromSegmentedQRN(address, vertexDMAOffset, 0xFFFFFF);
    if (uint64_t(a) + uint64_t(count) * QRNRecordBytes > QRNVertexMemoryEnd) {
        throw std::runtime_error("F3DQRN vertex DMA is outside RDRAM");
    }
    const RDRAM memory = rdram();
    memory.checked(a, uint64_t(count) * QRNRecordBytes);
    std::array<Record16, VertexSlotsQRN> loaded{};
    for (uint32_t i = 0; i < count; ++i) {
        loaded[i] = readQRNRecord(memory, uint64_t(a) + uint64_t(i) * QRNRecordBytes);
    }

    DrawData& data = state->drawData();
    // A billboard is placed around the vertex loaded before into slot 0.
    const uint32_t anchor = vertexIndices[0];
    if (billboard != 0 && (anchor >= data.clipPositions.size() || anchor >= data.worldIndices.size() ||
                           anchor >= data.positions.size() / 3)) {
        throw std::runtime_error("F3DQRN billboard has no anchor vertex");
    }
    std::copy_n(loaded.begin(), count, vertices.begin() + first);

    float4& translation = modelViewStack[modelViewStackSize - 1][3];
    const float4 savedTranslation = translation;
    if (billboard != 0) {
        const float4 c = data.clipPositions[anchor];
        translation = float4(translation.x + c.x, translation.y + c.y, translation.z + c.z, c.w);
    }
    modelViewProjChanged = 1;
    modelViewAddressStack[0] = slotAddresses[selectedSlot];
    modelViewPhysicalAddressStack[0] = slotAddresses[selectedSlot];
    try {
        setVertexCommon<true, QRNRecordBytes>(a, first, first + count);
    } catch (...) {
        if (billboard != 0) {
            // The anchor's translation must not outlive a refused load.
            translation = savedTranslation;
            modelViewProjChanged = 1;
        }
        throw;
    }
    if (billboard == 0) {
        return;
    }
    const float* position = data.positions.data() + size_t(anchor) * 3;
    data.billboardAnchors[worldIndex] = F3DQRNBillboardAnchor{data.worldIndices[anchor], float3(position[0], position[1], position[2])};
    translation = savedTranslation;
    modelViewProjChanged = 1;

    qrntrace::BillboardLoad load;
    load.matrixAddress = slotAddresses[selectedSlot];
    load.transform = worldIndex;
    load.id = slotIds[selectedSlot];
    load.anchor = anchor;
    load.anchorTransform = data.worldIndices[anchor];
    load.vertex = vertexIndices[first];
    load.count = count;
    load.source = a;
    qrntrace::billboardLoad(*state, load);
}

void RSP::setTracerQRN(uint32_t address) {
    if (address > QRNVertexMemoryEnd - TracerBytes || (address & 1) != 0) {
        throw std::runtime_error("F3DQRN tracer: invalid 40-byte vertex payload range");
    }
    if (state->rdram == nullptr) {
        throw std::runtime_error("F3DQRN tracer: null RDRAM");
    }
    const TracerPayload p = readTracer(rdram(), address);
    const bool tag = p.schema == TracerTag;
    if ((!tag && (p.schema >> 28) != TracerClassMarker) || (tag && p.identity != 0)) {
        throw std::runtime_error("F3DQRN tracer: invalid payload schema");
    }
    if (!finite(p.start) || !finite(p.end)) {
        throw std::runtime_error("F3DQRN tracer: non-finite world endpoint");
    }
    if (!std::isfinite(p.width)) {
        throw std::runtime_error("F3DQRN tracer: non-finite width");
    }
    const uint32_t effectClass = tag ? 0 : p.schema & 0x0FFFFFFF;
    if (effectClass == 0 && p.identity != 0) {
        throw std::runtime_error("F3DQRN tracer: invalid effect identity");
    }
    if (billboard != 0 || selectedSlot != 1) {
        throw std::runtime_error("F3DQRN tracer: expected projection-only slot 1");
    }

    const float4x4 m1 = slotModelViewMatrices[1];
    const interop::RSPViewport& viewport = viewportStack[viewportStackSize - 1];
    const float sx = wholeScale(viewport.scale.x);
    const float sy = wholeScale(viewport.scale.y);

    // The camera's transform: one zero vertex loaded under slot 0.
    DrawData& data = state->drawData();
    selectMatrixQRN(0);
    vertices[0] = Record16{};
    setVertexCommon<true, QRNRecordBytes>(address, 0, 1);
    const uint32_t cameraIndex = worldIndex;
    const float4x4 camera = fromInterop(data.worldTransforms[cameraIndex]);
    selectMatrixQRN(1);

    const float4 s = mul(float4(p.start, 1.0f), camera);
    const float4 e = mul(float4(p.end, 1.0f), camera);
    const float2 half = tracerHalfWidth(s, e, 10.0f * std::fabs(m1[2][3]), sx, sy, p.width);

    // Unit quad: x = +-1 across the segment, y = 0 at E and 1 at S.
    const uint32_t white = 0xFFFFFFFFu;
    vertices[0] = slotRecord(1, 0, 0, white);
    vertices[1] = slotRecord(-1, 0, 0, white);
    vertices[2] = slotRecord(1, 1, 0, white);
    vertices[3] = slotRecord(-1, 1, 0, white);
    modelViewStack[0] = float4x4(m1[1] * half.x + m1[0] * half.y, s - e, m1[2], e);
    modelViewProjChanged = 1;
    setVertexCommon<true, QRNRecordBytes>(address, 0, 4);
    const uint32_t quad = worldIndex;

    F3DQRNTracerTransform tracer;
    tracer.transformIndex = quad;
    tracer.cameraTransformIndex = cameraIndex;
    tracer.start[0] = p.start.x;
    tracer.start[1] = p.start.y;
    tracer.start[2] = p.start.z;
    tracer.end[0] = p.end.x;
    tracer.end[1] = p.end.y;
    tracer.end[2] = p.end.z;
    tracer.width = p.width;
    tracer.schemaIdentity = effectClass;
    tracer.effectIdentity = p.identity;
    tracer.modelView = m1;
    tracer.viewportScale[0] = sx;
    tracer.viewportScale[1] = sy;
    data.tracerTransforms.push_back(tracer);
    // The quad is already in the camera's space: interpolation must not apply a camera to it.
    data.transformCameraIndices[quad] = DrawData::NoCamera;
    data.modelTransformFlags[quad] = 0;
    selectMatrixQRN(1);
}

} // namespace RE64
