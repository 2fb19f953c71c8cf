// The locally built CPU-framebuffer effects shader, installed into the renderer's shader library as
// a state operation: nothing renders or presents while its pipelines are replaced.

#include "re64/host/re64_context.hpp"

#include "re64/app/application.hpp"
#include "re64/gpu/shader_library.hpp"

#include <stdexcept>

namespace RE64 {

namespace {

struct ShaderInstallation {
    RE64::Application* app = nullptr;
    std::span<const uint8_t> spirv;
    std::span<const uint8_t> dxil;
};

void install_at_barrier(void* user) {
    const ShaderInstallation& installation = *static_cast<const ShaderInstallation*>(user);
    RE64::Application& app = *installation.app;
    RE64::ShaderLibrary* library = app.shaderLibrary != nullptr ? app.shaderLibrary->shaderLibrary() : nullptr;
    if (library == nullptr || app.renderInterface == nullptr || app.device == nullptr) {
        throw std::runtime_error("Invalid renderer state operation");
    }
    // The pattern the raster shaders use for the configured antialiasing on this device.
    const bool sample_locations = app.device->getCapabilities().sampleLocations;
    const rhi::RenderMultisampling pattern =
        app.components->generateMultisamplingPattern(app.userConfig.msaaSampleCount(), sample_locations);
    library->installCpuFramebufferShader(*app.renderInterface, *app.device, pattern, installation.spirv.data(),
                                         installation.spirv.size(), installation.dxil.data(),
                                         installation.dxil.size());
}

} // namespace

void RE64Context::install_cpu_framebuffer_shader(std::span<const uint8_t> spirv, std::span<const uint8_t> dxil) {
    // A context that is not valid is refused by the state operation itself.
    ShaderInstallation installation{application_.get(), spirv, dxil};
    run_state_operation(&install_at_barrier, &installation);
}

} // namespace RE64
