#pragma once

// The renderer's frame state: the one object the game's display lists drive on the graphics thread.
// It owns the RSP and RDP state and the pending draw call and reaches the application's services
// through its External block. DrawData is the CPU side of a workload's geometry.
//
// Only the members the RSP and RDP state use are declared so far; the frame state's own operations
// (flushing draw calls, closing framebuffer pairs, the current workload) are defined where the frame
// state is built.

#include "re64/draw_call.hpp"
#include "re64/draw_status.hpp"
#include "re64/framebuffer_pair.hpp"
#include "re64/math.hpp"
#include "re64/profiling_timer.hpp"
#include "re64/rdp.hpp"
#include "re64/rdram.hpp"
#include "re64/rsp.hpp"
#include "re64/transform_group.hpp"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace rhi {
class RenderDevice;
class RenderSwapChain;
} // namespace rhi

namespace RE64 {

class Application;
class ApplicationWindow;
class Interpreter;
class RenderWorker;
class ShaderLibrary;
class BufferUploader;
class WorkloadQueue;
class PresentQueue;
struct SharedQueueResources;
class RasterShaderCache;
class TextureCache;
struct EmulatorConfiguration;
struct EnhancementConfiguration;
struct UserConfiguration;
struct Workload;

// The per-vertex, per-projection and per-group lists of one workload. Only the lists the RSP state
// reads and edits are declared so far.
struct DrawData {
    std::vector<uint16_t> worldIndices; // one per vertex: its length is the vertex count
    std::vector<float4> clipPositions;
    std::vector<float3> screenPositions;
    std::vector<TransformGroup> transformGroups;
    std::vector<uint32_t> transformGroupIndices;
    std::vector<uint32_t> projectionGroupIndices;
    // RDRAM address of a matrix to the projection or transform record loaded from it.
    std::multimap<uint32_t, uint32_t> transformAddressMap;

    size_t vertexCount() const { return worldIndices.size(); }
};

struct State {
    // The application's services; none of them is owned.
    struct External {
        Application* application = nullptr;
        ApplicationWindow* applicationWindow = nullptr;
        Interpreter* interpreter = nullptr;
        rhi::RenderDevice* device = nullptr;
        rhi::RenderSwapChain* swapChain = nullptr;
        RenderWorker* framebufferGraphicsWorker = nullptr;
        ShaderLibrary* shaderLibrary = nullptr;
        BufferUploader* drawDataUploader = nullptr;
        BufferUploader* drawDataUploaderSecondary = nullptr;
        BufferUploader* tilesUploader = nullptr;
        WorkloadQueue* workloadQueue = nullptr;
        PresentQueue* presentQueue = nullptr;
        SharedQueueResources* sharedQueueResources = nullptr;
        RasterShaderCache* rasterShaderCache = nullptr;
        TextureCache* textureCache = nullptr;
        EmulatorConfiguration* emulatorConfig = nullptr;
        EnhancementConfiguration* enhancementConfig = nullptr;
        UserConfiguration* userConfig = nullptr;
        void* applicationTimestamps = nullptr;
        void* presentTimestamps = nullptr;
        uintptr_t graphicsAPI = 0;
    };

    uint8_t* rdram = nullptr;
    // The bytes mapped behind rdram; display-list data is read only inside them.
    uint64_t rdramSize = RDRAM::DefaultSize;
    std::unique_ptr<RSP> rsp;
    std::unique_ptr<RDP> rdp;
    DrawCall drawCall;
    DrawStatus drawStatus;
    External external;
    // Extended RDRAM addressing for this workload: addresses with bit 31 set reach past 16 MiB.
    bool extendedRDRAM = false;
    // Display-list walks: the time spent in them, how many ran and where the last one started.
    ProfilingTimer displayListTimer;
    uint64_t displayListCounter = 0;
    uint32_t displayListAddress = 0;
    // The full sync being run is the task's last command.
    bool terminalFullSync = false;

    // rdram plus the address, unchecked.
    uint8_t* fromRDRAM(uint32_t address) const { return rdram + address; }
    RDRAM checkedRDRAM() const { return RDRAM(rdram, rdramSize); }

    void updateDrawStatusAttribute(DrawAttribute attribute);
    // Closes the pending draw call into the current framebuffer pair; nothing when it is empty.
    void flush();
    // Detects CPU writes to tracked framebuffers in RDRAM and uploads them; run before each walk.
    void checkRDRAM();
    void submitFramebufferPair(FramebufferPair::FlushReason reason);
    // The workload the graphics thread fills: the workload queue's write slot.
    Workload& currentWorkload();
};

} // namespace RE64
