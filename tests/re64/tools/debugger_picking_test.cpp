// The render debugger's picking under the cursor and its popup, over workloads built by hand: the
// depth order, rectangles, triangles outside the depth range, edges, bad geometry and stale entries,
// random triangles against glm's ray-triangle test, and the popup's hover and choice in headless
// overlay frames.
#include "debugger_workload.hpp"
#include "imgui_frames.hpp"

#include "re64/tools/debugger_inspector.hpp"
#include "re64/frame/draw_call_key.hpp"
#include "re64/frame/framebuffer_manager.hpp"
#include "re64/frame/vi.hpp"

#include <glm/glm.hpp>
#include <glm/gtx/intersect.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

using RE64::DebuggerInspector;
using RE64::float2;
using RE64::float3;
using RE64::Projection;
using PickedCall = DebuggerInspector::CallIndices;
using PickTriangle = std::array<float3, 3>;

constexpr float PickNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float PickInf = std::numeric_limits<float>::infinity();

// Debugger workloads whose calls carry screen geometry: triangles through the face indices and
// screen positions for projections through a viewport, screen-triangle vertices for the others,
// and a rectangle for rectangle projections.
struct PickWorkload : re64_test::DebuggerWorkload {
    RE64::GameCall& triangles(const std::vector<PickTriangle>& list) {
        RE64::GameCall& added = call(uint32_t(list.size()));
        const RE64::FramebufferPair& p = workload.fbPairs[workload.fbPairCount - 1];
        RE64::DrawData& d = data();
        if (p.projections[p.projectionCount - 1].usesViewport()) {
            added.faceIndicesStart = uint32_t(d.faceIndices.size());
            for (const PickTriangle& t : list) {
                for (const float3& v : t) {
                    d.faceIndices.push_back(uint32_t(d.screenPositions.size()));
                    d.screenPositions.push_back(v);
                }
            }
        } else {
            added.rdpVertexStart = uint32_t(d.rdpPositions.size() / 4);
            for (const PickTriangle& t : list) {
                for (const float3& v : t) {
                    d.rdpPositions.insert(d.rdpPositions.end(), {v.x, v.y, v.z, 1.0f});
                }
            }
        }
        return added;
    }
    // A call over pixels [left, right] x [top, bottom], borders included.
    void rectangle(int32_t left, int32_t top, int32_t right, int32_t bottom) {
        call(2).callDesc.rect = {4 * left, 4 * top, 4 * right, 4 * bottom};
    }
};

// A right triangle with its right angle at (x, y), legs of `size` pixels along +x and +y, at one depth.
PickTriangle pickFlat(float x, float y, float size, float depth) {
    return {float3{x, y, depth}, float3{x + size, y, depth}, float3{x, y + size, depth}};
}

// One overlay frame in which the debugger picks at `point` and draws its popup; whether the popup
// is open at the end of the frame.
bool pickInFrame(DebuggerInspector& debugger, RE64::Workload& workload, float2 point) {
    re64_test::ImGuiFrames frames;
    bool open = false;
    frames.frame([&] {
        debugger.rightClick(workload, point);
        debugger.checkPopup(workload);
        open = ImGui::IsPopupOpen("##popupCallindices");
    });
    return open;
}

TEST(DebuggerPicking, EdgeCasesInOneTable) {
    struct Row {
        const char* name;
        std::function<void(PickWorkload&)> build;
        float2 point;
        std::vector<PickedCall> picked; // empty: nothing hit, the popup stays closed
    };
    const Row rows[] = {
        {"a perspective call at 0.8, then one at 0.3: the later first",
         [](PickWorkload& w) {
             w.pair(0x100000, 0);
             w.projection(Projection::Type::Perspective);
             w.triangles({pickFlat(0, 0, 100, 0.8f)});
             w.triangles({pickFlat(0, 0, 100, 0.3f)});
         },
         {10, 10},
         {{0, 0, 1}, {0, 0, 0}}},
        {"the nearer one first whatever the order",
         [](PickWorkload& w) {
             w.pair(0x100000, 0);
             w.projection(Projection::Type::Orthographic);
             w.triangles({pickFlat(0, 0, 100, 0.2f)});
             w.triangles({pickFlat(0, 0, 100, 0.9f)});
         },
         {10, 10},
         {{0, 0, 0}, {0, 0, 1}}},
        {"overlapping rectangles: the later one is nearer",
         [](PickWorkload& w) {
             w.pair(0x100000, 0);
             w.projection(Projection::Type::Rectangle);
             w.rectangle(0, 0, 50, 50);
             w.rectangle(20, 20, 80, 80);
             w.rectangle(60, 60, 90, 90); // not under the point
         },
         {30, 30},
         {{0, 0, 1}, {0, 0, 0}}},
        {"rectangles count every earlier call of the workload, in any pair and projection",
         [](PickWorkload& w) {
             w.pair(0x100000, 0);
             w.projection(Projection::Type::Rectangle);
             w.rectangle(0, 0, 50, 50); // g = 0: depth 1
             w.projection(Projection::Type::Perspective);
             w.triangles({pickFlat(0, 0, 100, 0.6f)}); // g = 1, its own depth 0.6
             w.pair(0x200000, 0);
             w.projection(Projection::Type::Rectangle);
             w.rectangle(0, 0, 50, 50); // g = 2 of 4: depth 0.5
             w.rectangle(0, 0, 50, 50); // g = 3 of 4: depth 0.25
         },
         {10, 10},
         {{1, 0, 1}, {1, 0, 0}, {0, 1, 0}, {0, 0, 0}}},
        {"rectangle borders are included, in quarter pixels rounded half away from zero",
         [](PickWorkload& w) {
             w.pair(0x100000, 0);
             w.projection(Projection::Type::Rectangle);
             w.rectangle(10, 10, 20, 20);
         },
         {20.125f, 9.875f}, // (80.5, 39.5) quarter pixels round to (81, 40): outside on x
         {}},
        {"the rectangle's own corner",
         [](PickWorkload& w) {
             w.pair(0x100000, 0);
             w.projection(Projection::Type::Rectangle);
             w.rectangle(10, 10, 20, 20);
         },
         {20.1f, 9.9f}, // (80.4, 39.6) rounds to (80, 40)
         {{0, 0, 0}}},
        {"a hit outside [0, 1] is skipped and the call's next triangle still tried",
         [](PickWorkload& w) {
             w.pair(0x100000, 0);
             w.projection(Projection::Type::Perspective);
             w.triangles({pickFlat(0, 0, 100, 1.5f), pickFlat(0, 0, 100, -0.5f), pickFlat(0, 0, 100, 0.6f)});
             w.triangles({pickFlat(0, 0, 100, 1.01f)}); // only outside: never picked
             w.triangles({pickFlat(0, 0, 100, 0.4f), pickFlat(0, 0, 100, 0.1f)}); // the first in range counts
         },
         {10, 10},
         {{0, 0, 2}, {0, 0, 0}}},
        {"depths 0 and 1 themselves are in range",
         [](PickWorkload& w) {
             w.pair(0x100000, 0);
             w.projection(Projection::Type::Triangle);
             w.triangles({pickFlat(0, 0, 100, 1.0f)});
             w.triangles({pickFlat(0, 0, 100, 0.0f)});
         },
         {10, 10},
         {{0, 0, 1}, {0, 0, 0}}},
        {"a depth interpolated across the triangle",
         [](PickWorkload& w) {
             w.pair(0x100000, 0);
             w.projection(Projection::Type::Perspective);
             // z = 0.2 at A, 1.0 at B, 0.6 at C: at u = 0.25, w = 0.5 the depth is 0.2 + 0.2 + 0.2.
             w.triangles({{float3{0, 0, 0.2f}, float3{64, 0, 1.0f}, float3{0, 64, 0.6f}}});
             w.triangles({pickFlat(0, 0, 100, 0.61f)});
             w.triangles({pickFlat(0, 0, 100, 0.59f)});
         },
         {16, 32},
         {{0, 0, 2}, {0, 0, 0}, {0, 0, 1}}},
        {"points on each edge and on a corner pick the call",
         [](PickWorkload& w) {
             w.pair(0x100000, 0);
             w.projection(Projection::Type::Perspective);
             w.triangles({pickFlat(0, 0, 64, 0.1f)});  // (32, 0): w = 0
             w.triangles({pickFlat(32, -32, 64, 0.2f)}); // (32, 0) lies on u = 0, x = 32
             w.triangles({pickFlat(0, -32, 64, 0.3f)});  // (32, 0) on u + w = 1
             w.triangles({pickFlat(32, 0, 64, 0.4f)});   // (32, 0) is corner A
             w.triangles({pickFlat(33, 0, 64, 0.5f)});   // just outside
         },
         {32, 0},
         {{0, 0, 0}, {0, 0, 1}, {0, 0, 2}, {0, 0, 3}}},
        {"a triangle projection's screen-triangle vertices, clockwise or not",
         [](PickWorkload& w) {
             w.pair(0x100000, 0);
             w.projection(Projection::Type::Triangle);
             w.triangles({{float3{0, 0, 0.7f}, float3{0, 100, 0.7f}, float3{100, 0, 0.7f}}});
             w.pair(0x200000, 0);
             w.projection(Projection::Type::Triangle);
             w.triangles({pickFlat(50, 50, 10, 0.1f)}); // elsewhere
         },
         {10, 10},
         {{0, 0, 0}}},
        {"nothing under the point: the popup stays closed",
         [](PickWorkload& w) {
             w.pair(0x100000, 0);
             w.projection(Projection::Type::Perspective);
             w.triangles({pickFlat(0, 0, 10, 0.5f)});
             w.projection(Projection::Type::Rectangle);
             w.rectangle(0, 0, 10, 10);
         },
         {50, 50},
         {}},
        {"an empty workload", [](PickWorkload&) {}, {0, 0}, {}},
        // Bad input: none of these divides by zero or reads outside the workload's lists.
        {"vertices with NaN or infinite coordinates hit nothing",
         [](PickWorkload& w) {
             w.pair(0x100000, 0);
             w.projection(Projection::Type::Perspective);
             w.triangles({{float3{PickNaN, 0, 0.5f}, float3{100, 0, 0.5f}, float3{0, 100, 0.5f}}});
             w.triangles({{float3{0, 0, 0.5f}, float3{PickInf, 0, 0.5f}, float3{0, 100, 0.5f}}});
             w.triangles({{float3{0, 0, 0.5f}, float3{100, 0, 0.5f}, float3{0, -PickInf, 0.5f}}});
             w.triangles({{float3{-PickInf, -PickInf, 0.5f}, float3{PickInf, 0, 0.5f}, float3{0, PickInf, 0.5f}}});
             w.triangles({{float3{0, 0, PickNaN}, float3{100, 0, 0.5f}, float3{0, 100, 0.5f}}});
             w.triangles({{float3{0, 0, PickInf}, float3{100, 0, 0.5f}, float3{0, 100, 0.5f}}});
             w.projection(Projection::Type::Triangle);
             w.triangles({{float3{0, 0, 0.5f}, float3{100, PickNaN, 0.5f}, float3{0, 100, 0.5f}}});
         },
         {10, 10},
         {}},
        {"triangles with no area hit nothing, also a point exactly on one",
         [](PickWorkload& w) {
             w.pair(0x100000, 0);
             w.projection(Projection::Type::Perspective);
             w.triangles({{float3{0, 0, 0.5f}, float3{20, 20, 0.5f}, float3{40, 40, 0.5f}}});
             w.triangles({{float3{10, 10, 0.5f}, float3{10, 10, 0.5f}, float3{10, 10, 0.5f}}});
             w.projection(Projection::Type::Triangle);
             w.triangles({{float3{10, 10, 0.5f}, float3{10, 10, 0.5f}, float3{30, 30, 0.5f}}});
             w.triangles({pickFlat(0, 0, 100, 0.5f)}); // and the next call still counts
         },
         {10, 10},
         {{0, 1, 1}}},
        {"a point that is not a number hits nothing",
         [](PickWorkload& w) {
             w.pair(0x100000, 0);
             w.projection(Projection::Type::Perspective);
             w.triangles({pickFlat(0, 0, 100, 0.5f)});
             w.projection(Projection::Type::Rectangle);
             w.rectangle(0, 0, 100, 100);
         },
         {PickNaN, 10},
         {}},
        {"face indices past the screen positions and counts past the lists are cut",
         [](PickWorkload& w) {
             w.pair(0x100000, 0);
             w.projection(Projection::Type::Perspective);
             w.triangles({pickFlat(0, 0, 100, 0.5f)});
             w.data().faceIndices.back() = 1u << 30;
             RE64::GameCall& longer = w.triangles({pickFlat(0, 0, 100, 0.6f)});
             longer.callDesc.triangleCount = 1000;
             w.projection(Projection::Type::Triangle);
             RE64::GameCall& past = w.triangles({pickFlat(0, 0, 100, 0.7f)});
             past.rdpVertexStart = 1u << 31;
             RE64::GameCall& tail = w.triangles({pickFlat(0, 0, 100, 0.8f)});
             tail.callDesc.triangleCount = 0xFFFFFFFFu;
         },
         {10, 10},
         {{0, 0, 1}, {0, 1, 1}}},
        {"a point far beyond the quarter-pixel range reaches no rectangle",
         [](PickWorkload& w) {
             w.pair(0x100000, 0);
             w.projection(Projection::Type::Rectangle);
             w.call(2).callDesc.rect = {0, 0, std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::max()};
         },
         {1e30f, 1e30f},
         {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        PickWorkload w;
        row.build(w);
        EXPECT_EQ(RE64::pickDrawCalls(w.workload, row.point), row.picked);

        DebuggerInspector debugger;
        const std::vector<PickedCall> before{{7, 7, 7}};
        debugger.popupCalls = before;
        const bool open = pickInFrame(debugger, w.workload, row.point);
        EXPECT_EQ(open, !row.picked.empty());
        // A miss leaves the list to checkPopup, which empties it while the popup is closed.
        EXPECT_EQ(debugger.popupCalls, row.picked);
        EXPECT_FALSE(debugger.hoveredCall.has_value());
        EXPECT_FALSE(debugger.jumpToSelection);
    }
}

TEST(DebuggerPicking, AMissKeepsTheOpenPopupsList) {
    PickWorkload w;
    w.pair(0x100000, 0);
    w.projection(Projection::Type::Perspective);
    w.triangles({pickFlat(0, 0, 10, 0.5f)});
    DebuggerInspector debugger;
    re64_test::ImGuiFrames frames;
    std::optional<float2> click = float2{5, 5};
    bool open = false;
    const auto body = [&] {
        if (click.has_value()) {
            debugger.rightClick(w.workload, *click);
            click.reset();
        }
        debugger.checkPopup(w.workload);
        open = ImGui::IsPopupOpen("##popupCallindices");
    };
    frames.frame(body);
    ASSERT_TRUE(open);
    click = float2{50, 50};
    frames.frame(body);
    EXPECT_TRUE(open);
    EXPECT_EQ(debugger.popupCalls, (std::vector<PickedCall>{{0, 0, 0}}));
}

// The glm reference for one call: the depth of its first triangle that glm's ray-triangle test
// hits along -z from the point and whose depth lies in [0, 1]. False in `clear` when the point lies
// too close to an edge, or the depth too close to 0 or 1, for float and double to agree.
std::optional<double> glmCallDepth(const std::vector<PickTriangle>& triangles, float2 p, bool& clear) {
    const auto v = [](const float3& f) { return glm::dvec3(f.x, f.y, f.z); };
    for (const PickTriangle& t : triangles) {
        // The margin: the weights in double, whether glm reports them or not.
        const glm::dvec2 e1(double(t[1].x) - t[0].x, double(t[1].y) - t[0].y);
        const glm::dvec2 e2(double(t[2].x) - t[0].x, double(t[2].y) - t[0].y);
        const glm::dvec2 q(double(p.x) - t[0].x, double(p.y) - t[0].y);
        const double det = e1.x * e2.y - e2.x * e1.y;
        const double u = (q.x * e2.y - e2.x * q.y) / det;
        const double w = (e1.x * q.y - q.x * e1.y) / det;
        const double margin = 1e-4;
        if (std::abs(u) < margin || std::abs(w) < margin || std::abs(1.0 - u - w) < margin) {
            clear = false;
        }

        glm::dvec2 weights(0.0);
        double distance = 0.0;
        const glm::dvec3 origin(p.x, p.y, 10.0);
        const glm::dvec3 flatA(t[0].x, t[0].y, 0.0);
        const glm::dvec3 flatB(t[1].x, t[1].y, 0.0);
        const glm::dvec3 flatC(t[2].x, t[2].y, 0.0);
        if (!glm::intersectRayTriangle(origin, glm::dvec3(0, 0, -1), flatA, flatB, flatC, weights, distance)) {
            continue;
        }
        const glm::dvec3 a = v(t[0]), b = v(t[1]), c = v(t[2]);
        const double depth = a.z + (b.z - a.z) * weights.x + (c.z - a.z) * weights.y;
        if (std::abs(depth) < margin || std::abs(depth - 1.0) < margin) {
            clear = false;
        }
        if (depth >= 0.0 && depth <= 1.0) {
            return depth;
        }
    }
    return std::nullopt;
}

TEST(DebuggerPicking, RandomTrianglesAgreeWithGlmsRayTriangleTest) {
    uint32_t checkedPoints = 0;
    uint32_t hits = 0;
    uint32_t longestList = 0;
    for (uint32_t seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> x(0.0f, 320.0f);
        std::uniform_real_distribution<float> y(0.0f, 240.0f);
        std::uniform_real_distribution<float> z(-0.3f, 1.3f);
        std::uniform_int_distribution<int> triangleCount(1, 3);
        PickWorkload w;
        std::vector<std::vector<PickTriangle>> calls;
        std::vector<PickedCall> indices;
        for (uint32_t pair = 0; pair < 2; ++pair) {
            w.pair(0x100000 * (pair + 1), 0);
            // Odd seeds draw through the face indices, even ones through screen triangles.
            w.projection(seed % 2 == 1 ? Projection::Type::Perspective : Projection::Type::Triangle);
            for (uint32_t k = 0; k < 30; ++k) {
                std::vector<PickTriangle> list;
                for (int t = triangleCount(rng); t > 0; --t) {
                    PickTriangle made;
                    do {
                        for (float3& corner : made) {
                            corner = {x(rng), y(rng), z(rng)};
                        }
                    } while (std::abs((made[1].x - made[0].x) * (made[2].y - made[0].y) -
                                      (made[2].x - made[0].x) * (made[1].y - made[0].y)) < 2000.0f);
                    list.push_back(made);
                }
                w.triangles(list);
                calls.push_back(list);
                indices.push_back({pair, 0, k});
            }
        }
        for (uint32_t n = 0; n < 60; ++n) {
            const float2 point{x(rng), y(rng)};
            bool clear = true;
            std::vector<std::pair<double, PickedCall>> expected;
            for (size_t c = 0; c < calls.size(); ++c) {
                const std::optional<double> depth = glmCallDepth(calls[c], point, clear);
                if (depth.has_value()) {
                    expected.emplace_back(*depth, indices[c]);
                }
            }
            std::sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
            for (size_t e = 1; e < expected.size(); ++e) {
                clear = clear && expected[e].first - expected[e - 1].first > 1e-4;
            }
            if (!clear) {
                continue;
            }
            std::vector<PickedCall> want;
            for (const auto& [depth, call] : expected) {
                want.push_back(call);
            }
            EXPECT_EQ(RE64::pickDrawCalls(w.workload, point), want) << point.x << ", " << point.y;
            ++checkedPoints;
            hits += want.empty() ? 0 : 1;
            longestList = std::max(longestList, uint32_t(want.size()));
        }
    }
    // The draws are fixed, so these only guard against a table that stops testing anything.
    EXPECT_GT(checkedPoints, 300u);
    EXPECT_GT(hits, 200u);
    EXPECT_GE(longestList, 4u);
}

class DebuggerPickPopup : public testing::Test {
protected:
    DebuggerPickPopup() {
        w.pair(0x100000, 0x110000);
        w.projection(Projection::Type::Perspective);
        w.triangles({pickFlat(0, 0, 100, 0.6f)});
        w.triangles({pickFlat(0, 0, 100, 0.2f)});
        w.projection(Projection::Type::Orthographic);
        w.triangles({pickFlat(200, 0, 10, 0.5f)});
        w.pair(0x200000, 0x210000);
        w.projection(Projection::Type::Rectangle);
        w.rectangle(0, 0, 20, 20);
        w.rectangle(0, 0, 20, 20);
        w.rectangle(0, 0, 20, 20);
    }

    // One frame as the state editor runs it: the right click when one is due, the popup, the panel.
    void draw() {
        if (click.has_value()) {
            debugger.rightClick(w.workload, *click);
            click.reset();
        }
        popupResult = debugger.checkPopup(w.workload);
        open = ImGui::IsPopupOpen("##popupCallindices");
        debugger.inspect(nullptr, vi, w.workload, framebuffers, nullptr, key, createRequested, nullptr);
    }
    std::function<void()> body() {
        return [this] { draw(); };
    }

    PickWorkload w;
    re64_test::ImGuiFrames frames;
    DebuggerInspector debugger;
    RE64::VI vi;
    RE64::FramebufferManager framebuffers;
    RE64::DrawCallKey key;
    bool createRequested = false;
    std::optional<float2> click;
    bool popupResult = false;
    bool open = false;
};

TEST_F(DebuggerPickPopup, HoverHighlightsAndAChoiceOpensTheTreeThere) {
    debugger.viewNativeSamplers = true;
    click = float2{10, 10};
    frames.frame(body());
    ASSERT_TRUE(open);
    // Rectangles 2, 1, 0 of pair 1 (depths 1/6, 2/6, 3/6), then the perspective call at 0.2, then 0.6.
    const std::vector<PickedCall> order{{1, 0, 2}, {0, 0, 1}, {1, 0, 1}, {1, 0, 0}, {0, 0, 0}};
    EXPECT_EQ(debugger.popupCalls, order);
    const char* const labels[] = {
        "Framebuffers #1 - Rectangle #0 - Call #2", "Framebuffers #0 - Perspective #0 - Call #1",
        "Framebuffers #1 - Rectangle #0 - Call #1", "Framebuffers #1 - Rectangle #0 - Call #0",
        "Framebuffers #0 - Perspective #0 - Call #0"};
    std::vector<std::string> shown;
    for (const re64_test::ImGuiFrames::Item& item : frames.items()) {
        if (item.label.rfind("Framebuffers #", 0) == 0 && item.label.find(" - ") != std::string::npos) {
            shown.push_back(item.label);
        }
    }
    EXPECT_EQ(shown, std::vector<std::string>(std::begin(labels), std::end(labels)));

    {
        SCOPED_TRACE("hovered: the hover colour in the same frame, kept by the colouring pass");
        frames.frame(body()); // a popup is placed and shown from its second frame
        EXPECT_TRUE(open);
        EXPECT_FALSE(debugger.hoveredCall.has_value());
        frames.hover(frames.item(labels[2]));
        frames.frame(body());
        ASSERT_TRUE(debugger.hoveredCall.has_value());
        EXPECT_EQ(*debugger.hoveredCall, (PickedCall{1, 0, 1}));
        EXPECT_EQ(w.at(1, 0, 1).highlightColor, RE64::HoverHighlightColor);
        // Every other call, the first one included, has its native-sampler colour.
        EXPECT_EQ(w.at(0, 0, 0).highlightColor, RE64::NativeSamplerIgnoredColor);
        EXPECT_EQ(w.at(1, 0, 2).highlightColor, RE64::NativeSamplerIgnoredColor);
        EXPECT_FALSE(popupResult);
    }
    {
        SCOPED_TRACE("moved away: the mode's colour again in the next frame");
        ImGui::GetIO().MousePos = ImVec2(1270, 3990); // below everything drawn
        frames.frame(body());
        EXPECT_FALSE(debugger.hoveredCall.has_value());
        EXPECT_EQ(w.at(1, 0, 1).highlightColor, RE64::NativeSamplerIgnoredColor);
        EXPECT_TRUE(open) << "only a click outside closes it";
    }
    {
        SCOPED_TRACE("chosen: true, both indices -1, the tree opened at the call, the popup closed");
        debugger.selectedLoadIndex = 4;
        debugger.selectedTileIndex = 5;
        bool sawTrue = false;
        frames.hover(frames.item(labels[1]));
        frames.frame(body());
        ImGuiIO& io = ImGui::GetIO();
        io.MouseDown[0] = true;
        frames.frame(body());
        io.MouseDown[0] = false;
        frames.frame(body());
        sawTrue = popupResult;
        EXPECT_TRUE(sawTrue);
        EXPECT_EQ(debugger.selectedCall, (PickedCall{0, 0, 1}));
        EXPECT_EQ(debugger.selectedLoadIndex, -1);
        EXPECT_EQ(debugger.selectedTileIndex, -1);
        EXPECT_FALSE(debugger.jumpToSelection) << "the same frame's inspect jumped and cleared it";
        EXPECT_TRUE(frames.isOpen("Framebuffers #0"));
        EXPECT_FALSE(frames.isOpen("Framebuffers #1"));
        EXPECT_TRUE(frames.isOpen("Perspective #0"));
        EXPECT_FALSE(frames.isOpen("Orthographic #1"));
        EXPECT_TRUE(frames.isOpen("Call #1"));
        EXPECT_FALSE(frames.isOpen("Call #0"));
        frames.frame(body());
        EXPECT_FALSE(open);
        EXPECT_TRUE(debugger.popupCalls.empty()) << "emptied while closed";
        EXPECT_FALSE(popupResult);
    }
}

TEST_F(DebuggerPickPopup, EntriesTheWorkloadNoLongerHasAreSkipped) {
    click = float2{10, 10};
    frames.frame(body());
    ASSERT_TRUE(open);
    // A later workload with one pair of one projection of one call, and entries of every stale kind.
    PickWorkload later;
    later.pair(0x100000, 0);
    later.projection(Projection::Type::Perspective);
    later.triangles({pickFlat(0, 0, 100, 0.5f)});
    debugger.popupCalls = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}, {0xFFFFFFFFu, 0, 0}};
    frames.frame([&] {
        popupResult = debugger.checkPopup(later.workload);
        open = ImGui::IsPopupOpen("##popupCallindices");
    });
    EXPECT_TRUE(open);
    std::vector<std::string> shown;
    for (const re64_test::ImGuiFrames::Item& item : frames.items()) {
        if (item.label.find(" - Call #") != std::string::npos) {
            shown.push_back(item.label);
        }
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"Framebuffers #0 - Perspective #0 - Call #0"}));
    // Choosing the one left works as usual.
    popupResult = false;
    frames.click("Framebuffers #0 - Perspective #0 - Call #0", [&] {
        popupResult = debugger.checkPopup(later.workload) || popupResult;
    });
    EXPECT_TRUE(popupResult);
    EXPECT_EQ(debugger.selectedCall, (PickedCall{0, 0, 0}));
}

} // namespace
