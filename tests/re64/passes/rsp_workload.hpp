#pragma once

// A hand-built workload for the RSP vertex passes: vertices with their indices, the transforms the
// interpolation processors would have filled, and the RSP records. The runner uploads it once and
// runs the RSP and vertex processors over it on the test context's device, then reads outputs back.

#include "gpu_context.hpp"

#include "re64/frame/buffer_uploader.hpp"
#include "re64/gpu/render_worker.hpp"
#include "re64/passes/rsp_processor.hpp"
#include "re64/passes/vertex_processor.hpp"
#include "re64/frame/workload.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace re64_test {

// Rows of four floats; a point is a row vector on the left (p x M), translation in row 3.
using RowMatrix = std::array<float, 16>;

inline RowMatrix scaleTranslate(float sx, float sy, float sz, float tx = 0.0f, float ty = 0.0f, float tz = 0.0f) {
    return {sx, 0, 0, 0, 0, sy, 0, 0, 0, 0, sz, 0, tx, ty, tz, 1};
}

struct RSPVertex {
    std::array<float, 3> position{};
    std::array<float, 3> velocity{};
    std::array<float, 2> texcoord{};
    std::array<float, 2> texcoordVelocity{};
    std::array<uint8_t, 4> color{}; // the colour, or for a lit vertex the normal (signed) and alpha
    uint16_t viewProj = 0;
    uint16_t world = 0;
    uint16_t fog = 0;
    uint16_t light = 0;
    uint8_t lightCount = 0;
    uint16_t lookAt = 0;
};

struct RSPScene {
    std::vector<RSPVertex> vertices;
    // Both transform sets of the workload get the same matrices.
    std::vector<RowMatrix> world{scaleTranslate(1, 1, 1)};
    std::vector<RowMatrix> prevWorld{scaleTranslate(1, 1, 1)};
    std::vector<RowMatrix> invTWorld{scaleTranslate(1, 1, 1)};
    std::vector<RowMatrix> viewProj{scaleTranslate(1, 1, 1)};
    std::vector<RE64::interop::RSPViewport> viewports{RE64::interop::RSPViewport{}};
    std::vector<RE64::interop::RSPFog> fogs{RE64::interop::RSPFog{}};
    std::vector<RE64::interop::RSPLight> lights{RE64::interop::RSPLight{}};
    std::vector<RE64::interop::RSPLookAt> lookAts{RE64::interop::RSPLookAt{}};
    std::vector<uint32_t> overrides; // four words per screen-position change
};

class RSPWorkloadRunner {
public:
    // Builds the workload and submits its uploads; the first frame records their copies.
    RSPWorkloadRunner(GpuContext& gpu, const RSPScene& scene);
    ~RSPWorkloadRunner();

    // Binds the workload at these weights, records the RSP pass (with its changes) and, when
    // `world` is set, the world pass, then executes and waits.
    void frame(float prevWeight, float curWeight, bool world = true);

    // The first `bytes` of one of the workload's output buffers, as floats.
    std::vector<float> read(uint32_t output, size_t bytes);

private:
    GpuContext& gpu;
    std::unique_ptr<RE64::RenderWorker> worker;
    std::unique_ptr<RE64::BufferUploader> uploader;
    std::unique_ptr<RE64::BufferUploader> transforms;
    std::unique_ptr<RE64::Workload> workload;
    std::unique_ptr<RE64::RSPProcessor> rsp;
    std::unique_ptr<RE64::VertexProcessor> worldPass;
    bool uploadsRecorded = false;
};

} // namespace re64_test
