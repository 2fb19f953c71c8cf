#include "profiler_stores.hpp"

#include "profiler_state.hpp"
#include "text_output.hpp"

#include <new>

namespace RE64 {

namespace {

bool allocateDetailedStores(ProfilerState& record, const DetailedLayout& layout) {
    record.recentRing = std::make_unique<RecorderStorage::Ring<Event>>(record.settings.eventCapacity);
    record.retainedArenaCapacity = layout.retainedArenaCapacity;
    record.retainedArena = EventMemory(layout.retainedArenaCapacity);
    if (!record.retainedArena.allocated()) {
        return false;
    }
    record.retainedArena.pretouch();
    record.threadBuffers.reserve(layout.slots);
    for (uint64_t number = 1; number <= layout.slots; number++) {
        auto buffer = std::make_unique<ThreadBuffer>();
        buffer->number = uint32_t(number);
        buffer->blocks.assign(layout.blocksPerSlot, nullptr);
        buffer->ownedBlocks.reserve(layout.blocksPerSlot);
        buffer->blockCount = layout.blocksPerSlot;
        buffer->stream = EventMemory(layout.streamCapacityPerSlot);
        if (!buffer->stream.allocated()) {
            return false;
        }
        buffer->streamCapacity = layout.streamCapacityPerSlot;
        record.threadBuffers.push_back(std::move(buffer));
    }
    record.streamReservedBytes.store(layout.slots * kEventBytes * layout.streamCapacityPerSlot);
    return true;
}

} // namespace

bool prepareStores(ProfilerState& record) {
    try {
        if (record.mode != ProfilerMode::Detailed) {
            record.passiveRing = std::make_unique<RecorderStorage::Ring<Event>>(record.settings.maxEvents);
            return true;
        }
        const DetailedLayout layout = detailedLayout(record.settings);
        if (!allocateDetailedStores(record, layout)) {
            return false;
        }
        std::lock_guard lock(record.metadataMutex);
        record.metadata["producer_storage_policy"] = "preallocated_pretouched_bounded_slots_v1";
        record.metadata["producer_storage_slots"] = ProfilerDetail::traceInteger(layout.slots);
        record.metadata["producer_stream_capacity_per_slot"] = ProfilerDetail::traceInteger(layout.streamCapacityPerSlot);
        record.metadata["producer_retained_arena_bytes"] =
            ProfilerDetail::traceInteger(layout.retainedArenaCapacity * kEventBytes);
        record.metadata["observer_frame_path_allocation_scope"] =
            "explicit_consumer_reports_only_not_an_allocator_census";
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

} // namespace RE64
