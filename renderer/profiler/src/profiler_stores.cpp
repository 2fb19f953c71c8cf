#include "profiler_stores.hpp"

#include "profiler_state.hpp"
#include "text_output.hpp"

namespace RE64 {

bool prepareStores(ProfilerState& record) {
    if (record.mode != ProfilerMode::Detailed) {
        return true;
    }
    const DetailedLayout layout = detailedLayout(record.settings);
    std::lock_guard lock(record.metadataMutex);
    record.metadata["producer_storage_policy"] = "preallocated_pretouched_bounded_slots_v1";
    record.metadata["producer_storage_slots"] = ProfilerDetail::traceInteger(layout.slots);
    record.metadata["producer_stream_capacity_per_slot"] = ProfilerDetail::traceInteger(layout.streamCapacityPerSlot);
    record.metadata["producer_retained_arena_bytes"] = ProfilerDetail::traceInteger(layout.retainedArenaCapacity * kEventBytes);
    record.metadata["observer_frame_path_allocation_scope"] = "explicit_consumer_reports_only_not_an_allocator_census";
    return true;
}

} // namespace RE64
