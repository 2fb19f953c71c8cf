#include "full_sync_rig.hpp"

namespace re64_test {

FullSyncRig::FullSyncRig()
    : worker(&device, "Framebuffer Graphics", rhi::RenderCommandListType::DIRECT), drawDataUploader(&device),
      transformUploader(&device) {
    emulatorConfig.renderToRAM = false;
}

void FullSyncRig::attach(RE64::State& state) {
    state.external.device = &device;
    state.external.framebufferGraphicsWorker = &worker;
    state.external.drawDataUploader = &drawDataUploader;
    state.external.drawDataUploaderSecondary = &transformUploader;
    state.external.emulatorConfig = &emulatorConfig;
    state.external.enhancementConfig = &enhancementConfig;
}

FullSyncRig& sharedFullSyncRig() {
    static FullSyncRig rig;
    return rig;
}

} // namespace re64_test
