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

// The CPU lists of one workload, in their fixed order: positions 0 to 63 (draw_data_lists.hpp
// describes each one: element, writer, range, buffer pair and whether a retained interpolation
// source keeps it). The RSP and RDP state append to them while the display lists run; the
// render-side processors fill the drawn lists before a frame is rendered. A list's index 0 is made
// valid by Workload::resetDrawData, so an index list may point there by default.
struct DrawData {
    // Per vertex: three floats of position and velocity, two of texture coordinate and its velocity.
    std::vector<float> positions;          // 0
    std::vector<float> velocities;         // 1
    std::vector<float> texcoords;          // 2
    std::vector<float> texcoordVelocities; // 3
    std::vector<uint8_t> colors;           // 4: four bytes, the colour, or the normal and alpha
    std::vector<uint16_t> viewProjIndices; // 5
    std::vector<uint16_t> worldIndices;    // 6: one per vertex, its length is the vertex count
    std::vector<uint16_t> fogIndices;      // 7
    std::vector<uint16_t> lightIndices;    // 8
    std::vector<uint8_t> lightCounts;      // 9
    std::vector<uint16_t> lookAtIndices;   // 10
    std::vector<uint32_t> faceIndices;     // 11: three per triangle
    std::vector<uint32_t> positionOverrides; // 12: four words per modification
    std::vector<CameraAcquisition> cameraAcquisitions; // 13
    std::vector<uint32_t> positionOverrideIndices;     // 14
    std::vector<float4> clipPositions;                 // 15
    std::vector<float3> screenPositions;               // 16
    // Per draw call.
    std::vector<interop::RDPParams> rdpParams;       // 17
    std::vector<interop::ExtraParams> extraParams;   // 18
    std::vector<interop::RenderParams> renderParams; // 19
    // Per projection.
    std::vector<interop::float4x4> viewTransforms;     // 20
    std::vector<interop::float4x4> projTransforms;     // 21
    std::vector<interop::float4x4> viewProjTransforms; // 22
    // The projections as drawn (this frame and the one before) and their scales, filled on the
    // render side before a frame is rendered.
    std::vector<interop::float4x4> drawnViewTransforms;         // 23
    std::vector<interop::float4x4> drawnProjTransforms;         // 24
    std::vector<interop::float4x4> drawnViewProjTransforms;     // 25
    std::vector<float> projectionScales;                        // 26
    std::vector<interop::float4x4> prevDrawnViewTransforms;     // 27
    std::vector<interop::float4x4> prevDrawnProjTransforms;     // 28
    std::vector<interop::float4x4> prevDrawnViewProjTransforms; // 29
    // Per world transform.
    std::vector<interop::float4x4> worldTransforms;            // 30
    std::vector<uint32_t> transformCameraIndices;              // 31: NoCamera, or the transform of its camera
    std::vector<F3DQRNBillboardAnchor> billboardAnchors;       // 32
    std::vector<F3DQRNTracerTransform> tracerTransforms;       // 33
    std::vector<interop::float4x4> modelTransforms;            // 34
    // The world transforms of the modern lighting path, and the three lists drawn from them for
    // the second transform set of the GPU copies.
    std::vector<interop::float4x4> modernWorldTransforms;           // 35
    std::vector<interop::float4x4> drawnModernWorldTransforms;      // 36
    std::vector<interop::float4x4> drawnModernPrevWorldTransforms;  // 37
    std::vector<interop::float4x4> drawnModernInvTWorldTransforms;  // 38
    std::vector<uint8_t> modelTransformFlags; // 39: non-zero, modelTransforms holds the model matrix
    // The world transforms as drawn, for the first transform set.
    std::vector<interop::float4x4> drawnPrevWorldTransforms; // 40
    std::vector<interop::float4x4> drawnInvTWorldTransforms; // 41
    std::vector<interop::float4x4> drawnWorldTransforms;     // 42
    // Per tile.
    std::vector<interop::RDPTile> rdpTiles;      // 43
    std::vector<interop::RDPTile> drawnRdpTiles; // 44
    std::vector<interop::GPUTile> gpuTiles;      // 45
    std::vector<DrawCallTile> callTiles;         // 46
    // Per projection: viewport, clip ratios and viewport origin.
    std::vector<interop::RSPViewport> viewports;     // 47
    std::vector<std::array<int16_t, 4>> clipRatios;  // 48
    std::vector<uint16_t> viewportOrigins;           // 49
    // RSP records the vertices point at.
    std::vector<interop::RSPFog> rspFogs;             // 50
    std::vector<interop::RSPLight> rspLights;         // 51
    std::vector<interop::RSPLookAt> rspLookAts;       // 52
    std::vector<interop::RSPLookAt> drawnRspLookAts;  // 53
    std::vector<LoadOperation> loadOperations;        // 54
    // Raw RDP triangles and rectangles: four, two and four floats per vertex.
    std::vector<float> rdpPositions;  // 55
    std::vector<float> rdpTexcoords;  // 56
    std::vector<float> rdpColors;     // 57
    std::vector<TransformGroup> transformGroups;           // 58
    std::vector<uint32_t> transformGroupIndices;           // 59
    std::vector<uint32_t> projectionGroupIndices;          // 60
    std::vector<uint32_t> transformAddresses;              // 61
    std::vector<uint32_t> transformPhysicalAddresses;      // 62
    std::vector<TextureScrollTriangle> textureScrollTriangles; // 63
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
