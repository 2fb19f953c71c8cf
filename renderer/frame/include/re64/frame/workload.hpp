#pragma once

// Everything one stretch of display lists between two full syncs produces: the draw data the RSP and
// RDP fill, its GPU mirror, the buffers the RSP compute pass writes, the framebuffer pairs with their
// projections and draw calls, and the values the full sync stamps on it.
//
// A workload belongs to the graphics thread while it is the workload queue's write slot and to the
// render thread after the full sync has handed it over; the queue's cursors order the two, so
// nothing here locks. Lists are cleared, never freed, so a slot's later workloads reuse its storage.

#include "re64/frame/buffer_pair.hpp"
#include "re64/common/command_warning.hpp"
#include "re64/frame/debugger_records.hpp"
#include "re64/frame/draw_data_lists.hpp"
#include "re64/gpu/framebuffer_change.hpp"
#include "re64/frame/framebuffer_pair.hpp"
#include "re64/frame/framebuffer_storage.hpp"
#include "re64/frame/point_light.hpp"
#include "re64/frame/sprite_command.hpp"
#include "re64/frame/vi.hpp"

#include "rhi/render_interface.hpp"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace RE64 {

class BufferUploader;
class RenderWorker;

// The elements [first, last) of a list still to be uploaded.
struct DrawDataElementRange {
    uint64_t first = 0;
    uint64_t last = 0;

    bool operator==(const DrawDataElementRange&) const = default;
};

// Moves a range past what was uploaded: first = last.
void nextDrawDataRange(DrawDataElementRange& range);

// The GPU copies of the draw data, one pair per uploaded list (DrawDataUploads names the pair).
struct DrawBuffers {
    std::array<BufferPair, DrawBufferCount> pairs;
};

// A GPU buffer a compute pass writes. It only grows; usedSize goes back to 0 when the buffer is
// replaced or the pass starts over.
struct ComputedBuffer {
    std::unique_ptr<rhi::RenderBuffer> buffer;
    uint64_t allocatedSize = 0;
    uint64_t usedSize = 0;
};

// Storage and unordered access, which every computed buffer is made with. Unordered access has no
// name in the render interface; on Vulkan storage covers it.
inline constexpr rhi::RenderBufferFlags ComputedBufferFlags = 0x204;

// Makes `buffer` hold at least `size` bytes: when it is smaller, a default-heap buffer of half again
// the size in 256-byte steps with `flags` | ComputedBufferFlags replaces it and usedSize becomes 0.
// The old buffer stays, with its sizes, until the new one exists: a failed creation throws
// std::runtime_error with the device's reason and changes nothing.
void updateOutputBuffer(RenderWorker* worker, ComputedBuffer& buffer, uint64_t size, rhi::RenderBufferFlags flags);

// The seven buffers the RSP compute pass and the world pass write, per vertex unless noted
// (OutputBufferEntries gives each one's element size, flags and writer).
struct OutputBuffers {
    enum Index : uint32_t {
        ScreenPositions = 0, // 16 bytes, read as vertices ("dstPos")
        Texcoords = 1,       // 8 bytes ("dstTc")
        Colors = 2,          // 16 bytes ("dstCol")
        WorldPositions = 3,  // 16 bytes, an acceleration-structure input with ray tracing
        WorldNormals = 4,    // 16 bytes
        WorldVelocities = 5, // 16 bytes
        TestZIndices = 6,    // 4 bytes per index drawn inside vertex Z-test regions
        Count = 7,
    };

    std::array<ComputedBuffer, Count> buffers;

    ComputedBuffer& operator[](uint32_t index) { return buffers[index]; }
    const ComputedBuffer& operator[](uint32_t index) const { return buffers[index]; }
};
static_assert(OutputBufferEntries.size() == OutputBuffers::Count);

// The render side reads the frame state's fields under these names: logicalRefreshRate is the
// frame's VI rate, isFrame says the batch draws a game frame, taskFramebufferAddress is the colour
// address the VI shows (NoFramebufferAddress: any pair may be the present target), fbSize the VI
// size and workloadId the workload's id.
struct Workload {
    // Per-frame source timestamps and counters, filled only while the workload queue's source trace
    // is on.
    struct Diagnostics {
        uint64_t producerWaitUs = 0;
        uint64_t producerCommit = 0;
        uint64_t triggerMessageEnqueue = 0;
        uint64_t triggerMessageDequeue = 0;
        uint64_t receiverScheduled = 0;
        uint64_t gameThreadResumeSignal = 0;
        uint64_t gameThreadResumeWake = 0;
        uint64_t graphicsTaskSubmit = 0;
        uint64_t displayListStart = 0;
        uint64_t fullSyncStart = 0;
        uint32_t triggerMessageQueue = 0;
        uint32_t triggerMessageValue = 0;

        bool operator==(const Diagnostics&) const = default;
    };

    static constexpr uint32_t NoFramebufferAddress = 0xFFFFFFFFu;

    uint64_t submissionCounter = 0; // the frame state's workload counter at begin
    DrawData drawData;
    std::array<DrawDataElementRange, DrawDataRangeCount> drawDataRanges;
    DrawBuffers drawBuffers;
    OutputBuffers outputBuffers;
    // Entries at and beyond fbPairCount are spare and reused.
    std::vector<FramebufferPair> fbPairs;
    std::vector<CommandWarning> commandWarnings;
    std::vector<SpriteCommand> spriteCommands;
    std::vector<interop::PointLight> pointLights;
    // Per world transform, the first vertex loaded under it; the frame state's alone.
    std::vector<uint32_t> transformVertexStarts;
    uint32_t fbPairCount = 0;
    uint32_t fbPairSubmitted = 0;
    uint32_t drawCallCount = 0;
    FramebufferChangePool fbChangePool;
    FramebufferStorage fbStorage;
    uint32_t logicalRefreshRate = 0;
    bool isFrame = true;
    bool cpuFramebufferFrame = false;
    uint32_t taskFramebufferAddress = NoFramebufferAddress;
    VI::Size fbSize;
    DebuggerRenderer debuggerRenderer;
    float debuggerInterpolationWeight = 1.0f; // of the frame drawn again while the debugger pauses
    DebuggerCamera debuggerCamera;
    // Frame matching's map of (transform id, tag) to world transforms, and the ids it was built with.
    std::multimap<std::pair<uint32_t, uint64_t>, uint32_t> transformIdMap;
    std::vector<uint32_t> transformIds;
    uint64_t workloadId = 0;
    uint64_t presentId = 0;
    Diagnostics diagnostics;
    bool paused = false;
    bool modernLightingScene = false;
    uint32_t testZIndexCount = 0;
    // Length of drawData.loadOperations when draw-state loading last took the new loads in.
    uint32_t loadOperationCursor = 0;
    float ditherNoiseStrength = 1.0f;
    float texcoordWrapPoint[2] = {};

    Workload();
    Workload(const Workload&) = delete;
    Workload& operator=(const Workload&) = delete;

    // reset, then submissionCounter = counter.
    void begin(uint64_t counter);
    // Back to an empty workload with one spare pair; storage is kept.
    void reset();
    // Empties every list and appends the entries that make index 0 of each index list valid.
    void resetDrawData();
    void resetDrawDataRanges();
    void resetRSPOutputBuffers();
    void resetWorldOutputBuffers();
    // Every range's last = its list's current length in its own unit; the firsts stay.
    void updateDrawDataRanges();
    // Every range's first = its last, after an upload.
    void nextDrawDataRanges();
    // Submits the uploaded lists' ranges to `uploader` as one batch, in list order. The source lists
    // must stay unchanged until the uploader's wait returns.
    void uploadDrawData(RenderWorker* worker, BufferUploader* uploader);
    // Grows each output buffer to what the workload's vertices and Z-test indices need.
    void updateOutputBuffers(RenderWorker* worker);
    // Starts a pair for these images, or reuses the last one when nothing went into it (false).
    bool addFramebufferPair(uint32_t colorAddress, uint8_t colorFmt, uint8_t colorSiz, uint16_t colorWidth,
                            uint32_t depthAddress);
    // fbPairCount - 1, or 0 when there is none.
    int32_t currentFramebufferPairIndex() const { return fbPairCount == 0 ? 0 : static_cast<int32_t>(fbPairCount - 1); }
    // Makes this workload, a retained interpolation source, the copy of `source` that frame
    // matching and the processors read back: the scalars always; unless `source` is this workload,
    // also every framebuffer pair (used or spare), the transform-id map and list and the retained
    // draw-data lists, reusing this workload's storage. GPU buffers, ranges, warnings, changes,
    // stored RDRAM, the debugger copies and the trace fields stay as they are.
    void retainInterpolationSource(const Workload& source);
    // Checks that each acquired camera owns its transform, in order, and that every transform
    // retained under a camera is its model matrix times the camera's transform. Throws
    // std::runtime_error naming what is wrong; changes nothing.
    void validateCameraTransforms() const;
};

// Makes `pairs` hold at least `count` entries, appending default pairs (reserving 2 × count when
// the capacity is short); never shrinks.
void adjustVector(std::vector<FramebufferPair>& pairs, uint32_t count);

// Calls fn(pair index, projection index within the pair, pair, projection) for every live
// projection of every live pair, in order.
template <typename Fn> void forEachProjection(Workload& workload, Fn&& fn) {
    for (uint32_t p = 0; p < workload.fbPairCount; ++p) {
        FramebufferPair& pair = workload.fbPairs[p];
        for (uint32_t j = 0; j < pair.projectionCount; ++j) {
            fn(p, j, pair, pair.projections[j]);
        }
    }
}

} // namespace RE64
