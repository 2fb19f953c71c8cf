#include "re64/frame/projection.hpp"

namespace RE64 {

void Projection::reset() {
    type = Type::None;
    transformIndex = 0;
    gameCallCount = 0;
    pointLightCount = 0;
    rect.reset();
    flag = false;
    lightManager.reset();
}

void Projection::addGameCall(const GameCall& call) {
    growLiveList(gameCalls, gameCallCount) = call;
    if (!call.callDesc.rect.isNull()) {
        rect.merge(call.callDesc.rect);
    }
}

void Projection::addPointLight(const interop::PointLight& light) { growLiveList(pointLights, pointLightCount) = light; }

} // namespace RE64
