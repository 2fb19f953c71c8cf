#pragma once

// The renderer's frame state: the one object the game's display lists drive on the graphics thread.
// It owns the RDP state and the pending draw call and reaches the application's services through
// its External block.
//
// Only the members the RSP and RDP state use are declared so far; the frame state's own operations
// (flushing draw calls, closing framebuffer pairs, the current workload) are defined where the frame
// state is built.

#include "re64/draw_call.hpp"
#include "re64/draw_status.hpp"
#include "re64/framebuffer_pair.hpp"
#include "re64/rdp.hpp"
#include "re64/workload.hpp"

#include <cstdint>
#include <memory>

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
    std::unique_ptr<RDP> rdp;
    DrawCall drawCall;
    DrawStatus drawStatus;
    External external;
    // Extended RDRAM addressing for this workload: addresses with bit 31 set reach past 16 MiB.
    bool extendedRDRAM = false;

    void updateDrawStatusAttribute(DrawAttribute attribute);
    // Closes the pending draw call into the current framebuffer pair; nothing when it is empty.
    void flush();
    void submitFramebufferPair(FramebufferPair::FlushReason reason);
    // The workload the graphics thread fills: the workload queue's write slot.
    Workload& currentWorkload();
};

} // namespace RE64
