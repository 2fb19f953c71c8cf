#include "rhi/render_interface.hpp"

namespace rhi {

// Only backends that keep a pipeline cache on disk need the path.
void RenderDevice::setPipelineCachePath(const std::filesystem::path&) {}

} // namespace rhi
