#include "render_worker_registry.hpp"

namespace RE64 {

namespace {

constinit RenderWorkerNativeRoots nativeRoots;
constinit RenderWorkerIdentityRegistry identityRegistry;

} // namespace

RenderWorkerNativeRoots& renderWorkerNativeRoots() {
    return nativeRoots;
}

RenderWorkerIdentityRegistry& renderWorkerIdentityRegistry() {
    return identityRegistry;
}

} // namespace RE64
