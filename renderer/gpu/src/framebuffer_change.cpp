#include "re64/gpu/framebuffer_change.hpp"

namespace RE64 {

FramebufferChangeDrawSet::FramebufferChangeDrawSet(rhi::RenderDevice* device) {
    builder.begin();
    gColor = builder.addTexture(1);
    gDepth = builder.addTexture(2);
    gBoolean = builder.addTexture(3);
    builder.end();
    if (device != nullptr) {
        createDescriptorSet(*device);
    }
}

FramebufferChangeWriteSet::FramebufferChangeWriteSet(rhi::RenderDevice* device) {
    builder.begin();
    gOutputChangeColor = builder.addReadWriteTexture(0);
    gOutputChangeDepth = builder.addReadWriteTexture(1);
    gOutputChangeBoolean = builder.addReadWriteTexture(2);
    builder.end();
    if (device != nullptr) {
        createDescriptorSet(*device);
    }
}

} // namespace RE64
