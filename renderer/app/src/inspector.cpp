#include "re64/app/inspector.hpp"

#include "gizmo/gizmo.hpp"
#include "re64/tools/editor_gizmo_view.hpp"
#include "rhi/imgui_vulkan_context.hpp"

#include <SDL2/SDL.h>
#include <SDL2/SDL_vulkan.h>
#include <imgui.h>
#include <imgui_impl_sdl.h>

#include <cstdio>
#include <stdexcept>
#include <string>

namespace RE64 {

namespace {

// The library keeps a pointer to the layout file's name, not a copy, so the text lives for the run.
std::string IniFilenameUTF8;

} // namespace

Inspector::Inspector(rhi::RenderDevice* device, const rhi::RenderSwapChain* swapChain,
                     UserConfiguration::GraphicsAPI graphicsAPI, SDL_Window* sdlWindow)
    : device(device), swapChain(swapChain), graphicsAPI(graphicsAPI), sdlWindow(sdlWindow) {
    IMGUI_CHECKVERSION();
    if (ImGui::GetCurrentContext() != nullptr) {
        throw std::logic_error("Only one developer overlay may exist at a time");
    }
    ImGui::CreateContext();
    ImGui::StyleColorsDark();
    try {
        if (sdlWindow != nullptr) {
            // Every entry of this backend version sets it up the same way; none binds a renderer.
            ImGui_ImplSDL2_InitForVulkan(sdlWindow);
            platformReady = true;
        }
        if (graphicsAPI == UserConfiguration::GraphicsAPI::Vulkan) {
            vulkanContext = std::make_unique<VulkanContext>(device, swapChain, &Inspector::checkVulkanResult);
        } else {
            // No renderer backend builds the font atlas, yet frames need it.
            unsigned char* pixels = nullptr;
            int width = 0, height = 0;
            ImGui::GetIO().Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
        }
    } catch (...) {
        tearDown();
        throw;
    }
}

Inspector::~Inspector() {
    tearDown();
}

void Inspector::tearDown() {
    vulkanContext.reset();
    if (platformReady) {
        ImGui_ImplSDL2_Shutdown();
        platformReady = false;
    }
    if (ImGui::GetCurrentContext() != nullptr) {
        ImGui::DestroyContext();
    }
}

void Inspector::setIniPath(const std::filesystem::path& path) {
    IniFilenameUTF8 = path.native();
    ImGui::GetIO().IniFilename = IniFilenameUTF8.c_str();
}

void Inspector::updateDisplaySize() {
    ImGuiIO& io = ImGui::GetIO();
    if (sdlWindow != nullptr) {
        // The platform backend asks for an OpenGL drawable, which a Vulkan window does not have.
        int drawableWidth = 0, drawableHeight = 0;
        SDL_Vulkan_GetDrawableSize(sdlWindow, &drawableWidth, &drawableHeight);
        if (io.DisplaySize.x > 0.0f && io.DisplaySize.y > 0.0f) {
            io.DisplayFramebufferScale =
                ImVec2(float(drawableWidth) / io.DisplaySize.x, float(drawableHeight) / io.DisplaySize.y);
        }
        return;
    }
    // Without a window the picture's size is the swap chain's, when there is one.
    const float width = swapChain != nullptr ? float(swapChain->getWidth()) : 0.0f;
    const float height = swapChain != nullptr ? float(swapChain->getHeight()) : 0.0f;
    io.DisplaySize = ImVec2(width, height);
    io.DeltaTime = 1.0f / 60.0f;
}

void Inspector::newFrame() {
    frameMutex.lock();
    try {
        if (platformReady) {
            ImGui_ImplSDL2_NewFrame();
        }
        updateDisplaySize();
        if (vulkanContext != nullptr) {
            vulkanContext->newFrame();
        }
        ImGui::NewFrame();
        const ImGuiIO& io = ImGui::GetIO();
        gizmo::Context& gizmos = gizmo::currentContext();
        gizmo::FrameData& data = gizmos.frameData();
        data.viewportSize = {io.DisplaySize.x * io.DisplayFramebufferScale.x,
                             io.DisplaySize.y * io.DisplayFramebufferScale.y};
        data.deltaTime = io.DeltaTime;
        data.keyDown[uint32_t(gizmo::Key::Mouse)] = io.MouseDown[0];
        data.keyDown[uint32_t(gizmo::Key::Ctrl)] = io.KeyCtrl;
        gizmos.reset();
    } catch (...) {
        frameMutex.unlock();
        throw;
    }
}

void Inspector::endFrame() {
    try {
        // The kit's shapes go under the windows, over the picture.
        gizmo::Context& gizmos = gizmo::currentContext();
        gizmos.endFrame();
        drawEditorGizmoLists(gizmos, *ImGui::GetBackgroundDrawList());
        ImGui::Render();
    } catch (...) {
        frameMutex.unlock();
        throw;
    }
    frameMutex.unlock();
}

void Inspector::draw(rhi::RenderCommandList* commandList) {
    std::lock_guard lock(frameMutex);
    ImDrawData* drawData = ImGui::GetDrawData();
    if (drawData != nullptr && drawData->Valid && vulkanContext != nullptr) {
        vulkanContext->draw(drawData, commandList);
    }
}

bool Inspector::handleSdlEvent(SDL_Event* event) {
    if (!platformReady) {
        return false;
    }
    const bool used = ImGui_ImplSDL2_ProcessEvent(event);
    const ImGuiIO& io = ImGui::GetIO();
    switch (event->type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        // F4 pauses the render debugger while the overlay is open: it must not also reach the
        // application's shortcuts, where it switches texture replacements.
        if (event->key.keysym.scancode == SDL_SCANCODE_F4) {
            return true;
        }
        return used && io.WantCaptureKeyboard;
    // This backend version polls the mouse position and releases, so it reports motion and button
    // up as unused; whether the overlay holds the mouse is still the answer.
    case SDL_MOUSEMOTION:
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    case SDL_MOUSEWHEEL:
        return io.WantCaptureMouse;
    default:
        return false;
    }
}

void Inspector::checkVulkanResult(VkResult result) {
    if (result == VK_SUCCESS) {
        return;
    }
    std::fprintf(stderr, "ImGui Vulkan Backend failed with error code 0x%X.\n", unsigned(result));
}

} // namespace RE64
