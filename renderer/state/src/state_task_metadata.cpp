#include "re64/state/state.hpp"

#include <algorithm>

namespace RE64 {

void State::setTaskMetadata(std::vector<TextureScrollRange> textureScrolls,
                            std::vector<NativeCameraSample> cameraSamples, std::vector<MatrixGeneration> generations) {
    // The lookups search these lists by binary search, so each is ordered here once per task. Stable
    // sorts keep the task's own order among equal keys.
    textureScrollRanges = std::move(textureScrolls);
    std::stable_sort(textureScrollRanges.begin(), textureScrollRanges.end(),
                     [](const TextureScrollRange& a, const TextureScrollRange& b) { return a.begin < b.begin; });

    nativeCameraSamples = std::move(cameraSamples);
    std::stable_sort(nativeCameraSamples.begin(), nativeCameraSamples.end(),
                     [](const NativeCameraSample& a, const NativeCameraSample& b) {
                         return a.matrixAddress < b.matrixAddress;
                     });
    nativeCameraSamplesDeclared = !nativeCameraSamples.empty();

    matrixGenerations = std::move(generations);
    std::stable_sort(matrixGenerations.begin(), matrixGenerations.end(),
                     [](const MatrixGeneration& a, const MatrixGeneration& b) { return a.first < b.first; });
    matrixGenerationsDeclared = !matrixGenerations.empty();
}

} // namespace RE64
