#pragma once

// What a renderer context tells the graphics settings about the device and the display: whether
// samples can be placed (antialiasing is offered), the display's refresh rate, and a texture switch
// that failed. Graphics thread only: the context as it is made, its screen updates and its
// configuration updates. A report returns promptly and may not call into the context; the
// implementation guards what it keeps, as other threads read the settings at the same time.

#include <cstdint>
#include <string>

namespace dazaredovir::renderer {
enum class TextureMode : int32_t;
}

namespace RE64 {

class GraphicsReports {
public:
    virtual ~GraphicsReports() = default;
    virtual void reportSamplePositions(bool supported) = 0;
    // A known rate, in hertz; only when it changed since the last report.
    virtual void reportRefreshRate(uint32_t refreshRate) = 0;
    // The newest failed texture switch: `generation` is the texture-mode change count of the
    // request that failed, `active` the mode that stayed active.
    virtual void reportTextureActivationFailure(uint64_t generation, dazaredovir::renderer::TextureMode active,
                                                const std::string& message) = 0;
};

// No settings to tell: every report is dropped.
class NoGraphicsReports final : public GraphicsReports {
public:
    void reportSamplePositions(bool) override {}
    void reportRefreshRate(uint32_t) override {}
    void reportTextureActivationFailure(uint64_t, dazaredovir::renderer::TextureMode, const std::string&) override {}
};

} // namespace RE64
