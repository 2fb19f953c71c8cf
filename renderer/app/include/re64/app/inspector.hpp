#pragma once

// The renderer's developer overlay: a Dear ImGui user interface (with the gizmo kit's frame beside
// it) built by the state editor on the game's graphics thread, fed SDL events by the application's
// event filter and drawn over every presented picture by the present thread. The present queue owns
// the one overlay that may exist at a time; its inspectorMutex makes creation, destruction, event
// feeding, frame building and drawing exclusive (that lock first, then frameMutex).

#include "re64/app/application_components.hpp"
#include "re64/tools/editor_overlay.hpp"
#include "re64/common/user_configuration.hpp"

#include <vulkan/vulkan_core.h>

#include <filesystem>
#include <memory>
#include <mutex>

struct SDL_Window;
union SDL_Event;

namespace RE64 {

class VulkanContext;

class Inspector final : public InspectorComponent, public EditorOverlay {
public:
    // Makes the user-interface context (dark style) and, with a window, the SDL2 platform backend;
    // for Vulkan also the renderer backend with its render pass, descriptor pool and fonts. Any
    // other API gets no renderer backend: frames are built but never drawn. Throws
    // std::logic_error while another overlay exists, and rhi's std::runtime_error when a Vulkan
    // object cannot be made; nothing is left behind.
    Inspector(rhi::RenderDevice* device, const rhi::RenderSwapChain* swapChain,
              UserConfiguration::GraphicsAPI graphicsAPI, SDL_Window* sdlWindow);
    // Tears the backends down, then the context (which writes the layout file).
    ~Inspector() override;
    Inspector(const Inspector&) = delete;
    Inspector& operator=(const Inspector&) = delete;

    // The layout file: window positions, sizes and collapsed states, read at the first frame and
    // written when the overlay goes.
    void setIniPath(const std::filesystem::path& path) override;
    // Opens a frame and keeps frameMutex locked until endFrame.
    void newFrame() override;
    // Closes the gizmo kit's frame and draws its lists under the windows, builds the frame's draw
    // data and unlocks frameMutex.
    void endFrame() override;
    UserConfiguration::GraphicsAPI overlayGraphicsAPI() const override { return graphicsAPI; }
    SDL_Window* overlayWindow() const override { return sdlWindow; }
    // Records the last closed frame into the list (Vulkan only), inside the render pass of the
    // list's framebuffer.
    void draw(rhi::RenderCommandList* commandList) override;
    // Keys count as the overlay's only while it wants the keyboard, mouse events (motion included)
    // only while it wants the mouse; every other event goes on. F4 is always the overlay's: it
    // pauses the render debugger.
    bool handleSdlEvent(SDL_Event* event) override;

    // Prints a failing result of the Vulkan backend to stderr; the overlay goes on.
    static void checkVulkanResult(VkResult result);

    // Set by the constructor and unchanged until the destructor; the users serialise themselves
    // through the present queue's inspectorMutex.
    rhi::RenderDevice* const device;               // not owned
    const rhi::RenderSwapChain* const swapChain;   // not owned
    const UserConfiguration::GraphicsAPI graphicsAPI;
    SDL_Window* const sdlWindow;                   // not owned; may be null
    std::unique_ptr<VulkanContext> vulkanContext;  // Vulkan only
    // Held from newFrame to endFrame and during draw, so a frame is never drawn half built.
    std::mutex frameMutex;

private:
    void tearDown();
    void updateDisplaySize();

    bool platformReady = false; // the SDL2 backend is set up; constructor and destructor only
};

} // namespace RE64
