#include "re64/host/task_metadata.hpp"

#include "re64/state/state.hpp"

namespace RE64 {

namespace {

float4x4 hostMatrix(const float (&values)[16]) {
    float4x4 m;
    for (int row = 0; row < 4; ++row) {
        m[row] = {values[row * 4], values[row * 4 + 1], values[row * 4 + 2], values[row * 4 + 3]};
    }
    return m;
}

} // namespace

void applyTaskMetadata(State& state, const dazaredovir::renderer::GraphicsTaskMetadata& metadata) {
    std::vector<State::TextureScrollRange> scrolls;
    scrolls.reserve(metadata.texture_scrolls.size());
    for (const auto& range : metadata.texture_scrolls) {
        scrolls.push_back({range.begin, range.end, range.serial, range.wrap_s, range.wrap_t, range.phase_s,
                           range.phase_t});
    }

    std::vector<NativeCameraSample> samples;
    samples.reserve(metadata.camera_samples.size());
    for (const dazaredovir::renderer::CameraSample& sample : metadata.camera_samples) {
        NativeCameraSample native;
        native.matrixAddress = sample.matrix_address;
        native.sampleTag = sample.camera_id;
        native.sampleIdentity = sample.generation;
        native.view = hostMatrix(sample.view);
        native.projection = hostMatrix(sample.projection);
        native.billboardLens = sample.billboard_lens;
        samples.push_back(native);
    }

    std::vector<State::MatrixGeneration> generations;
    generations.reserve(metadata.matrix_generations.size());
    for (const dazaredovir::renderer::MatrixGeneration& generation : metadata.matrix_generations) {
        generations.emplace_back(generation.address, generation.generation);
    }

    state.setTaskMetadata(std::move(scrolls), std::move(samples), std::move(generations));
}

} // namespace RE64
