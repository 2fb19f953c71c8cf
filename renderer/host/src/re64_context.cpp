#include "re64/host/re64_context.hpp"

#include "re64/app/application.hpp"
#include "re64/app/application_components.hpp"
#include "re64/host/graphics_config.hpp"

#include <recomp/config_path.hpp>

#include <array>
#include <atomic>
#include <stdexcept>
#include <string>

namespace RE64 {

namespace {

namespace dr = dazaredovir::renderer;

// The console's words that only the renderer reads and writes, through the core record: it raises
// its SP and DP bits in the MI interrupt register. One set per process, as the console has one.
uint32_t MI_INTR_REG = 0;
uint32_t DPC_START_REG = 0;
uint32_t DPC_END_REG = 0;
uint32_t DPC_CURRENT_REG = 0;
uint32_t DPC_STATUS_REG = 0;
uint32_t DPC_CLOCK_REG = 0;
uint32_t DPC_BUFBUSY_REG = 0;
uint32_t DPC_PIPEBUSY_REG = 0;
uint32_t DPC_TMEM_REG = 0;
std::array<uint8_t, 0x1000> DMEM{};
std::array<uint8_t, 0x1000> IMEM{};
std::array<uint8_t, 0x40> dummy_rom_header{};

// Written by a context's set-up on the graphics thread before the console OS layer starts the
// threads that read them; atomics so that a reader on any thread sees the whole value.
std::atomic<int32_t> device_max_msaa{0};
std::atomic<bool> sample_positions_supported{false};
std::atomic<bool> high_precision_fb_enabled{false};

// What a context reaches when it is given nothing: no interface over the pictures, no settings to
// tell, no texture packs asked for. Stateless, so one set serves every context.
NoRenderHooks no_render_hooks;
NoGraphicsReports no_graphics_reports;
NoTexturePackActions no_texture_pack_actions;

// The graphics thread reports task completion to the game itself, so the renderer's interrupt
// check has nothing to do.
void dummy_check_interrupts() {}

RE64::Application::Core make_core(uint8_t* rdram, SDL_Window* window) {
    RE64::Application::Core core;
    core.window = window;
    core.HEADER = dummy_rom_header.data();
    core.RDRAM = rdram;
    core.DMEM = DMEM.data();
    core.IMEM = IMEM.data();
    core.MI_INTR_REG = &MI_INTR_REG;
    core.DPC_START_REG = &DPC_START_REG;
    core.DPC_END_REG = &DPC_END_REG;
    core.DPC_CURRENT_REG = &DPC_CURRENT_REG;
    core.DPC_STATUS_REG = &DPC_STATUS_REG;
    core.DPC_CLOCK_REG = &DPC_CLOCK_REG;
    core.DPC_BUFBUSY_REG = &DPC_BUFBUSY_REG;
    core.DPC_PIPEBUSY_REG = &DPC_PIPEBUSY_REG;
    core.DPC_TMEM_REG = &DPC_TMEM_REG;
    // The fourteen VI registers in the block's order, status first. The renderer only reads them;
    // the VI thread owns the block for the whole run.
    uint32_t* vi = const_cast<uint32_t*>(dr::get_vi_regs());
    uint32_t** registers[] = {&core.VI_STATUS_REG,  &core.VI_ORIGIN_REG,  &core.VI_WIDTH_REG,   &core.VI_INTR_REG,
                              &core.VI_CURRENT_REG, &core.VI_BURST_REG,   &core.VI_V_SYNC_REG,  &core.VI_H_SYNC_REG,
                              &core.VI_LEAP_REG,    &core.VI_H_START_REG, &core.VI_V_START_REG, &core.VI_V_BURST_REG,
                              &core.VI_X_SCALE_REG, &core.VI_Y_SCALE_REG};
    static_assert(std::size(registers) == 14);
    for (size_t i = 0; i < std::size(registers); ++i) {
        *registers[i] = vi + i;
    }
    core.checkInterrupts = &dummy_check_interrupts;
    return core;
}

RE64::ApplicationConfiguration make_configuration() {
    RE64::ApplicationConfiguration configuration;
    configuration.appId = "re64";
    // Before a configuration folder is registered the renderer gets no folder at all, rather than
    // one relative to whatever the working directory is.
    const std::filesystem::path config_path = recomp::get_config_path();
    if (!config_path.empty()) {
        configuration.appPath = config_path / "re64";
    }
    // The folder is the configuration folder's, never one derived from the user's home, and the
    // renderer keeps no settings file of its own: every setting comes from the graphics
    // configuration.
    configuration.detectDataPath = false;
    configuration.useConfigurationFile = false;
    return configuration;
}

} // namespace

RE64Context::RE64Context(uint8_t* rdram, SDL_Window* window, dr::PresentationMode mode, bool developer_mode,
                         const ComponentsFactory& components, const HostLinks& links)
    : graphics_reports_(links.graphicsReports != nullptr ? *links.graphicsReports : no_graphics_reports),
      texture_pack_actions_(links.texturePacks != nullptr ? *links.texturePacks : no_texture_pack_actions) {
    // Ahead of the set-up, which calls the init hook.
    (links.renderHooks != nullptr ? *links.renderHooks : no_render_hooks).installRenderHooks();
    std::unique_ptr<RE64::ApplicationComponents> made =
        components ? components() : RE64::makeProductionComponents();
    application_ = std::make_unique<RE64::Application>(make_core(rdram, window), make_configuration(), std::move(made));
    RE64::Application& app = *application_;

    applied_config_ = dr::get_graphics_config();
    set_application_user_config(app.userConfig, applied_config_);

    app.enhancementConfig.forceBranch = true;
    app.userConfig.developerMode = developer_mode;
    app.enhancementConfig.scaleLOD = true;
    app.enhancementConfig.presentationMode = to_re64(mode);
    app.userConfig.graphicsAPI = requested_graphics_api(applied_config_.api_option);

    setup_result = map_setup_result(app.setup(0));
    // The API the renderer resolved, also after a failed set-up (Automatic when it never got there).
    chosen_api = map_graphics_api(app.chosenGraphicsAPI);
    if (setup_result != dr::RendererSetupResult::Success) {
        application_.reset();
        return;
    }

    app.setFullScreen(applied_config_.wm_option == dr::WindowMode::Fullscreen);

    const bool sample_locations = app.device->getCapabilities().sampleLocations;
    const bool hdr = app.shaderLibrary->usesHDR();
    // Without programmable sample locations the raster shaders cannot place samples: no MSAA.
    const int32_t max_msaa = sample_locations ? compute_max_supported_aa(app.getSupportedSampleCounts(hdr)) : 0;
    device_max_msaa.store(max_msaa, std::memory_order_release);
    sample_positions_supported.store(sample_locations, std::memory_order_release);
    graphics_reports_.reportSamplePositions(sample_locations);
    high_precision_fb_enabled.store(hdr, std::memory_order_release);

    if (!apply_builtin_texture_mode(applied_config_.texture_option)) {
        applied_config_.texture_option = dr::TextureMode::Off;
        report_texture_activation_failure(applied_config_.texture_option_changes, dr::TextureMode::Off);
    }
}

RE64Context::~RE64Context() = default;

bool RE64Context::valid() { return application_ != nullptr; }

RE64::Application& RE64Context::running() const {
    if (application_ == nullptr) {
        throw std::logic_error("The renderer context is not valid: its renderer failed to set up");
    }
    return *application_;
}

void RE64Context::shutdown() {
    if (application_ != nullptr) {
        // The application ends its renderer once; a second call does nothing.
        application_->end();
    }
}

std::unique_ptr<dr::RendererContext> create_render_context(uint8_t* rdram, SDL_Window* window,
                                                           dr::PresentationMode mode, bool developer_mode,
                                                           const ComponentsFactory& components,
                                                           const HostLinks& links) {
    return std::make_unique<RE64Context>(rdram, window, mode, developer_mode, components, links);
}

int32_t RE64MaxMSAA() { return device_max_msaa.load(std::memory_order_acquire); }
bool RE64SamplePositionsSupported() { return sample_positions_supported.load(std::memory_order_acquire); }
bool RE64HighPrecisionFBEnabled() { return high_precision_fb_enabled.load(std::memory_order_acquire); }

} // namespace RE64
