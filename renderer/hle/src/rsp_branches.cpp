#include "re64/hle/rsp.hpp"

#include "re64/hle/display_list_sink.hpp"
#include "re64/hle/draw_data.hpp"
#include "re64/common/emulation_switches.hpp"
#include "re64/gbi/rdram.hpp"

namespace RE64 {

bool RSP::branchForced() const {
    const EnhancementConfiguration* enhancements = state->enhancementConfig();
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
        const DrawData& drawData = state->drawData();
        uint32_t vertex = 0;
        if (!slotVertex(slot, vertex) ||
            !(static_cast<float>(zValue) * (1.0f / 65536.0f) > drawData.screenPositions[vertex].z * 1024.0f)) {
            return;
        }
    }
    branchTo(target, cursor);
}

void RSP::branchW(uint32_t target, uint32_t slot, uint32_t wValue, DisplayList** cursor) {
    if (!branchForced()) {
        const DrawData& drawData = state->drawData();
        uint32_t vertex = 0;
        if (!slotVertex(slot, vertex) ||
            !(static_cast<float>(static_cast<int32_t>(wValue)) > drawData.clipPositions[vertex].w)) {
            return;
        }
    }
    branchTo(target, cursor);
}

void RSP::forceBranch(bool force) { extendedForceBranch = force ? 1 : 0; }

} // namespace RE64
