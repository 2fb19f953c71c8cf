// The context's per-frame operations (display lists, screen updates, the CPU framebuffer, render
// admission) are not built yet. Each refuses with std::logic_error naming itself, so a caller that
// reaches one fails at once and says where, instead of running a renderer that silently draws
// nothing.

#include "vorezadi/renderer/re64_context.hpp"

#include <stdexcept>
#include <string>

namespace vorezadi::renderer {

namespace dr = dazaredovir::renderer;

namespace {

[[noreturn]] void not_built_yet(const char* operation) {
    throw std::logic_error(std::string("RE64Context::") + operation + " is not built yet");
}

} // namespace

void RE64Context::enable_instant_present() { not_built_yet("enable_instant_present"); }

void RE64Context::enable_cpu_framebuffer_completion() { not_built_yet("enable_cpu_framebuffer_completion"); }

void RE64Context::complete_cpu_framebuffer(uint32_t, std::span<const uint32_t>) {
    not_built_yet("complete_cpu_framebuffer");
}

bool RE64Context::cpu_framebuffer_pending() const { not_built_yet("cpu_framebuffer_pending"); }

bool RE64Context::prepare_render_admission(bool) { not_built_yet("prepare_render_admission"); }

void RE64Context::send_dl(const dazaredovir::OSTask*, const uint8_t*, uint64_t, uint64_t, uint64_t, uint64_t, uint64_t,
                          uint32_t, uint32_t, uint64_t, uint64_t, bool, uint32_t, const dr::GraphicsTaskMetadata&,
                          void (*)(void*), void*) {
    not_built_yet("send_dl");
}

void RE64Context::send_dummy_workload(uint32_t) { not_built_yet("send_dummy_workload"); }

void RE64Context::update_screen(bool) { not_built_yet("update_screen"); }

} // namespace vorezadi::renderer
