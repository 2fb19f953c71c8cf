#include "local_aot/prepare_hook.hpp"

#include "dazaredovir/renderer_operations.hpp"
#include "dazaredovir/vi.hpp"
#include "local_aot/module_loader.hpp"
#include "local_aot/start_services.hpp"
#include "recomp/cartridge.hpp"

#include <cstdio>
#include <exception>
#include <string>

namespace dwg::local_aot {

namespace {

void report_shader_failure(const std::string& text) {
    std::fprintf(stderr, "%s\n", text.c_str());
    std::fflush(stderr);
    Services& ui = ui_services();
    ui.queue_ui_action([&ui, text] {
        ui.open_info_prompt("Native shader setup failed", text, "OK", [] {}, ButtonStyle::Danger);
    });
}

} // namespace

void install_effect_shader(dazaredovir::renderer::RendererContext& context, void*) {
    context.install_cpu_framebuffer_shader({loaded.effect_spirv, loaded.effect_spirv_size},
                                           {loaded.effect_dxil, loaded.effect_dxil_size});
}

bool prepare_and_install_shader(PrepareRom prepare_rom) {
    if (!prepare_rom(recomp::get_rom())) {
        return false;
    }
    try {
        // The renderer may be changed only while the VI thread cannot submit a frame.
        dazaredovir::state::VideoPause pause(false);
        dazaredovir::state::run_renderer_operation(install_effect_shader, nullptr);
    } catch (const std::exception& error) {
        report_shader_failure(std::string("Cannot prepare native framebuffer rendering: ") + error.what());
        return false;
    }
    return true;
}

} // namespace dwg::local_aot
