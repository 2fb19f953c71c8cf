// Edits of loaded vertices, the vertex depth test, and which slots still name a vertex of the
// current workload.

#include "re64/hle/rsp.hpp"

#include "re64/hle/display_list_sink.hpp"
#include "re64/hle/draw_data.hpp"

#include <array>
#include <cmath>

namespace RE64 {

namespace {

constexpr uint32_t NoOverride = 0xFFFFFFFFu;

// Appends a copy of element `from` (perVertex values) to the list; copied aside first, as the list
// may move while it grows.
template <size_t perVertex, typename T> void appendCopy(std::vector<T>& list, uint32_t from) {
    std::array<T, perVertex> values;
    for (size_t i = 0; i < perVertex; ++i) {
        values[i] = list[size_t(from) * perVertex + i];
    }
    list.insert(list.end(), values.begin(), values.end());
}

float signedHalf(uint32_t half, float unit) { return float(int16_t(uint16_t(half))) / unit; }

} // namespace

bool RSP::holdsVertex(uint32_t vertex) const { return state->drawData().holdsVertex(vertex); }

bool RSP::slotVertex(uint32_t slot, uint32_t& vertex) const {
    if (slot >= VertexSlots || vertexSlotWorkloads[slot] != state->workloadCounter || !holdsVertex(vertexIndices[slot])) {
        return false;
    }
    vertex = vertexIndices[slot];
    return true;
}

uint32_t RSP::copyVertex(uint32_t vertex) {
    DrawData& d = state->drawData();
    const uint32_t copy = uint32_t(d.vertexCount());
    appendCopy<3>(d.positions, vertex);
    appendCopy<3>(d.velocities, vertex);
    appendCopy<2>(d.texcoords, vertex);
    appendCopy<2>(d.texcoordVelocities, vertex);
    appendCopy<4>(d.colors, vertex);
    appendCopy<1>(d.viewProjIndices, vertex);
    appendCopy<1>(d.worldIndices, vertex);
    appendCopy<1>(d.fogIndices, vertex);
    appendCopy<1>(d.lightIndices, vertex);
    appendCopy<1>(d.lightCounts, vertex);
    appendCopy<1>(d.lookAtIndices, vertex);
    appendCopy<1>(d.clipPositions, vertex);
    appendCopy<1>(d.screenPositions, vertex);
    const uint32_t record = vertex < d.positionOverrideIndices.size() ? d.positionOverrideIndices[vertex] : NoOverride;
    if (record != NoOverride && size_t(record) + 3 < d.positionOverrides.size()) {
        // Read before the first override of the copy grows the list.
        const uint32_t kinds = d.positionOverrides[record + 1];
        const uint32_t xy = d.positionOverrides[record + 2];
        const uint32_t z = d.positionOverrides[record + 3];
        if ((kinds & 1u) != 0) {
            d.setPositionOverride(copy, 1, xy);
        }
        if ((kinds & 2u) != 0) {
            d.setPositionOverride(copy, 2, z);
        }
    }
    return copy;
}

void RSP::modifyVertex(uint16_t slot, uint16_t what, uint32_t value) {
    uint32_t vertex = 0;
    if (!slotVertex(slot, vertex)) {
        return;
    }
    if (usedVertexSlots.test(slot)) {
        vertex = copyVertex(vertex);
        vertexIndices[slot] = vertex;
        usedVertexSlots.reset(slot);
    }
    DrawData& d = state->drawData();
    switch (what) {
    case 0x10: {
        uint8_t* color = &d.colors[size_t(vertex) * 4];
        color[0] = uint8_t(value >> 24);
        color[1] = uint8_t(value >> 16);
        color[2] = uint8_t(value >> 8);
        color[3] = uint8_t(value);
        // The colour shows as given: unlit and unfogged.
        d.fogIndices[vertex] = 0;
        d.lightIndices[vertex] = 0;
        d.lightCounts[vertex] = 0;
        break;
    }
    case 0x14:
        d.texcoords[size_t(vertex) * 2] = signedHalf(value >> 16, 32.0f);
        d.texcoords[size_t(vertex) * 2 + 1] = signedHalf(value & 0xFFFF, 32.0f);
        d.lookAtIndices[vertex] = 0; // no texture generation
        break;
    case 0x18:
        d.setPositionOverride(vertex, 1, value);
        d.screenPositions[vertex].x = signedHalf(value >> 16, 4.0f);
        d.screenPositions[vertex].y = signedHalf(value & 0xFFFF, 4.0f);
        break;
    case 0x1C:
        d.setPositionOverride(vertex, 2, value);
        d.screenPositions[vertex].z = float(double(value) * 0x1p-16);
        break;
    default:
        break;
    }
}

void RSP::vertexTestZ(uint32_t slot) {
    uint32_t vertex = 0;
    if (!slotVertex(slot, vertex)) {
        return;
    }
    vertexTestZIndex = vertex;
    vertexTestZState = 1;
    state->updateDrawStatusAttribute(DrawAttribute::Extended);
    drawIndexedTri(slot, slot, slot);
    vertexTestZState = 0;
    state->updateDrawStatusAttribute(DrawAttribute::Extended);
}

void RSP::endVertexTestZ() {
    vertexTestZState = 2;
    state->updateDrawStatusAttribute(DrawAttribute::Extended);
    drawIndexedTri(vertexTestZIndex, vertexTestZIndex, vertexTestZIndex, true);
    vertexTestZState = 0;
    state->updateDrawStatusAttribute(DrawAttribute::Extended);
}

} // namespace RE64
