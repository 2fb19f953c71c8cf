#pragma once

// The renderer's frame state: the one object the game's display lists drive on the graphics thread.
// It owns the RSP and RDP state and the pending draw call and reaches the application's services
// through its External block. DrawData is the CPU side of a workload's geometry.
//
// Only the State members the RSP and RDP state use are declared so far; the frame state's own operations
// (flushing draw calls, closing framebuffer pairs, the current workload) are defined where the frame
// state is built.

#include "re64/camera_acquisition.hpp"
#include "re64/draw_call.hpp"
#include "re64/draw_call_tile.hpp"
#include "re64/draw_status.hpp"
#include "re64/f3dqrn_records.hpp"
#include "re64/framebuffer_pair.hpp"
#include "re64/interop_draw.hpp"
#include "re64/interop_rsp.hpp"
#include "re64/load_operation.hpp"
#include "re64/math.hpp"
#include "re64/profiling_timer.hpp"
#include "re64/rdp.hpp"
#include "re64/rdram.hpp"
#include "re64/rsp.hpp"
#include "re64/transform_group.hpp"

#include <array>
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

// The CPU lists of one workload, in their fixed order: per vertex, per triangle, per draw call, per
// projection, per world transform, per tile and per record. The RSP and RDP state append to them
// while the display lists run; the workload uploads part of them (draw_data_lists.hpp). A list's
// index 0 is made valid by Workload::resetDrawData, so an index list may point there by default.
struct DrawData {
    // Per vertex: three floats of position and velocity, two of texture coordinate and its velocity.
    std::vector<float> positions;
    std::vector<float> velocities;
    std::vector<float> texcoords;
    std::vector<float> texcoordVelocities;
    std::vector<uint8_t> colors; // four bytes: the colour, or the normal and alpha
    std::vector<uint16_t> viewProjIndices;
    std::vector<uint16_t> worldIndices; // one per vertex: its length is the vertex count
    std::vector<uint16_t> fogIndices;
    std::vector<uint16_t> lightIndices;
    std::vector<uint8_t> lightCounts;
    std::vector<uint16_t> lookAtIndices;
    std::vector<uint32_t> faceIndices; // three per triangle
    std::vector<uint32_t> positionOverrides;
    std::vector<CameraAcquisition> cameraAcquisitions;
    std::vector<uint32_t> positionOverrideIndices;
    std::vector<float4> clipPositions;
    std::vector<float3> screenPositions;
    // Per draw call.
    std::vector<interop::RDPParams> rdpParams;
    std::vector<interop::ExtraParams> extraParams;
    std::vector<interop::RenderParams> renderParams;
    // Per projection.
    std::vector<interop::float4x4> viewTransforms;
    std::vector<interop::float4x4> projTransforms;
    std::vector<interop::float4x4> viewProjTransforms;
    // The projections as drawn (this frame and the one before) and their scales, filled on the
    // render side before a frame is rendered.
    std::vector<interop::float4x4> drawnViewTransforms;
    std::vector<interop::float4x4> drawnProjTransforms;
    std::vector<interop::float4x4> drawnViewProjTransforms;
    std::vector<float> projectionScales;
    std::vector<interop::float4x4> prevDrawnViewTransforms;
    std::vector<interop::float4x4> prevDrawnProjTransforms;
    std::vector<interop::float4x4> prevDrawnViewProjTransforms;
    // Per world transform.
    std::vector<interop::float4x4> worldTransforms;
    std::vector<uint32_t> transformCameraIndices; // NoCamera, or the transform of its camera
    std::vector<F3DQRNBillboardAnchor> billboardAnchors;
    std::vector<interop::float4x4> modelTransforms;
    std::vector<F3DQRNTracerTransform> tracerTransforms;
    std::vector<TextureScrollTriangle> textureScrollTriangles;
    std::vector<uint8_t> modelTransformFlags; // non-zero: modelTransforms holds the model matrix
    // Per tile.
    std::vector<interop::RDPTile> rdpTiles;
    std::vector<interop::GPUTile> gpuTiles;
    std::vector<DrawCallTile> callTiles;
    // Per projection: viewport, clip ratios and viewport origin.
    std::vector<interop::RSPViewport> viewports;
    std::vector<std::array<int16_t, 4>> clipRatios;
    std::vector<uint16_t> viewportOrigins;
    // RSP records the vertices point at.
    std::vector<interop::RSPFog> rspFogs;
    std::vector<interop::RSPLight> rspLights;
    std::vector<interop::RSPLookAt> rspLookAts;
    std::vector<LoadOperation> loadOperations;
    // Raw RDP triangles and rectangles: four, two and four floats per vertex.
    std::vector<float> rdpPositions;
    std::vector<float> rdpTexcoords;
    std::vector<float> rdpColors;
    std::vector<TransformGroup> transformGroups;
    std::vector<uint32_t> transformGroupIndices;
    std::vector<uint32_t> projectionGroupIndices;
    std::vector<uint32_t> transformAddresses;
    std::vector<uint32_t> transformPhysicalAddresses;
    std::vector<uint32_t> transformVertexStarts;
    // RDRAM address of a matrix to the projection or transform record loaded from it.
    std::multimap<uint32_t, uint32_t> transformAddressMap;

    static constexpr uint32_t NoCamera = 0xFFFFFFFFu;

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
