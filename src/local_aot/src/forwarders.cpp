#include "local_aot/forwarders.hpp"

#include "local_aot/module_loader.hpp"

#include <cstddef>
#include <cstdio>
#include <cstdlib>

static_assert(offsetof(DwgAotModule, audio) == 56);

// As a guest forwarder: one load, one test, one indirect jump, the arguments left in their registers.
asm(R"(
    .text
    .p2align 4
    .globl smr_audio
    .type smr_audio, @function
smr_audio:
    movq dwg_local_aot_loaded+56(%rip), %rax
    testq %rax, %rax
    je dwg_local_aot_forwarder_unloaded@PLT
    jmpq *%rax
    .size smr_audio, .-smr_audio
)");

extern "C" void dwg_local_aot_forwarder_unloaded() {
    std::abort();
}

namespace {

const dwg::local_aot::LoadedGame& accepted_game() {
    if (dwg::local_aot::loaded.functions == nullptr) dwg_local_aot_forwarder_unloaded();
    return dwg::local_aot::loaded_game;
}

} // namespace

extern "C" int64_t get_entrypoint_address() {
    return static_cast<int64_t>(static_cast<int32_t>(accepted_game().entry_address));
}

extern "C" const char* get_rom_name() {
    return accepted_game().rom_name.c_str();
}

namespace dwg::local_aot {

void unknown_guest_function(const char* name, const char* profile) {
    std::fprintf(stderr, "Guest function %s has no index: game profile '%s' does not carry the function list\n",
                 name, profile);
    std::fflush(stderr);
    std::abort();
}

} // namespace dwg::local_aot
