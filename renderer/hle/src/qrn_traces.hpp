#pragma once

// Opt-in traces of the F3DQRN camera and billboard paths around one stretch of workloads.
// DWG_UNTAGGED_CAMERA_TRACE and DWG_SPRITE_TRACE switch them on when set (any value); each variable
// is read once per process, at the first event inside the watched workloads (the frame's traces
// read the same switches), and each event prints one flushed line to standard error. Workload numbers
// are the sink's lastWorkloadId; the lines name the workload being filled, one above it.

#include <array>
#include <cstdint>

namespace RE64 {
class DisplayListSink;
}

namespace RE64::qrntrace {

// A matrix load while lastWorkloadId lies in 2079..2091.
void matrixLoad(const DisplayListSink& sink, uint32_t slot, bool multiply, uint32_t id, uint32_t address,
                uint32_t matrixOffset, uint32_t vertexOffset, const std::array<uint32_t, 4>& priorIds);

struct BillboardLoad {
    uint32_t matrixAddress = 0;
    uint32_t transform = 0;
    uint32_t id = 0; // of the selected slot
    uint32_t anchor = 0;
    uint32_t anchorTransform = 0;
    uint32_t vertex = 0;
    uint32_t count = 0;
    uint32_t source = 0;
};

// A billboard load after workload 2078 whose slot id lies in 0x20000000..0x2FFFFFFF, or any up to
// workload 2091; at most BillboardLines lines per process.
inline constexpr uint32_t BillboardLines = 16384;
void billboardLoad(const DisplayListSink& sink, const BillboardLoad& load);

} // namespace RE64::qrntrace
