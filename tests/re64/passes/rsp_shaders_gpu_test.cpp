// The RSP vertex passes on the software rasteriser with validation on: hand-built workloads go
// through the RSP and vertex processors and their outputs are read back. Every table row carries
// its working, done by hand from the console's documented vertex behaviour; positions are also
// checked against the geometry profiler's CPU rebuild (row vector times world times view-projection,
// then the viewport).
#include "gpu_context.hpp"
#include "gpu_resources.hpp"
#include "rsp_workload.hpp"

#include "depth_fill_frag.h"
#include "re64/frame/geometry_rebuild.hpp"
#include "re64/shader_blobs.hpp"
#include "rhi/render_descriptor_builders.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace rsp_shaders_test {

using RE64::OutputBuffers;
using RE64::interop::RSPFog;
using RE64::interop::RSPLight;
using RE64::interop::RSPLookAt;
using RE64::interop::RSPViewport;

using Matrix = re64_test::RowMatrix;
using Vertex = re64_test::RSPVertex;
using re64_test::scaleTranslate;
const Matrix Identity = scaleTranslate(1, 1, 1);

// A native 320 x 240 picture with depth 0..1: screen = ndc x (160, 120, 0.5) + (160, 120, 0.5), y flipped.
const RSPViewport Viewport{{160.0f, 120.0f, 0.5f}, {160.0f, 120.0f, 0.5f}};
// Orthographic: x / 160, y / 120, z / 500, w 1.
const Matrix Orthographic = scaleTranslate(1.0f / 160.0f, 1.0f / 120.0f, 1.0f / 500.0f);
// Perspective: x, y kept, z' = -1.5 z - 4, w = -z.
const Matrix Perspective = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1.5f, -1, 0, 0, -4, 0};

// Orthographic by default, on the 320 x 240 viewport.
struct Scene : re64_test::RSPScene {
    Scene() {
        viewProj = {Orthographic};
        viewports = {Viewport};
    }
};

struct Outputs {
    std::vector<float> screen, texcoords, colors, worldPositions, worldNormals, worldVelocities;
    std::array<float, 4> at(const std::vector<float>& list, size_t v) const {
        return {list[v * 4], list[v * 4 + 1], list[v * 4 + 2], list[v * 4 + 3]};
    }
};

std::string rowName(size_t row) { return "row " + std::to_string(row); }

// Relative agreement, with magnitudes below 1 compared absolutely.
void expectNear(float actual, double expected, double tolerance, const char* what) {
    EXPECT_NEAR(actual, expected, tolerance * std::max(1.0, std::fabs(expected))) << what;
}

void expectFloat4(const std::array<float, 4>& actual, const std::array<double, 4>& expected, double tolerance) {
    static const char* const names[] = {"x", "y", "z", "w"};
    for (int c = 0; c < 4; c++) {
        expectNear(actual[c], expected[c], tolerance, names[c]);
    }
}

RE64::interop::float4x4 interopOf(const Matrix& m) {
    RE64::interop::float4x4 out;
    std::memcpy(out.m, m.data(), sizeof out.m);
    return out;
}

// The geometry profiler's CPU rebuild: p' = p - velocity x (1 - weight), c = (p', 1) x world x
// viewProjection, and the viewport over c.w. Returns the screen position and w.
std::array<double, 4> profilerRebuild(const Scene& scene, const Vertex& v, float weight) {
    const RE64::float3 drawn = RE64::positionAtWeight({v.position[0], v.position[1], v.position[2]},
                                                      {v.velocity[0], v.velocity[1], v.velocity[2]}, weight);
    const RE64::float4 screen = RE64::rebuildScreenPosition(drawn, interopOf(scene.world[v.world]),
                                                            interopOf(scene.viewProj[v.viewProj]),
                                                            scene.viewports[v.viewProj]);
    return {screen.x, screen.y, screen.z, screen.w};
}

// The output position over its w, with w.
std::array<float, 4> overW(const std::array<float, 4>& p) { return {p[0] / p[3], p[1] / p[3], p[2] / p[3], p[3]}; }

class RSPShadersOnGpu : public re64_test::LibraryOnGpu {
protected:
    // Uploads the scene as one workload, runs the RSP pass (with its modifications) and the world
    // pass at the two weights, and reads every output back.
    Outputs run(const Scene& scene, float prevWeight, float curWeight) {
        re64_test::RSPWorkloadRunner runner(*gpu, scene);
        runner.frame(prevWeight, curWeight);
        const size_t n = scene.vertices.size();
        Outputs out;
        out.screen = runner.read(OutputBuffers::ScreenPositions, 16 * n);
        out.texcoords = runner.read(OutputBuffers::Texcoords, 8 * n);
        out.colors = runner.read(OutputBuffers::Colors, 16 * n);
        out.worldPositions = runner.read(OutputBuffers::WorldPositions, 16 * n);
        out.worldNormals = runner.read(OutputBuffers::WorldNormals, 16 * n);
        out.worldVelocities = runner.read(OutputBuffers::WorldVelocities, 16 * n);
        return out;
    }
};

// Three vertices: orthographic, perspective, and orthographic under a world that scales by 2 and
// moves by (10, 20, 0); each with a velocity.
Scene positionScene() {
    Scene scene;
    scene.world = {Identity, scaleTranslate(2, 2, 2, 10, 20, 0)};
    scene.prevWorld = scene.world;
    scene.invTWorld = scene.world;
    scene.viewProj = {Orthographic, Perspective};
    scene.viewports = {Viewport, Viewport};
    Vertex a;
    a.position = {80, -60, 250};
    a.velocity = {8, -6, 0};
    Vertex b;
    b.position = {2, 1, -4};
    b.velocity = {0.5f, 0.25f, 0};
    b.viewProj = 1;
    Vertex c;
    c.position = {35, -40, 125};
    c.velocity = {4, -3, 0};
    c.world = 1;
    scene.vertices = {a, b, c};
    return scene;
}

TEST_F(RSPShadersOnGpu, PositionsAtTheCurrentFrameAreTheViewportMappedTransformOverW) {
    const Scene scene = positionScene();
    const Outputs out = run(scene, 0.0f, 1.0f);
    // Hand-worked, as output (x, y, z, w):
    const std::array<double, 4> rows[] = {
        // ortho: clip (80/160, -60/120, 250/500, 1) = (0.5, -0.5, 0.5, 1);
        // screen (0.5 x 160 + 160, 0.5 x 120 + 120, 0.5 x 0.5 + 0.5) = (240, 180, 0.75).
        {240, 180, 0.75, 1},
        // perspective: clip (2, 1, -1.5 x -4 - 4, 4) = (2, 1, 2, 4); over w (0.5, 0.25, 0.5);
        // screen (240, -0.25 x 120 + 120, 0.75) = (240, 90, 0.75), times w 4.
        {960, 360, 3, 4},
        // world: (35 x 2 + 10, -40 x 2 + 20, 125 x 2) = (80, -60, 250), then as the first row.
        {240, 180, 0.75, 1},
    };
    for (size_t v = 0; v < scene.vertices.size(); v++) {
        SCOPED_TRACE(rowName(v));
        expectFloat4(out.at(out.screen, v), rows[v], 1e-5);
        // The rebuild at weight 1, which is also the loader's CPU screen position ((x, y, z, 1) x
        // modelview-projection, then the viewport): velocities do not count at the current frame.
        expectFloat4(overW(out.at(out.screen, v)), profilerRebuild(scene, scene.vertices[v], 1.0f), 1e-5);
    }
}

TEST_F(RSPShadersOnGpu, EarlierWeightsMoveEachVertexBackAlongItsVelocity) {
    const Scene scene = positionScene();
    struct Row {
        float weight;
        std::array<double, 4> first; // the orthographic vertex, over w
    };
    const Row rows[] = {
        // weight 0: p - v = (72, -54, 250) -> ndc (0.45, -0.45, 0.5) -> (232, 174, 0.75).
        {0.0f, {232, 174, 0.75, 1}},
        // weight 0.5: p - v / 2 = (76, -57, 250) -> ndc (0.475, -0.475, 0.5) -> (236, 177, 0.75).
        {0.5f, {236, 177, 0.75, 1}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("weight " + std::to_string(row.weight));
        const Outputs out = run(scene, 0.0f, row.weight);
        expectFloat4(overW(out.at(out.screen, 0)), row.first, 1e-5);
        for (size_t v = 0; v < scene.vertices.size(); v++) {
            SCOPED_TRACE(rowName(v));
            expectFloat4(overW(out.at(out.screen, v)), profilerRebuild(scene, scene.vertices[v], row.weight), 1e-5);
        }
    }
}

TEST_F(RSPShadersOnGpu, OverridesReplaceScreenXYOrZOfTheirVerticesOnly) {
    Scene scene = positionScene();
    // Vertex 1 (w 4): screen XY (100.25, -20.5) as quarter pixels 401 and -82 in the high and low halves.
    // Vertex 2 (w 1): screen Z 0x8000 / 65536 = 0.5.
    // A record naming a vertex far past the outputs is skipped.
    scene.overrides = {1, 1, (401u << 16) | (uint32_t(-82) & 0xFFFFu), 0,
                       2, 2, 0, 0x8000,
                       0xFFFFFFF0u, 3, 0, 0};
    const Outputs out = run(scene, 0.0f, 1.0f);
    // Vertex 0 untouched; vertex 1 XY times w: (401, -82), its z 3 and w 4 kept; vertex 2 keeps
    // XY (240, 180) and gets z 0.5.
    expectFloat4(out.at(out.screen, 0), {240, 180, 0.75, 1}, 1e-5);
    expectFloat4(out.at(out.screen, 1), {401, -82, 3, 4}, 1e-5);
    expectFloat4(out.at(out.screen, 2), {240, 180, 0.5, 1}, 1e-5);
}

// One directional light record pointing towards the light.
RSPLight directional(float x, float y, float z, float r, float g, float b) {
    RSPLight light;
    light.posDir = {x, y, z};
    light.col = {r, g, b};
    return light;
}
RSPLight ambient(float r, float g, float b) { return directional(0, 0, 0, r, g, b); }

TEST_F(RSPShadersOnGpu, ColoursAreTheVertexColourOrItsLightingAndFogSetsShadeAlpha) {
    Scene scene;
    scene.fogs = {{256.0f, 0.0f}}; // fog from depth 500 to 1000 of 0..1000: 128000 / 500, (500 - 500) x 256 / 500
    const float s60 = std::sqrt(3.0f) / 2.0f;
    scene.lights = {
        ambient(0.25f, 0.5f, 0.75f),                                    // 0: ambient only
        directional(0, 0, 1, 0.5f, 0.5f, 0.5f), ambient(0.125f, 0.125f, 0.125f),  // 1, 2: head-on
        directional(0, s60, 0.5f, 0.5f, 0.5f, 0.5f), ambient(0.125f, 0.125f, 0.125f), // 3, 4: 60 degrees
        directional(0, 0, -1, 0.5f, 0.5f, 0.5f), ambient(0.125f, 0.125f, 0.125f),     // 5, 6: behind
        directional(0, 0, 1, 0.5f, 0.25f, 0.125f), directional(0, 0, 1, 0.5f, 0.25f, 0.125f),
        directional(0, 0, 1, 0.5f, 0.25f, 0.125f), ambient(0.25f, 0.25f, 0.25f), // 7..10: three lights
    };
    RSPLight point = directional(0, 0, 16, 0.75f, 0.75f, 0.75f);
    point.kc = 8;
    point.kl = 1;
    scene.lights.push_back(point);            // 11: a point light 16 units in front
    scene.lights.push_back(ambient(0, 0, 0)); // 12
    point.posDir = {0, 0, 4};
    point.kl = 0;
    point.kq = 1;
    scene.lights.push_back(point);            // 13: 4 units in front, quadratic fading
    scene.lights.push_back(ambient(0, 0, 0)); // 14
    point.posDir = {0, 0, 8};
    point.kq = 0;
    scene.lights.push_back(point);            // 15: constant factor 8 alone, no fading
    scene.lights.push_back(ambient(0, 0, 0)); // 16
    const std::array<uint8_t, 4> towardsZ = {0, 0, 127, 200};
    auto lit = [&](uint16_t first, uint8_t count) {
        Vertex v;
        v.color = towardsZ;
        v.light = first;
        v.lightCount = count;
        return v;
    };
    auto fogged = [&](float z) {
        Vertex v;
        v.position = {0, 0, z};
        v.color = {10, 20, 30, 40};
        v.fog = 1;
        return v;
    };
    Vertex unlit;
    unlit.color = {255, 128, 0, 64};
    scene.vertices = {unlit, lit(0, 1), lit(1, 2), lit(3, 2), lit(5, 2), lit(7, 4), lit(11, 2),
                      lit(13, 2), lit(15, 2), fogged(-250), fogged(0), fogged(250), fogged(500)};
    const std::array<double, 4> rows[] = {
        {1.0, 128 / 255.0, 0.0, 64 / 255.0}, // unlit: the bytes / 255
        {0.25, 0.5, 0.75, 200 / 255.0},      // ambient alone; alpha stays the vertex's
        {0.625, 0.625, 0.625, 200 / 255.0},  // head-on: 0.125 + 0.5 x cos 0
        {0.375, 0.375, 0.375, 200 / 255.0},  // 60 degrees: 0.125 + 0.5 x cos 60 = 0.125 + 0.25
        {0.125, 0.125, 0.125, 200 / 255.0},  // from behind: cos 180 < 0 adds nothing
        {1.0, 1.0, 0.625, 200 / 255.0},      // 0.25 + 3 x (0.5, 0.25, 0.125) = (1.75, 1.0, 0.625), clamped
        {0.25, 0.25, 0.25, 200 / 255.0},     // distance 16: 8 / (8 + 1 x 16) = 1/3 of 0.75
        {0.25, 0.25, 0.25, 200 / 255.0},     // distance 4: 8 / (8 + 1 x 4 x 4) = 1/3 of 0.75
        {0.75, 0.75, 0.75, 200 / 255.0},     // distance 8: 8 / 8, full strength
        // Fog: ndc z = z / 500; alpha = clamp(ndc z x 256 + 0, 0, 255) / 255; colour unchanged.
        {10 / 255.0, 20 / 255.0, 30 / 255.0, 0.0},         // in front of the fog: -128 clamps to 0
        {10 / 255.0, 20 / 255.0, 30 / 255.0, 0.0},         // near: 0
        {10 / 255.0, 20 / 255.0, 30 / 255.0, 128 / 255.0}, // middle: 128
        {10 / 255.0, 20 / 255.0, 30 / 255.0, 1.0},         // far: 256 clamps to 255
    };
    const Outputs out = run(scene, 0.0f, 1.0f);
    for (size_t v = 0; v < scene.vertices.size(); v++) {
        SCOPED_TRACE(rowName(v));
        expectFloat4(out.at(out.colors, v), rows[v], 1e-5);
    }
}

TEST_F(RSPShadersOnGpu, TextureCoordinatesMoveByTheirVelocityOrAreGeneratedFromTheLookAt) {
    Scene scene;
    scene.lookAts = {RSPLookAt{{1, 0, 0}, {0, 1, 0}}};
    // Loaded coordinates: the loader's s x scale x 2^-21 (S10.5 times a 0.16 scale).
    auto loaded = [](int16_t s, int16_t t, uint16_t scaleS, uint16_t scaleT, float velS, float velT) {
        Vertex v;
        v.texcoord = {float(double(int32_t(s) * int32_t(scaleS)) * std::ldexp(1.0, -21)),
                      float(double(int32_t(t) * int32_t(scaleT)) * std::ldexp(1.0, -21))};
        v.texcoordVelocity = {velS, velT};
        return v;
    };
    // Generated: the loader leaves the scales; 0x7C0 = 31 x 64 spans texels 0..31.
    auto generated = [](int8_t nx, int8_t ny, int8_t nz, bool linear) {
        Vertex v;
        v.texcoord = {1984.0f, 1984.0f};
        v.texcoordVelocity = {100.0f, 100.0f}; // not used by generation
        v.color = {uint8_t(nx), uint8_t(ny), uint8_t(nz), 255};
        v.lookAt = linear ? 3 : 1;
        return v;
    };
    scene.vertices = {
        loaded(32, -64, 0x8000, 0xFFFF, 0.25f, -0.5f), // 1.0 x 0.5, -2.0 x 65535/65536
        loaded(160, 16, 0x4000, 0x2000, 0, 0),         // 5.0 x 0.25, 0.5 x 0.125
        generated(127, 0, 0, false), generated(0, 0, 127, false), generated(90, 90, 0, false),
        generated(0, -127, 0, false), generated(127, 0, 0, true), generated(0, 0, 127, true),
        generated(90, 90, 0, true), generated(0, -127, 0, true),
    };
    const double half = 1.0 / std::sqrt(2.0);
    const double sphereDiagonal = (half * 0.5 + 0.5) * 31.0; // cos 45 degrees mapped to 0..1
    struct Row {
        std::array<double, 2> atOne, atZero; // at weights 1 and 0
    };
    const double t0 = -64.0 * 65535.0 / 2097152.0;
    const Row rows[] = {
        {{0.5, t0}, {0.25, t0 + 0.5}},
        {{1.25, 0.0625}, {1.25, 0.0625}},
        // Spherical, s from the X look-at, t from Y: (d x 0.5 + 0.5) x 31.
        {{31, 15.5}, {31, 15.5}},                         // along X: d = (1, 0)
        {{15.5, 15.5}, {15.5, 15.5}},                     // across both: d = (0, 0)
        {{sphereDiagonal, sphereDiagonal}, {sphereDiagonal, sphereDiagonal}}, // between: d = (0.707, 0.707)
        {{15.5, 0}, {15.5, 0}},                           // against Y: d = (0, -1)
        // Linear: (0.5 + asin(d) / pi) x 31; 45 degrees is 0.75 of the way.
        {{31, 15.5}, {31, 15.5}},
        {{15.5, 15.5}, {15.5, 15.5}},
        {{23.25, 23.25}, {23.25, 23.25}},
        {{15.5, 0}, {15.5, 0}},
    };
    const Outputs atOne = run(scene, 0.0f, 1.0f);
    const Outputs atZero = run(scene, 0.0f, 0.0f);
    for (size_t v = 0; v < scene.vertices.size(); v++) {
        SCOPED_TRACE(rowName(v));
        // The arcsine of linear generation is the device's own approximation: 1e-4 leaves it room.
        expectNear(atOne.texcoords[v * 2], rows[v].atOne[0], 1e-4, "s at weight 1");
        expectNear(atOne.texcoords[v * 2 + 1], rows[v].atOne[1], 1e-4, "t at weight 1");
        expectNear(atZero.texcoords[v * 2], rows[v].atZero[0], 1e-4, "s at weight 0");
        expectNear(atZero.texcoords[v * 2 + 1], rows[v].atZero[1], 1e-4, "t at weight 0");
    }
}

TEST_F(RSPShadersOnGpu, TheWorldPassGivesPositionsInverseTransposeNormalsAndVelocities) {
    Scene scene;
    // World: x scaled by 2, then moved by (1, 2, 3); the frame before sat 1 further left in x.
    scene.world = {scaleTranslate(2, 1, 1, 1, 2, 3)};
    scene.prevWorld = {scaleTranslate(2, 1, 1, 0, 2, 3)};
    // Its inverse-transpose: the 3 x 3 part diag(0.5, 1, 1) (the translation has no effect on normals).
    scene.invTWorld = {scaleTranslate(0.5f, 1, 1, -0.5f, -2, -3)};
    Vertex v;
    v.position = {1, 1, 1};
    v.velocity = {1, 0, 0};
    v.color = {127, 127, 0, 255};
    scene.vertices = {v};
    const double n = 1.0 / std::sqrt(1.25); // (0.5, 1, 0) normalised
    struct Row {
        float prevWeight, curWeight;
        std::array<double, 4> position, velocity;
    };
    const Row rows[] = {
        // current (p - 0 x v) x W = (2 + 1, 1 + 2, 1 + 3); previous (p - v) x P = (0, 1, 1) x P = (0, 3, 4).
        {0.0f, 1.0f, {3, 3, 4, 1}, {3, 0, 0, 0}},
        // current (0.75, 1, 1) x W = (2.5, 3, 4); previous (0.25, 1, 1) x P = (0.5, 3, 4).
        {0.25f, 0.75f, {2.5, 3, 4, 1}, {2, 0, 0, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("weights " + std::to_string(row.prevWeight) + ", " + std::to_string(row.curWeight));
        const Outputs out = run(scene, row.prevWeight, row.curWeight);
        expectFloat4(out.at(out.worldPositions, 0), row.position, 1e-5);
        // (1, 1, 0) through diag(0.5, 1, 1) is (0.5, 1, 0), not the (2, 1, 0) the world itself gives.
        expectFloat4(out.at(out.worldNormals, 0), {0.5 * n, n, 0, 0}, 1e-5);
        expectFloat4(out.at(out.worldVelocities, 0), row.velocity, 1e-5);
    }
}

TEST_F(RSPShadersOnGpu, RandomVerticesAtRandomWeightsMatchTheRebuild) {
    // A sweep on top of the tables: 200 vertices under four random worlds (rotation about z, scale,
    // translation) and the two projections, at one random weight, against the CPU rebuild.
    std::mt19937 random(20261214);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    Scene scene;
    scene.viewProj = {Orthographic, Perspective};
    scene.viewports = {Viewport, {{100.0f, 80.0f, 0.25f}, {120.0f, 90.0f, 0.5f}}};
    scene.world.clear();
    for (int w = 0; w < 4; w++) {
        const float angle = unit(random) * 3.0f, scale = 1.0f + unit(random) * 0.5f;
        const float c = std::cos(angle) * scale, s = std::sin(angle) * scale;
        scene.world.push_back({c, s, 0, 0, -s, c, 0, 0, 0, 0, scale, 0, unit(random) * 20, unit(random) * 20, 0, 1});
    }
    scene.prevWorld = scene.invTWorld = scene.world;
    for (int i = 0; i < 200; i++) {
        Vertex v;
        v.viewProj = uint16_t(i % 2);
        v.world = uint16_t(i % 4);
        // Orthographic vertices anywhere in view; perspective ones in front of the eye (z < -1),
        // which no world here moves in z.
        const float z = v.viewProj == 0 ? unit(random) * 200 : -2 - 8 * (unit(random) + 1);
        v.position = {unit(random) * 40, unit(random) * 40, z};
        v.velocity = {unit(random) * 2, unit(random) * 2, unit(random) * 0.5f};
        scene.vertices.push_back(v);
    }
    const float weight = (unit(random) + 1.0f) * 0.5f;
    const Outputs out = run(scene, 0.0f, weight);
    for (size_t v = 0; v < scene.vertices.size(); v++) {
        SCOPED_TRACE(rowName(v));
        expectFloat4(overW(out.at(out.screen, v)), profilerRebuild(scene, scene.vertices[v], weight), 1e-5);
    }
}

TEST_F(RSPShadersOnGpu, IndicesThatNameNoRecordLeaveTheVertexInert) {
    // Stale indices from display lists, at the top of their 16-bit range, far past any buffer: a
    // world or view-projection index past the transforms gives a zero position; a fog, light or
    // look-at record past its buffer is ignored.
    Scene scene;
    Vertex staleWorld;
    staleWorld.position = {80, -60, 250};
    staleWorld.world = 0xFFFF;
    Vertex staleViewProj = staleWorld;
    staleViewProj.world = 0;
    staleViewProj.viewProj = 0xFFFF;
    Vertex staleRecords;
    staleRecords.color = {0, 0, 127, 51};
    staleRecords.texcoord = {2, 3};
    staleRecords.fog = 0xFFFF;
    staleRecords.light = 0xFFFF;
    staleRecords.lightCount = 2;
    staleRecords.lookAt = 0xFFFD; // record 16383, generation on
    scene.vertices = {staleWorld, staleRecords, staleViewProj};
    const Outputs out = run(scene, 0.0f, 1.0f);
    expectFloat4(out.at(out.screen, 0), {0, 0, 0, 0}, 0);
    expectFloat4(out.at(out.screen, 2), {0, 0, 0, 0}, 0);
    // Lit by nothing: black, with the vertex's alpha (51 / 255 = 0.2) and its coordinates as loaded.
    expectFloat4(out.at(out.colors, 1), {0, 0, 0, 0.2}, 1e-6);
    EXPECT_FLOAT_EQ(out.texcoords[2], 2.0f);
    EXPECT_FLOAT_EQ(out.texcoords[3], 3.0f);
}

// The vertex depth test, dispatched with the library's pipelines on a depth target filled by hand.
// The context's library has no sample-count entries, so the fixture keeps one of its own, built once.
class VertexTestZOnGpu : public re64_test::LibraryOnGpu {
protected:
    static void TearDownTestSuite() { vertexTestLibrary.reset(); }

    const RE64::ShaderLibrary& samplingLibrary() {
        if (vertexTestLibrary == nullptr) {
            auto built = std::make_unique<RE64::ShaderLibrary>(false, false);
            built->setupCommonShaders(*gpu->renderInterface, device());
            built->setupMultisamplingShaders(*gpu->renderInterface, device(), rhi::RenderMultisampling{});
            vertexTestLibrary = std::move(built);
        }
        return *vertexTestLibrary;
    }
    static inline std::unique_ptr<RE64::ShaderLibrary> vertexTestLibrary;

    struct Constants {
        float resolutionScale[2];
        uint32_t vertexIndex, srcIndexStart, dstIndexStart, indexCount;
        float pixelOffset[2] = {0.0f, 0.0f};
    };

    // An 8 x 8 depth target whose sample s holds bases[s] + x / 8 + y / 64 at pixel (x, y).
    std::unique_ptr<rhi::RenderTexture> depthTarget(const std::vector<float>& bases) {
        const auto samples = bases.size() > 1 ? rhi::RenderSampleCount::COUNT_4 : rhi::RenderSampleCount::COUNT_1;
        auto depth = re64_test::createTexture(device(), rhi::RenderTextureDimension::TEXTURE_2D, 8, 8,
                                              rhi::RenderFormat::D32_FLOAT, rhi::RenderTextureFlag::DEPTH_TARGET,
                                              samples);
        rhi::RenderPipelineLayoutBuilder layoutBuilder;
        layoutBuilder.begin();
        rhi::RenderPushConstantRange range;
        range.size = 8;
        range.stageFlags = rhi::RenderShaderStageFlag::PIXEL;
        layoutBuilder.addPushConstant(range);
        layoutBuilder.end();
        auto layout = layoutBuilder.create(device());
        auto vertex = device().createShader(RE64::FullScreenVSBlobSPIRV, RE64::FullScreenVSBlobSPIRV_size, "VSMain",
                                            rhi::RenderShaderFormat::SPIRV);
        auto pixel = device().createShader(depth_fill_frag, sizeof(depth_fill_frag), "main",
                                           rhi::RenderShaderFormat::SPIRV);
        rhi::RenderGraphicsPipelineDesc desc;
        desc.pipelineLayout = layout.get();
        desc.vertexShader = vertex.get();
        desc.pixelShader = pixel.get();
        desc.depthClipEnabled = true;
        desc.multisampling.sampleCount = samples;
        desc.depthEnabled = true;
        desc.depthWriteEnabled = true;
        desc.depthFunction = rhi::RenderComparisonFunction::ALWAYS;
        desc.depthTargetFormat = rhi::RenderFormat::D32_FLOAT;
        auto pipeline = device().createGraphicsPipeline(desc);
        auto framebuffer = re64_test::createFramebuffer(device(), nullptr, depth.get());
        gpu->run([&](rhi::RenderCommandList& list) {
            const rhi::RenderTextureBarrier toWrite{depth.get(), rhi::RenderTextureLayout::DEPTH_WRITE};
            list.barriers(rhi::RenderBarrierStage::GRAPHICS, nullptr, 0, &toWrite, 1);
            list.setFramebuffer(framebuffer.get());
            const rhi::RenderViewport viewport{0, 0, 8, 8, 0, 1};
            const rhi::RenderRect scissor{0, 0, 8, 8};
            list.setViewports(&viewport, 1);
            list.setScissors(&scissor, 1);
            list.setPipeline(pipeline.get());
            list.setGraphicsPipelineLayout(layout.get());
            for (size_t s = 0; s < bases.size(); s++) {
                const struct {
                    float base;
                    uint32_t mask;
                } fill{bases[s], 1u << s};
                list.setGraphicsPushConstants(0, &fill, 0, 8);
                list.drawInstanced(3, 1, 0, 0);
            }
        });
        gpu->run([&](rhi::RenderCommandList& list) {
            const rhi::RenderTextureBarrier toRead{depth.get(), rhi::RenderTextureLayout::SHADER_READ};
            list.barriers(rhi::RenderBarrierStage::COMPUTE, nullptr, 0, &toRead, 1);
        });
        return depth;
    }

    // Runs one test and returns the whole destination index buffer.
    std::vector<uint32_t> test(rhi::RenderTexture& depth, bool multisampled, const std::vector<float>& screenPositions,
                               const std::vector<uint32_t>& source, size_t destinationCount,
                               const Constants& constants) {
        const RE64::ShaderRecord& entry =
            multisampled ? samplingLibrary().rspVertexTestZMS : samplingLibrary().rspVertexTestZ;
        auto positions = re64_test::uploadStorageBuffer(*gpu, screenPositions.data(), screenPositions.size() * 4);
        auto sources = re64_test::uploadStorageBuffer(*gpu, source.data(), source.size() * 4);
        const std::vector<uint32_t> initial(destinationCount, 0xDEADu);
        auto destinations = re64_test::uploadStorageBuffer(*gpu, initial.data(), initial.size() * 4);

        rhi::RenderDescriptorSetBuilder buffers;
        buffers.begin();
        const uint32_t positionsIndex = buffers.addStructuredBuffer(1);
        const uint32_t sourcesIndex = buffers.addStructuredBuffer(2);
        const uint32_t destinationsIndex = buffers.addReadWriteStructuredBuffer(3);
        buffers.end();
        auto bufferSet = device().createDescriptorSet(buffers.descriptorSetDesc);
        const rhi::RenderBufferStructuredView float4s{16, 0}, words{4, 0};
        bufferSet->setBuffer(positionsIndex, positions.get(), screenPositions.size() * 4, &float4s);
        bufferSet->setBuffer(sourcesIndex, sources.get(), source.size() * 4, &words);
        bufferSet->setBuffer(destinationsIndex, destinations.get(), initial.size() * 4, &words);

        rhi::RenderDescriptorSetBuilder framebuffer;
        framebuffer.begin();
        framebuffer.addConstantBuffer(0);
        framebuffer.addTexture(1);
        const uint32_t depthIndex = framebuffer.addTexture(2);
        framebuffer.end();
        auto framebufferSet = device().createDescriptorSet(framebuffer.descriptorSetDesc);
        framebufferSet->setTexture(depthIndex, &depth, rhi::RenderTextureLayout::SHADER_READ);

        gpu->run([&](rhi::RenderCommandList& list) {
            list.setPipeline(entry.pipeline.get());
            list.setComputePipelineLayout(entry.pipelineLayout.get());
            list.setComputeDescriptorSet(bufferSet.get(), 0);
            list.setComputeDescriptorSet(framebufferSet.get(), 1);
            list.setComputePushConstants(0, &constants);
            list.dispatch(1, 1, 1);
        });
        const std::vector<uint8_t> bytes = re64_test::readBackBuffer(*gpu, *destinations, initial.size() * 4);
        std::vector<uint32_t> result(destinationCount);
        std::memcpy(result.data(), bytes.data(), bytes.size());
        return result;
    }
};

// Face indices 100, 101, ... so a copied index tells where it came from.
std::vector<uint32_t> faceIndices(uint32_t count) {
    std::vector<uint32_t> indices(count);
    for (uint32_t i = 0; i < count; i++) {
        indices[i] = 100 + i;
    }
    return indices;
}

// Vertex 0's screen position is (2.25, 1.75, z) (stored times w 2); at resolution scale 2 it lands
// on pixel (4, 3), whose filled depth is base + 4 / 8 + 3 / 64 = base + 0.546875.
std::vector<float> testedVertex(float z, float w = 2.0f) { return {2.25f * w, 1.75f * w, z * w, w}; }

struct VertexTestRow {
    const char* name;
    std::vector<float> positions;
    uint32_t vertexIndex;
    bool visible;
};

void expectIndices(const std::vector<uint32_t>& result, bool visible) {
    // Source indices 3..8 go to destinations 2..7; the rest keeps its marker.
    for (uint32_t i = 0; i < result.size(); i++) {
        SCOPED_TRACE("destination " + std::to_string(i));
        if (i < 2 || i >= 8) {
            EXPECT_EQ(result[i], 0xDEADu);
        } else {
            EXPECT_EQ(result[i], visible ? 100 + (i + 1) : 0u);
        }
    }
}

TEST_F(VertexTestZOnGpu, OneSampleCopiesTheIndicesOfAVisibleVertexAndCollapsesAHiddenOne) {
    auto depth = depthTarget({0.0f}); // pixel (4, 3) holds 0.546875
    const VertexTestRow rows[] = {
        {"in front", testedVertex(0.5f), 0, true},
        {"at the stored depth", testedVertex(0.546875f), 0, true},
        {"behind", testedVertex(0.6f), 0, false},
        {"behind the eye (w -1)", testedVertex(0.5f, -1.0f), 0, false},
        {"outside the target: x 5 lands on pixel 10 of 8", {5.0f, 1.0f, 0.0f, 1.0f}, 0, false},
        {"a vertex past the screen positions", testedVertex(0.5f), 9, false},
    };
    for (const VertexTestRow& row : rows) {
        SCOPED_TRACE(row.name);
        expectIndices(test(*depth, false, row.positions, faceIndices(12), 10, {{2, 2}, row.vertexIndex, 3, 2, 6}),
                      row.visible);
    }
}

// A widened picture: native x maps by the height's scale plus the columns left of the 4:3 image.
// Depth at pixel (x, y) is x / 8 + y / 64.
TEST_F(VertexTestZOnGpu, AWidenedMappingLooksUpThePixelItsDrawsCover) {
    auto depth = depthTarget({0.0f});
    struct Row {
        const char* name;
        std::vector<float> positions;
        Constants constants;
        bool visible;
    };
    const Row rows[] = {
        // (2.25, 1.75) x (1, 2) + (1.75, 0) = (4, 3.5): pixel (4, 3), depth 0.546875; without the
        // offset pixel (2, 3), depth 0.296875, would hide it.
        {"moved by the offset onto pixel (4, 3)", testedVertex(0.52f), {{1, 2}, 0, 3, 2, 6, {1.75f, 0.0f}}, true},
        {"behind pixel (4, 3)", testedVertex(0.6f), {{1, 2}, 0, 3, 2, 6, {1.75f, 0.0f}}, false},
        // x -1 is left of the 4:3 image: -0.75 + 2 = 1.25 is pixel (1, 3), depth 0.171875.
        {"left of the 4:3 image, in front", {-1.0f, 1.5f, 0.1f, 1.0f}, {{0.75f, 2}, 0, 3, 2, 6, {2.0f, 0.0f}}, true},
        {"left of the 4:3 image, behind", {-1.0f, 1.5f, 0.2f, 1.0f}, {{0.75f, 2}, 0, 3, 2, 6, {2.0f, 0.0f}}, false},
        {"moved past the target's right edge", testedVertex(0.1f), {{1, 2}, 0, 3, 2, 6, {6.0f, 0.0f}}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        expectIndices(test(*depth, false, row.positions, faceIndices(12), 10, row.constants), row.visible);
    }
}

TEST_F(VertexTestZOnGpu, FourSamplesPassWhenAnySampleIsAtOrBehindTheVertex) {
    // Samples 0..3 at pixel (4, 3): 0.796875, 0.671875, 0.921875, 0.546875.
    auto depth = depthTarget({0.25f, 0.125f, 0.375f, 0.0f});
    const VertexTestRow rows[] = {
        {"in front of every sample", testedVertex(0.5f), 0, true},
        {"behind sample 0 but not sample 2", testedVertex(0.9f), 0, true},
        {"behind every sample", testedVertex(0.95f), 0, false},
        {"a vertex past the screen positions", testedVertex(0.5f), 1, false},
    };
    for (const VertexTestRow& row : rows) {
        SCOPED_TRACE(row.name);
        expectIndices(test(*depth, true, row.positions, faceIndices(12), 10, {{2, 2}, row.vertexIndex, 3, 2, 6}),
                      row.visible);
    }
}

TEST_F(VertexTestZOnGpu, IndicesPastEitherBufferAreNeitherReadNorWritten) {
    auto depth = depthTarget({0.0f});
    // Sources 9..14 of 12, destinations 6..11 of 10: 6..8 take 109..111, 9 finds no source and
    // collapses, 10 and 11 do not exist.
    const std::vector<uint32_t> result =
        test(*depth, false, testedVertex(0.5f), faceIndices(12), 10, {{2, 2}, 0, 9, 6, 6});
    const std::vector<uint32_t> expected = {0xDEAD, 0xDEAD, 0xDEAD, 0xDEAD, 0xDEAD, 0xDEAD, 109, 110, 111, 0};
    EXPECT_EQ(result, expected);
}

} // namespace rsp_shaders_test
