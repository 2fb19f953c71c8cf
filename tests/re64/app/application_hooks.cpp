#include "application_fixture.hpp"

#include "re64/common/render_hooks.hpp"

#include <stdexcept>

namespace re64_test {

namespace {

// The hooks are plain functions, so the log they write to is process-wide; tests set it in SetUp.
std::shared_ptr<CallLog> hookLog;
bool hookThrows = false;

void initHook(rhi::RenderInterface* renderInterface, rhi::RenderDevice* device) {
    if (renderInterface == nullptr || device == nullptr) {
        throw std::logic_error("init hook without interface or device");
    }
    hookLog->add("hook.init");
    if (hookThrows) {
        throw std::runtime_error("interface renderer could not start");
    }
}

void deinitHook() {
    hookLog->add("hook.deinit");
}

} // namespace

void installLoggingHooks(std::shared_ptr<CallLog> log, bool initHookThrows) {
    hookLog = std::move(log);
    hookThrows = initHookThrows;
    RE64::SetRenderHooks(&initHook, nullptr, &deinitHook, nullptr);
}

void removeHooks() {
    RE64::SetRenderHooks(nullptr, nullptr, nullptr, nullptr);
    hookLog.reset();
}

} // namespace re64_test
