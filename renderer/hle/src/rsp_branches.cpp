#include "re64/rsp.hpp"

#include "re64/emulation_switches.hpp"
#include "re64/rdram.hpp"
#include "re64/state.hpp"
#include "re64/workload.hpp"

namespace RE64 {

namespace {

// The draw-data vertex in the slot, or null when the slot or the vertex it names is not there:
// slots outlive a full sync in the middle of a task, while the workload's vertices do not.
uint32_t const* slotVertex(const std::array<uint32_t, RSP::VertexSlots>& vertexIndices, uint32_t slot,
                           const DrawData& drawData) {
    if (slot >= RSP::VertexSlots || vertexIndices[slot] >= drawData.vertexCount() ||
        vertexIndices[slot] >= drawData.clipPositions.size() || vertexIndices[slot] >= drawData.screenPositions.size()) {
        return nullptr;
    }
    return &vertexIndices[slot];
}

} // namespace

bool RSP::branchForced() const {
    const EnhancementConfiguration* enhancements = state->external.enhancementConfig;
    return extendedForceBranch != 0 || (enhancements != nullptr && enhancements->forceBranch);
}

void RSP::branchTo(uint32_t target, DisplayList** cursor) {
    const uint32_t address = fromSegmentedMasked(target);
    uint8_t* first = state->checkedRDRAM().checked(address, sizeof(DisplayList));
    // The walk steps one record after a command, so the cursor stops on the record before the target.
    *cursor = reinterpret_cast<DisplayList*>(first) - 1;
}

void RSP::branchZ(uint32_t target, uint32_t slot, uint32_t zValue, DisplayList** cursor) {
    if (!branchForced()) {
        const DrawData& drawData = state->currentWorkload().drawData;
        const uint32_t* vertex = slotVertex(vertexIndices, slot, drawData);
        if (vertex == nullptr ||
            !(static_cast<float>(zValue) * (1.0f / 65536.0f) > drawData.screenPositions[*vertex].z * 1024.0f)) {
            return;
        }
    }
    branchTo(target, cursor);
}

void RSP::branchW(uint32_t target, uint32_t slot, uint32_t wValue, DisplayList** cursor) {
    if (!branchForced()) {
        const DrawData& drawData = state->currentWorkload().drawData;
        const uint32_t* vertex = slotVertex(vertexIndices, slot, drawData);
        if (vertex == nullptr ||
            !(static_cast<float>(static_cast<int32_t>(wValue)) > drawData.clipPositions[*vertex].w)) {
            return;
        }
    }
    branchTo(target, cursor);
}

void RSP::forceBranch(bool force) { extendedForceBranch = force ? 1 : 0; }

} // namespace RE64
