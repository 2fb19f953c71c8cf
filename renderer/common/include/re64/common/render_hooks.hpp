#pragma once

// The hooks through which the embedding application draws its own interface into every presented
// frame with the renderer's device. One set for the whole process, registered before the renderer
// starts: init and deinit run on the thread that sets up and ends the renderer, prepare and draw on
// the present thread. Any hook may be absent.

#include <cstdint>

// Only pointers cross the hooks: the render interface sits on the floor above this one.
namespace rhi {
class RenderCommandList;
class RenderDevice;
class RenderFramebuffer;
class RenderInterface;
} // namespace rhi

namespace RE64 {

using RenderHookInit = void (*)(rhi::RenderInterface* renderInterface, rhi::RenderDevice* device);
// Returns whether it drew anything into the frame.
using RenderHookDraw = bool (*)(rhi::RenderCommandList* commandList, rhi::RenderFramebuffer* swapChainFramebuffer);
using RenderHookDeinit = void (*)();
using RenderHookPrepare = void (*)(uint32_t width, uint32_t height);

// Replaces all four hooks at once.
void SetRenderHooks(RenderHookInit init, RenderHookDraw draw, RenderHookDeinit deinit, RenderHookPrepare prepare);

RenderHookInit GetRenderHookInit();
RenderHookDraw GetRenderHookDraw();
RenderHookDeinit GetRenderHookDeinit();
RenderHookPrepare GetRenderHookPrepare();

} // namespace RE64
