// Vertices per second of the RSP vertex pass ("RSPProcessCS" through the RSP processor) on the first
// Vulkan device the loader offers (lavapipe here), next to the same transform done on the CPU in
// plain C++ on one thread over the same vertices: perspective position through a world and a
// view-projection transform and the viewport, two directional lights and ambient, fog. The GPU time
// covers binding, recording, submission and the wait, as a frame pays them. One run; the ratio is
// what to read.
//
// Run it without the validation layer: the program clears VK_INSTANCE_LAYERS itself.
//
//   bench_re64_rsp_shaders [vertices] [repeats]

#include "rsp_workload.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

using re64_test::RowMatrix;
using Clock = std::chrono::steady_clock;

re64_test::RSPScene sceneOf(uint32_t count) {
    re64_test::RSPScene scene;
    scene.world = {re64_test::scaleTranslate(1.5f, 1.5f, 1.5f, 10, -5, -300)};
    scene.viewProj = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1.01f, -1, 0, 0, -20.1f, 0}};
    scene.viewports = {{{160, 120, 0.5f}, {160, 120, 0.5f}}};
    scene.fogs = {{256, 0}};
    RE64::interop::RSPLight key, fill, ambient;
    key.posDir = {0.6f, 0.8f, 0};
    key.col = {0.8f, 0.7f, 0.6f};
    fill.posDir = {0, 0, 1};
    fill.col = {0.2f, 0.3f, 0.4f};
    ambient.col = {0.1f, 0.1f, 0.1f};
    scene.lights = {key, fill, ambient};
    scene.vertices.resize(count);
    for (uint32_t i = 0; i < count; i++) {
        re64_test::RSPVertex& v = scene.vertices[i];
        v.position = {float(int(i % 256) - 128), float(int(i / 256 % 256) - 128), float(i % 97)};
        v.velocity = {0.5f, -0.25f, 0};
        v.color = {uint8_t(int8_t(i % 200 - 100)), 64, uint8_t(100 - int(i % 50)), 255};
        v.fog = 1;
        v.lightCount = 3;
    }
    return scene;
}

struct CpuOutput {
    float pos[4], col[4];
};

// The same arithmetic as the shader, for one weight.
void transformOnCpu(const re64_test::RSPScene& scene, float weight, std::vector<CpuOutput>& out) {
    const RowMatrix& w = scene.world[0];
    const RowMatrix& vp = scene.viewProj[0];
    float m[16];
    for (int r = 0; r < 4; r++) {
        for (int c = 0; c < 4; c++) {
            m[r * 4 + c] =
                w[r * 4] * vp[c] + w[r * 4 + 1] * vp[4 + c] + w[r * 4 + 2] * vp[8 + c] + w[r * 4 + 3] * vp[12 + c];
        }
    }
    const auto& viewport = scene.viewports[0];
    const auto& fog = scene.fogs[0];
    const size_t lights = scene.lights.size();
    for (size_t i = 0; i < scene.vertices.size(); i++) {
        const re64_test::RSPVertex& v = scene.vertices[i];
        float p[3];
        for (int c = 0; c < 3; c++) {
            p[c] = v.position[c] - v.velocity[c] * (1.0f - weight);
        }
        float clip[4];
        for (int c = 0; c < 4; c++) {
            clip[c] = p[0] * m[c] + p[1] * m[4 + c] + p[2] * m[8 + c] + m[12 + c];
        }
        CpuOutput& o = out[i];
        o.pos[0] = clip[0] * viewport.scale.x + viewport.translate.x * clip[3];
        o.pos[1] = -clip[1] * viewport.scale.y + viewport.translate.y * clip[3];
        o.pos[2] = clip[2] * viewport.scale.z + viewport.translate.z * clip[3];
        o.pos[3] = clip[3];
        float n[3];
        for (int c = 0; c < 3; c++) {
            n[c] = float(int8_t(v.color[0])) * w[c] + float(int8_t(v.color[1])) * w[4 + c] +
                   float(int8_t(v.color[2])) * w[8 + c];
        }
        const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        for (float& c : n) {
            c = length > 1e-6f ? c / length : 0.0f;
        }
        const auto& ambient = scene.lights[lights - 1].col;
        float rgb[3] = {ambient.x, ambient.y, ambient.z};
        for (size_t l = 0; l + 1 < lights; l++) {
            const auto& light = scene.lights[l];
            const float d = std::max(0.0f, n[0] * light.posDir.x + n[1] * light.posDir.y + n[2] * light.posDir.z);
            rgb[0] += light.col.x * d;
            rgb[1] += light.col.y * d;
            rgb[2] += light.col.z * d;
        }
        for (int c = 0; c < 3; c++) {
            o.col[c] = std::min(rgb[c], 1.0f);
        }
        o.col[3] = std::clamp(clip[2] / clip[3] * fog.mul + fog.offset, 0.0f, 255.0f) / 255.0f;
    }
}

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

} // namespace

int main(int argc, char** argv) {
    setenv("VK_INSTANCE_LAYERS", "", 1);
    const uint32_t vertices = argc > 1 ? uint32_t(std::strtoul(argv[1], nullptr, 10)) : 65536;
    const uint32_t repeats = argc > 2 ? uint32_t(std::strtoul(argv[2], nullptr, 10)) : 20;
    re64_test::GpuContext* gpu = re64_test::GpuContext::get();
    if (gpu == nullptr) {
        std::fprintf(stderr, "no Vulkan device\n");
        return 1;
    }
    const re64_test::RSPScene scene = sceneOf(vertices);
    auto runner = std::make_unique<re64_test::RSPWorkloadRunner>(*gpu, scene);
    runner->frame(0.0f, 1.0f, false); // uploads and the rasteriser's shader compilation, not timed
    Clock::time_point start = Clock::now();
    for (uint32_t r = 0; r < repeats; r++) {
        runner->frame(0.0f, float(r + 1) / float(repeats), false);
    }
    const double gpuSeconds = secondsSince(start);

    std::vector<CpuOutput> out(vertices);
    transformOnCpu(scene, 1.0f, out); // warm the caches as the GPU's first frame did
    start = Clock::now();
    float sink = 0.0f;
    for (uint32_t r = 0; r < repeats; r++) {
        transformOnCpu(scene, float(r + 1) / float(repeats), out);
        sink += out[r % vertices].pos[0];
    }
    const double cpuSeconds = secondsSince(start);

    const double total = double(vertices) * repeats;
    std::printf("RSPProcessCS on the device: %.2f Mvertex/s (%u passes of %u vertices in %.3f s)\n",
                total / gpuSeconds / 1e6, repeats, vertices, gpuSeconds);
    std::printf("CPU transform, one thread:  %.2f Mvertex/s (%.3f s; %g)\n", total / cpuSeconds / 1e6, cpuSeconds,
                double(sink) * 0.0);
    std::printf("device / CPU: %.2f\n", cpuSeconds / gpuSeconds);
    runner.reset(); // before the device goes
    re64_test::GpuContext::release();
    return 0;
}
