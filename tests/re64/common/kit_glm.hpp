#pragma once

// Conversions between the renderer's kit and glm for reference checks: the kit's m[r][c] is the
// mathematical element (r, c), which glm stores at [c][r].

#include "re64/common/math.hpp"

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <gtest/gtest.h>

#include <random>

namespace re64_test {

inline glm::mat4 toGlm(const RE64::float4x4& m) {
    glm::mat4 g;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            g[c][r] = m[r][c];
        }
    }
    return g;
}

inline RE64::float4x4 fromGlm(const glm::mat4& g) {
    RE64::float4x4 m;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            m[r][c] = g[c][r];
        }
    }
    return m;
}

inline RE64::float4x4 randomMatrix(std::mt19937& rng, float range = 2.0f) {
    std::uniform_real_distribution<float> d(-range, range);
    RE64::float4x4 m;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            m[r][c] = d(rng);
        }
    }
    return m;
}

inline void expectNear(const RE64::float4x4& got, const RE64::float4x4& want, float tolerance) {
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            EXPECT_NEAR(got[r][c], want[r][c], tolerance) << "row " << r << " column " << c;
        }
    }
}

} // namespace re64_test
