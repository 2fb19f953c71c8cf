#include "recomp/mods/function_patching.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>

namespace recomp::mods {

namespace {

uint8_t* code_bytes(void* func) {
    return static_cast<uint8_t*>(func);
}

uint8_t* code_bytes(recomp_func_t* func) {
    // The function's machine code; compiled code lives in ordinary readable text.
    return reinterpret_cast<uint8_t*>(func);
}

// Writes `bytes` over the start of a function's code. The pages stay executable while they are
// writable: other code on the same pages (this writer's own, another thread's) must keep running.
void write_code(uint8_t* target, const uint8_t* bytes, size_t size) {
    const uintptr_t page_size = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t first = reinterpret_cast<uintptr_t>(target) & ~(page_size - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(target) + size + page_size - 1) & ~(page_size - 1);
    void* pages = reinterpret_cast<void*>(first);
    mprotect(pages, end - first, PROT_READ | PROT_WRITE | PROT_EXEC);
    std::memcpy(target, bytes, size);
    mprotect(pages, end - first, PROT_READ | PROT_EXEC);
    __builtin___clear_cache(reinterpret_cast<char*>(target), reinterpret_cast<char*>(target + size));
}

} // namespace

std::array<uint8_t, patch_saved_size> read_function_start(recomp_func_t* func) {
    std::array<uint8_t, patch_saved_size> bytes;
    std::memcpy(bytes.data(), code_bytes(func), bytes.size());
    return bytes;
}

void patch_func(recomp_func_t* func, FunctionHandle replacement) {
    const uint64_t address = reinterpret_cast<uint64_t>(std::get<recomp_func_t*>(replacement));
    uint8_t stub[patch_stub_size] = {0x48, 0xB8}; // mov rax, imm64
    for (int i = 0; i < 8; ++i) {
        stub[2 + i] = static_cast<uint8_t>(address >> (8 * i));
    }
    stub[10] = 0xFF; // jmp rax
    stub[11] = 0xE0;
    write_code(code_bytes(func), stub, sizeof(stub));
}

void unpatch_func(void* target_func, const PatchData& data) {
    write_code(code_bytes(target_func), data.saved_bytes.data(), data.saved_bytes.size());
}

} // namespace recomp::mods
