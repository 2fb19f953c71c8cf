#pragma once

// A projection of a framebuffer pair: a run of consecutive draws that share one transform and one
// kind of projection. It keeps those draws, the union of their drawn rectangles, the lights they
// were lit with and point lights added later. Lists only grow: entries past a count keep their
// storage for the next frame.

#include "re64/common/fixed_rect.hpp"
#include "re64/frame/game_call.hpp"
#include "re64/frame/light_manager.hpp"
#include "re64/frame/point_light.hpp"
#include "re64/hle/projection_type.hpp"

#include <cstdint>
#include <vector>

namespace RE64 {

struct Projection {
    using Type = ProjectionType;

    Type type = Type::None;
    uint32_t transformIndex = 0;
    std::vector<GameCall> gameCalls; // the first gameCallCount are live
    uint32_t gameCallCount = 0;
    LightManager lightManager;
    std::vector<interop::PointLight> pointLights; // the first pointLightCount are live
    uint32_t pointLightCount = 0;
    FixedRect rect; // union of the live calls' drawn rectangles
    bool flag = false;

    void reset();
    // Perspective and orthographic projections place their draws through a viewport.
    bool usesViewport() const { return type == Type::Perspective || type == Type::Orthographic; }
    void addGameCall(const GameCall& call);
    void addPointLight(const interop::PointLight& light);
};

// Makes room for one more live entry at index count (after the increment, count - 1) and returns
// it. Capacity doubles past the new count, and entries are only appended, never dropped.
template <typename T> T& growLiveList(std::vector<T>& list, uint32_t& count) {
    ++count;
    if (list.capacity() < count) {
        list.reserve(2 * static_cast<size_t>(count));
    }
    if (list.size() < count) {
        list.resize(count);
    }
    return list[count - 1];
}

} // namespace RE64
