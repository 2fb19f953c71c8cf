#pragma once

// Rules of the state editor (State::inspect) that hold without an overlay frame: where a click on the
// game picture lands in the native framebuffer, which sample counts the antialiasing list offers, and
// how the multi-pack buttons gather their packs.

#include "re64/common/math.hpp"
#include "re64/textures/replacement_directory.hpp"
#include "re64/frame/vi.hpp"

#include "rhi/render_interface.hpp"

#include <array>
#include <filesystem>
#include <functional>
#include <vector>

namespace RE64 {

// The framebuffer pixel under `mouse`, for a picture shown in `viewport` of the swap chain at this
// resolution scale. The horizontal offset from the viewport's centre is widened by the scale's aspect,
// as the picture is.
float2 editorPickPoint(float2 mouse, const rhi::RenderViewport& viewport, const std::array<float, 2>& resolutionScale,
                       VI::Size framebufferSize);

// The sample counts both the render targets' colour format (the HDR one when the library uses HDR)
// and their depth format support.
rhi::RenderSampleCounts editorSampleCounts(const rhi::RenderDevice& device, bool usesHDR);

// Asks `choose` for one pack after another until it gives an empty path; the packs chosen, in order,
// each enabled and read from the archive's root.
std::vector<ReplacementDirectory> chooseReplacementDirectories(const std::function<std::filesystem::path()>& choose);

} // namespace RE64
