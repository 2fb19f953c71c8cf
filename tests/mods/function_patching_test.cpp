// Redirecting host functions to mod replacements and back, and the stand-in for imports from an
// optional dependency that is not loaded.

#include "installed_registry.hpp"
#include "opened_mods.hpp"
#include "recomp/mods.hpp"
#include "recomp/mods/function_patching.hpp"
#include "recomp/mods/mod_code_handle.hpp"
#include "registry_access.hpp"
#include "test_support/child_process.hpp"

#include <dazaredovir/error_handling.hpp>
#include <MipsXlat/context.hpp>

#include <sys/mman.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

namespace {

using recomp::mods::PatchData;

extern "C" __attribute__((noinline)) void patch_target(uint8_t*, recomp_context* ctx) {
    ctx->r2 = 1;
    ctx->r3 = ctx->r4 * 5 + 3;
}

void replacement(uint8_t*, recomp_context* ctx) {
    ctx->r2 = 2;
}

// Called through a pointer the compiler cannot see through, so every call reaches the code.
recomp_func_t* volatile patch_target_ptr = patch_target;

gpr run(recomp_func_t* func) {
    recomp_context ctx{};
    ctx.r4 = 4;
    func(nullptr, &ctx);
    return ctx.r2;
}

void expect_stub(recomp_func_t* func, recomp_func_t* target) {
    uint8_t expected[12] = {0x48, 0xB8};
    const uint64_t address = reinterpret_cast<uint64_t>(target);
    for (int i = 0; i < 8; ++i) expected[2 + i] = static_cast<uint8_t>(address >> (8 * i));
    expected[10] = 0xFF;
    expected[11] = 0xE0;
    EXPECT_EQ(std::memcmp(reinterpret_cast<const void*>(func), expected, sizeof expected), 0);
}

TEST(FunctionPatching, AHostFunctionRunsItsReplacementUntilUnpatched) {
    recomp_func_t* target = patch_target_ptr;
    ASSERT_EQ(run(target), 1u);
    const PatchData data{recomp::mods::read_function_start(target), "replacer"};

    recomp::mods::patch_func(target, replacement);
    expect_stub(target, replacement);
    EXPECT_EQ(run(target), 2u);

    recomp::mods::unpatch_func(reinterpret_cast<void*>(target), data);
    EXPECT_EQ(recomp::mods::read_function_start(target), data.saved_bytes);
    EXPECT_EQ(run(target), 1u);
}

// "mov qword [rsi + r2], 77; ret" followed by int3 padding, six bytes before a page ends.
TEST(FunctionPatching, AFunctionAcrossAPageBoundary) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    void* pages = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(pages, MAP_FAILED);
    uint8_t* code = static_cast<uint8_t*>(pages) + page - 6;
    const uint32_t offset = offsetof(recomp_context, r2);
    const uint8_t body[16] = {0x48, 0xC7, 0x86, static_cast<uint8_t>(offset), static_cast<uint8_t>(offset >> 8), 0, 0,
                              77, 0, 0, 0, 0xC3, 0xCC, 0xCC, 0xCC, 0xCC};
    std::memcpy(code, body, sizeof body);
    ASSERT_EQ(mprotect(pages, 2 * page, PROT_READ | PROT_EXEC), 0);
    auto* func = reinterpret_cast<recomp_func_t*>(code);
    ASSERT_EQ(run(func), 77u);

    const PatchData data{recomp::mods::read_function_start(func), "replacer"};
    recomp::mods::patch_func(func, replacement);
    expect_stub(func, replacement);
    EXPECT_EQ(run(func), 2u);
    recomp::mods::unpatch_func(code, data);
    EXPECT_EQ(std::memcmp(code, body, sizeof body), 0);
    EXPECT_EQ(run(func), 77u);
    munmap(pages, 2 * page);
}

void record_box(const char* text) {
    std::printf("box %s|\n", text);
    std::fflush(stdout);
}

TEST(UnmetDependency, CallingAnAbsentOptionalImportEndsTheProcess) {
    auto child = dwg::test::run_in_child([] {
        dazaredovir::error_handling::set_callbacks({record_box});
        auto& registry = mods_test::installed_registry();
        recomp::mods::close_mods();
        mods_test::add_mod(registry, {.id = "first_mod"});
        mods_test::add_mod(registry, {.id = "caller_mod", .optional = {"helper_mod", "absent_mod"}});
        MipsXlat::Context& symbols = *recomp::mods::ModRegistryTestAccess::handle(registry, 1).recompiler_context;
        symbols.dependencies = {"helper_mod", "absent_mod"};
        symbols.import_symbols.push_back({.name = "helper_call", .dependency_index = 0});
        symbols.import_symbols.push_back({.name = "absent_call", .dependency_index = 1});
        recomp_context ctx{};
        recomp::mods::unmet_dependency_handler(nullptr, &ctx, (uint64_t{1} << 32) | 1);
        std::printf("returned\n");
    });
    const std::string message =
        "Fatal error in mod \"Name of caller_mod\": Called function \"absent_call\" in unmet optional dependency "
        "\"absent_mod\".\n";
    EXPECT_TRUE(child.exited);
    EXPECT_EQ(child.status, 1);
    EXPECT_EQ(child.out, "box " + message + "|\n");
    EXPECT_EQ(child.err, message + "\n" +
                             "Exiting with exit status '1'. Function unmet_dependency_handler, at file "
                             "lib/R64AdazizIvazavo/libruntime/src/mods:2670\n");
}

} // namespace
