#include "re64/hle/rsp.hpp"

#include "re64/hle/display_list_sink.hpp"
#include "re64/hle/draw_data.hpp"
#include "re64/gbi/gbi.hpp"
#include "re64/hle/interpreter.hpp"
#include "re64/gbi/rdram.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace RE64 {

namespace {

constexpr uint32_t GeometryLighting = 0x00020000;
constexpr uint32_t GeometryFog = 0x00010000;
constexpr uint32_t GeometryTextureGen = 0x00060000;
constexpr uint32_t GeometryTextureGenLinear = 0x00080000;
constexpr uint32_t GeometryPointLighting = 0x00400000;
// World transform indices are u16 per vertex.
constexpr size_t TransformIndexLimit = 0xFFFF;

int16_t slotHalf(const RSP::Record16& slot, uint32_t offset) {
    int16_t v;
    std::memcpy(&v, reinterpret_cast<const uint8_t*>(slot.data()) + (offset ^ 2), sizeof(v));
    return v;
}

uint8_t slotByte(const RSP::Record16& slot, uint32_t offset) {
    return reinterpret_cast<const uint8_t*>(slot.data())[offset ^ 3];
}

// S10.5 coordinate times a 0.16 scale, rounded to float once.
float scaledTexcoord(int16_t coordinate, uint16_t scale) {
    return float(double(int32_t(coordinate) * int32_t(scale)) * 0x1p-21);
}

// Grows the list by n default elements and returns the first of them, to be written in place.
template <typename T> T* grownBy(std::vector<T>& list, size_t n) {
    const size_t size = list.size();
    list.resize(size + n);
    return list.data() + size;
}

// The table in use; none before the first task identified its microcode.
const GBI* currentTable(const DisplayListSink& state) {
    const Interpreter* interpreter = state.interpreter();
    return interpreter != nullptr ? interpreter->currentGBI : nullptr;
}

} // namespace

float3 RSP::byExtendedRows(const float3& v) const {
    const auto& r = extendedViewProjRows;
    return r[0].xyz() * v.x + r[1].xyz() * v.y + r[2].xyz() * v.z;
}

interop::RSPLight RSP::lightRecord(const Record16& raw, bool pointLights) const {
    interop::RSPLight light;
    light.col = float3(slotByte(raw, 0), slotByte(raw, 1), slotByte(raw, 2)) / 255.0f;
    light.colc = float3(slotByte(raw, 4), slotByte(raw, 5), slotByte(raw, 6)) / 255.0f;
    if (pointLights && slotByte(raw, 3) != 0) {
        light.posDir = float3(slotHalf(raw, 8), slotHalf(raw, 10), slotHalf(raw, 12));
        light.kc = slotByte(raw, 3);
        light.kl = slotByte(raw, 7);
        light.kq = slotByte(raw, 14);
        return light;
    }
    const float3 d(float(int8_t(slotByte(raw, 8))), float(int8_t(slotByte(raw, 9))), float(int8_t(slotByte(raw, 10))));
    light.posDir = byExtendedRows(d);
    const float len = length(light.posDir);
    if (len > 0.000001f) {
        light.posDir = light.posDir * (1.0f / len);
    }
    return light;
}

bool RSP::qrnFamily() const {
    const GBI* gbi = currentTable(*state);
    return gbi != nullptr && gbi->family == uint32_t(GBIFamily::F3DQRN);
}

void RSP::recordWorldTransform(uint32_t camera) {
    DrawData& data = state->drawData();
    float4x4 world;
    if (modelViewProjChanged != 0) {
        computeModelViewProj();
        world = mul(modelViewStack[modelViewStackSize - 1], extendedViewProjMatrix);
    } else if (modelViewProjInserted != 0) {
        modelViewProjInserted = 0;
        const int32_t top = projectionStackSize - 1;
        if (invViewProjValid == 0) {
            invViewProjMatrixStack[top] = inverse(viewProjMatrixStack[top]);
            invViewProjValid = 1;
        }
        world = mul(mul(modelViewProjMatrix, invViewProjMatrixStack[top]), extendedViewProjMatrix);
    } else {
        return;
    }
    if (data.worldTransforms.size() > TransformIndexLimit) {
        throw std::runtime_error("RSP transform index capacity exceeded");
    }
    const int32_t top = modelViewStackSize - 1;
    worldIndex = uint16_t(data.worldTransforms.size());
    data.worldTransforms.push_back(toInterop(world));
    data.transformCameraIndices.push_back(camera);
    data.billboardAnchors.push_back(F3DQRNBillboardAnchor{});
    data.transformAddressMap.emplace(modelViewPhysicalAddressStack[top], uint32_t(data.transformGroupIndices.size()));
    data.transformGroupIndices.push_back(modelViewGroupIndex);
    data.transformAddresses.push_back(modelViewAddressStack[top]);
    data.transformPhysicalAddresses.push_back(modelViewPhysicalAddressStack[top]);
    state->addTransformVertexStart(uint32_t(data.worldIndices.size()));
    const bool qrn = qrnFamily();
    // A multiplied F3DQRN slot keeps its matrix without the camera, so that interpolation can move
    // the object and the camera apart.
    if (qrn && billboard == 0 && slotMultiplied[selectedSlot] != 0) {
        data.modelTransforms.push_back(toInterop(slotModelMatrices[selectedSlot]));
        data.modelTransformFlags.push_back(slotMultiplied[selectedSlot]);
    } else {
        data.modelTransforms.push_back(toInterop(world));
        data.modelTransformFlags.push_back(qrn ? 0 : 1);
    }
}

void RSP::recordVertexRecords(uint32_t geometry, bool pointLights) {
    DrawData& data = state->drawData();
    if ((geometry & GeometryLighting) != 0) {
        if (lightsChanged != 0) {
            lightsRecordIndex = uint32_t(data.rspLights.size());
            lightsRecordCount = numLights + 1;
            if (int32_t(numLights) >= 0) {
                const uint32_t last = std::min<uint32_t>(numLights, LightCapacity - 1);
                for (uint32_t i = 0; i <= last; ++i) {
                    data.rspLights.push_back(lightRecord(lights[i], pointLights));
                }
            }
            state->updateDrawStatusAttribute(DrawAttribute::Lights);
            lightsChanged = 0;
        }
        lightIndex = uint16_t(lightsRecordIndex);
        lightCount = uint8_t(lightsRecordCount);
    } else {
        lightIndex = 0;
        lightCount = 0;
    }
    if ((geometry & GeometryFog) != 0) {
        if (fogChanged != 0) {
            fogRecordIndex = uint32_t(data.rspFogs.size());
            data.rspFogs.push_back(interop::RSPFog{fog.mul, fog.offset});
            fogChanged = 0;
        }
        fogIndex = uint16_t(fogRecordIndex + 1);
    } else {
        fogIndex = 0;
    }
    if ((geometry & GeometryTextureGen) == GeometryTextureGen) {
        if (lookAtChanged != 0) {
            lookAtRecordIndex = uint32_t(data.rspLookAts.size());
            data.rspLookAts.push_back(interop::RSPLookAt{byExtendedRows(lookAt[0]), byExtendedRows(lookAt[1])});
            lookAtChanged = 0;
        }
        lookAtIndex = uint16_t((lookAtRecordIndex << 2) | 1 | ((geometry & GeometryTextureGenLinear) != 0 ? 2 : 0));
    } else {
        lookAtIndex = 0;
    }
}

template <bool zeroVelocities, uint32_t stride> void RSP::setVertexCommon(uint32_t address, uint32_t first, uint32_t end) {
    const GBI* gbi = currentTable(*state);
    // Before anything else, also when no world transform is recorded below.
    const uint32_t camera = qrnFamily() && billboard == 0 ? retainCameraQRN(selectedSlot) : DrawData::NoCamera;
    if (modelViewGroupChanged != 0) {
        DrawData& data = state->drawData();
        modelViewGroupIndex = uint32_t(data.transformGroups.size());
        data.transformGroups.push_back(modelViewGroupStack[modelViewGroupStackSize - 1]);
        modelViewGroupChanged = 0;
    }
    recordWorldTransform(camera);
    if (currentProjectionIndex < 0 || projectionChanged != 0 || viewportChanged != 0) {
        state->flush();
        addCurrentProjection(getCurrentProjectionType());
    }
    const uint32_t geometry = geometryMode();
    const bool pointLights = gbi != nullptr && gbi->pointLighting != 0 && (geometry & GeometryPointLighting) != 0;
    recordVertexRecords(geometry, pointLights);

    DrawData& data = state->drawData();
    const uint32_t base = uint32_t(data.worldIndices.size());
    const size_t count = end - first;
    // Every list grows once for the whole run: the ones of one value filled as they grow, the others
    // then written in place.
    float* positions = grownBy(data.positions, count * 3);
    uint8_t* colors = grownBy(data.colors, count * 4);
    data.viewProjIndices.insert(data.viewProjIndices.end(), count, viewProjIndex);
    data.worldIndices.insert(data.worldIndices.end(), count, worldIndex);
    data.fogIndices.insert(data.fogIndices.end(), count, fogIndex);
    data.lightIndices.insert(data.lightIndices.end(), count, lightIndex);
    data.lightCounts.insert(data.lightCounts.end(), count, lightCount);
    data.lookAtIndices.insert(data.lookAtIndices.end(), count, lookAtIndex);
    if constexpr (zeroVelocities) {
        data.velocities.insert(data.velocities.end(), count * 3, 0.0f);
        data.texcoordVelocities.insert(data.texcoordVelocities.end(), count * 2, 0.0f);
    }
    const uint64_t workload = state->workloadCounter;
    for (uint32_t v = first; v < end; ++v) {
        const Record16& slot = vertices[v];
        for (uint32_t axis = 0; axis < 3; ++axis) {
            *positions++ = float(slotHalf(slot, 2 * axis));
        }
        for (uint32_t byte = 12; byte < 16; ++byte) {
            *colors++ = slotByte(slot, byte);
        }
        vertexIndices[v] = base + (v - first);
        usedVertexSlots[v] = false; // v < end, which the loaders keep within the slots
        vertexSlotWorkloads[v] = workload;
    }
    readExtendedVertexSegment<3, stride>(address, first, end, base, 0, data.positions);
    readExtendedVertexSegment<3, stride>(address, first, end, base, 1, data.velocities);

    const interop::RSPViewport& viewport = viewportStack[viewportStackSize - 1];
    float4* clips = grownBy(data.clipPositions, count);
    float3* screens = grownBy(data.screenPositions, count);
    const float* p = data.positions.data() + size_t(base) * 3;
    for (size_t j = 0; j < count; ++j, p += 3) {
        const float4 clip = mul(float4(p[0], p[1], p[2], 1.0f), modelViewProjMatrix);
        clips[j] = clip;
        screens[j] = float3(clip.x / clip.w * viewport.scale.x + viewport.translate.x,
                            -clip.y / clip.w * viewport.scale.y + viewport.translate.y,
                            clip.z / clip.w * viewport.scale.z + viewport.translate.z);
    }
    const bool textureGen = (geometry & GeometryTextureGen) == GeometryTextureGen;
    float* texcoords = grownBy(data.texcoords, count * 2);
    for (uint32_t v = first; v < end; ++v) {
        if (textureGen) {
            *texcoords++ = float(texture.scaleS);
            *texcoords++ = float(texture.scaleT);
        } else {
            *texcoords++ = scaledTexcoord(slotHalf(vertices[v], 8), texture.scaleS);
            *texcoords++ = scaledTexcoord(slotHalf(vertices[v], 10), texture.scaleT);
        }
    }
}

template <uint32_t components, uint32_t stride>
void RSP::readExtendedVertexSegment(uint32_t address, uint32_t first, uint32_t end, uint32_t base, uint32_t n,
                                    std::vector<float>& list) {
    const VertexSegment& segment = vertexSegments[n & 1];
    if (segment.enabled == 0) {
        return;
    }
    const uint32_t data = fromSegmentedMasked(segment.dataAddress);
    const uint32_t vertexAddress = fromSegmentedMasked(segment.vertexAddress);
    if (first >= end || address < vertexAddress) {
        return;
    }
    const uint64_t k = (address - vertexAddress) / stride;
    const uint64_t count = end - first;
    const RDRAM memory = rdram();
    const uint64_t start = uint64_t(data) + k * components * 4;
    if (!memory.contains(start, count * components * 4) || list.size() < (uint64_t(base) + count) * components) {
        return;
    }
    for (uint64_t i = 0; i < count * components; ++i) {
        list[size_t(base) * components + i] = memory.readFloat(start + 4 * i);
    }
}

template void RSP::setVertexCommon<true, 16>(uint32_t, uint32_t, uint32_t);
template void RSP::setVertexCommon<true, 12>(uint32_t, uint32_t, uint32_t);
template void RSP::setVertexCommon<true, 10>(uint32_t, uint32_t, uint32_t);
template void RSP::setVertexCommon<false, 24>(uint32_t, uint32_t, uint32_t);

} // namespace RE64
