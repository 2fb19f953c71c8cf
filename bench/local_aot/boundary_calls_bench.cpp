// The cost of crossing the host/module boundary, next to the direct call each crossing replaces,
// measured in the same run: a host call into the game through a forwarder against a call of the
// module's table entry, and a game call into the host through an import trampoline against a call
// of the host function itself.
#include "local_aot/host_api.hpp"
#include "local_aot/module_loader.hpp"

#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" void dwg_fwd_test_AIJunctionControl(uint8_t* rdram, recomp_context* ctx);

namespace {

std::string module_path(const char* name) {
    return std::string(DWG_TEST_MODULES) + "/" + name + ".so";
}

uint8_t rdram[64];

void host_service(uint8_t*, recomp_context* ctx) {
    ctx->r2 += 1;
}

void BM_DirectGuestCall(benchmark::State& state) {
    recomp_func_t* entry = dwg::local_aot::module().functions[0];
    recomp_context ctx{};
    for (auto _ : state) {
        benchmark::DoNotOptimize(entry);
        entry(rdram, &ctx);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DirectGuestCall);

void BM_ForwarderCall(benchmark::State& state) {
    recomp_func_t* forwarder = dwg_fwd_test_AIJunctionControl;
    recomp_context ctx{};
    for (auto _ : state) {
        benchmark::DoNotOptimize(forwarder);
        forwarder(rdram, &ctx);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ForwarderCall);

void BM_DirectHostCall(benchmark::State& state) {
    recomp_func_t* service = host_service;
    recomp_context ctx{};
    for (auto _ : state) {
        benchmark::DoNotOptimize(service);
        service(rdram, &ctx);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DirectHostCall);

recomp_func_t* trampoline = nullptr;

void BM_TrampolineCall(benchmark::State& state) {
    recomp_func_t* call = trampoline;
    recomp_context ctx{};
    for (auto _ : state) {
        benchmark::DoNotOptimize(call);
        call(rdram, &ctx);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_TrampolineCall);

// Opens the module whose trampolines are visible and points its osRecvMesg_recomp entry at
// host_service; the module keeps the table for the rest of the run.
void prepare_trampoline() {
    static std::array<DwgAotCallback, 512> table;
    const DwgAotHost& real = dwg::local_aot::host_api();
    std::copy(real.functions, real.functions + real.function_count, table.begin());
    const char* const* names = dwg::local_aot::callback_names;
    size_t index = std::find_if(names, names + real.function_count,
                                [](const char* name) { return std::string(name) == "osRecvMesg_recomp"; }) -
                   names;
    table[index] = reinterpret_cast<DwgAotCallback>(&host_service);
    static DwgAotHost host = real;
    host.functions = table.data();
    void* handle = dlopen(module_path("test_game_visible_imports").c_str(), RTLD_NOW);
    auto init = handle ? reinterpret_cast<DwgAotInitialize>(dlsym(handle, "dwg_local_module_init")) : nullptr;
    static DwgAotModule out;
    if (init == nullptr || init(&host, &out) == 0) {
        std::fprintf(stderr, "cannot prepare the trampoline module\n");
        std::exit(1);
    }
    trampoline = reinterpret_cast<recomp_func_t*>(dlsym(handle, "osRecvMesg_recomp"));
}

} // namespace

int main(int argc, char** argv) {
    if (!dwg::local_aot::load(module_path("test_game"), true, dwg::profile::test_profile())) {
        std::fprintf(stderr, "cannot load the test game module\n");
        return 1;
    }
    prepare_trampoline();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
