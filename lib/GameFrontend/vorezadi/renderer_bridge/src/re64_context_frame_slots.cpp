// The context's per-frame operations (display lists, screen updates, the CPU framebuffer, render
// admission) and its state operations (the renderer barrier, state capture and preparation) are not
// built yet. Each refuses with std::logic_error naming itself, so a caller that reaches one fails at
// once and says where, instead of running a renderer that silently draws nothing.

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

void RE64Context::install_cpu_framebuffer_shader(std::span<const uint8_t>, std::span<const uint8_t>) {
    not_built_yet("install_cpu_framebuffer_shader");
}

void RE64Context::run_state_operation(void (*)(void*), void*) { not_built_yet("run_state_operation"); }

std::vector<uint8_t> RE64Context::capture_state() { not_built_yet("capture_state"); }

std::unique_ptr<dr::PreparedRendererState> RE64Context::prepare_state(const std::vector<uint8_t>&) {
    not_built_yet("prepare_state");
}

} // namespace vorezadi::renderer
