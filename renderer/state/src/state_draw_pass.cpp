#include "re64/state/draw_call_pass.hpp"
#include "re64/common/emulation_switches.hpp"
#include "re64/state/extra_params_pass.hpp"
#include "re64/gpu/shader_library.hpp"
#include "re64/state/state.hpp"
#include "re64/common/user_configuration.hpp"
#include "re64/frame/workload.hpp"

namespace RE64 {

void State::fullSyncDrawCalls(Workload& workload) {
    DrawCallPassSettings settings;
    if (const UserConfiguration* user = external.userConfig) {
        settings.developerMode = user->developerMode;
        settings.threePointFiltering = user->threePointFiltering;
        settings.upscale2D = static_cast<RenderFlagInputs::Upscale2D>(user->upscale2D);
    }
    settings.scaleLOD = external.enhancementConfig != nullptr && external.enhancementConfig->scaleLOD;
    settings.hdr = external.shaderLibrary != nullptr && external.shaderLibrary->usesHDR;
    settings.sampleCount = renderFlagSampleCount;
    describeDrawCalls(workload, settings, external.rasterShaderCache);
}

void State::fullSyncExtraParams(Workload& workload) {
    ExtraParamsPassSettings settings;
    settings.rspLightDiffuseMix = extraParamsOverride.enabled ? extraParamsOverride.value : 0.0f;
    settings.sunLight = sunLightEstimate.enabled;
    settings.sunIntensity = sunLightEstimate.first;
    settings.sunDistance = sunLightEstimate.second;
    describeExtraParams(workload, settings, presetLookup);
}

} // namespace RE64
