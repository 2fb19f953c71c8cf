#include "re64/state.hpp"

#include <algorithm>

namespace RE64 {

namespace {

float4x4 matrixOf(const float (&values)[16]) {
    float4x4 m;
    for (int row = 0; row < 4; ++row) {
        m[row] = {values[row * 4], values[row * 4 + 1], values[row * 4 + 2], values[row * 4 + 3]};
    }
    return m;
}

} // namespace

void State::setTaskMetadata(const dazaredovir::renderer::GraphicsTaskMetadata& metadata) {
    // The lookups search these lists by binary search, so each is ordered here once per task. Stable
    // sorts keep the task's own order among equal keys.
    textureScrollRanges.assign(metadata.texture_scrolls.begin(), metadata.texture_scrolls.end());
    std::stable_sort(textureScrollRanges.begin(), textureScrollRanges.end(),
                     [](const TextureScrollRange& a, const TextureScrollRange& b) { return a.begin < b.begin; });

    nativeCameraSamples.clear();
    for (const dazaredovir::renderer::CameraSample& sample : metadata.camera_samples) {
        NativeCameraSample native;
        native.matrixAddress = sample.matrix_address;
        native.sampleTag = sample.camera_id;
        native.sampleIdentity = sample.generation;
        native.view = matrixOf(sample.view);
        native.projection = matrixOf(sample.projection);
        native.billboardLens = sample.billboard_lens;
        nativeCameraSamples.push_back(native);
    }
    std::stable_sort(nativeCameraSamples.begin(), nativeCameraSamples.end(),
                     [](const NativeCameraSample& a, const NativeCameraSample& b) {
                         return a.matrixAddress < b.matrixAddress;
                     });
    nativeCameraSamplesDeclared = !metadata.camera_samples.empty();

    matrixGenerations.clear();
    for (const dazaredovir::renderer::MatrixGeneration& generation : metadata.matrix_generations) {
        matrixGenerations.emplace_back(generation.address, generation.generation);
    }
    std::stable_sort(matrixGenerations.begin(), matrixGenerations.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    matrixGenerationsDeclared = !metadata.matrix_generations.empty();
}

} // namespace RE64
