// Specialising a large module next to parsing it again, in the same run, and the allocations a run
// makes once its thread's buffers have grown (expected: none).
//
// The module stands in for the largest raster pixel shader: a chain of selections on spec
// constants, each side doing some float work, joined by phis.

#include "new_counter.hpp"
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "spvspec/shader.hpp"

namespace {

constexpr uint32_t selectionCount = 600;

std::string largeModule() {
    std::ostringstream text;
    text << "OpCapability Shader\nOpMemoryModel Logical GLSL450\nOpEntryPoint Fragment %main \"main\" %in %out\n"
            "OpExecutionMode %main OriginUpperLeft\nOpDecorate %in Location 0\nOpDecorate %out Location 0\n";
    for (uint32_t i = 0; i < selectionCount; i++) text << "OpDecorate %s" << i << " SpecId " << i << "\n";
    text << "%void = OpTypeVoid\n%fn = OpTypeFunction %void\n%int = OpTypeInt 32 1\n%bool = OpTypeBool\n"
            "%float = OpTypeFloat 32\n%v4 = OpTypeVector %float 4\n%pin = OpTypePointer Input %v4\n"
            "%pout = OpTypePointer Output %v4\n%in = OpVariable %pin Input\n%out = OpVariable %pout Output\n"
            "%zero = OpConstant %int 0\n%half = OpConstant %float 0.5\n";
    for (uint32_t i = 0; i < selectionCount; i++) text << "%s" << i << " = OpSpecConstant %int 0\n";
    text << "%main = OpFunction %void None %fn\n%entry = OpLabel\n%c0 = OpLoad %v4 %in\nOpBranch %h0\n";
    for (uint32_t i = 0; i < selectionCount; i++) {
        const std::string n = std::to_string(i);
        text << "%h" << n << " = OpLabel\n%k" << n << " = OpIEqual %bool %s" << n << " %zero\nOpSelectionMerge %m" << n
             << " None\nOpBranchConditional %k" << n << " %t" << n << " %e" << n << "\n%t" << n << " = OpLabel\n%a" << n
             << " = OpVectorTimesScalar %v4 %c" << n << " %half\n%b" << n << " = OpFAdd %v4 %a" << n << " %c" << n
             << "\nOpBranch %m" << n << "\n%e" << n << " = OpLabel\n%d" << n << " = OpFMul %v4 %c" << n << " %c" << n
             << "\nOpBranch %m" << n << "\n%m" << n << " = OpLabel\n%c" << i + 1 << " = OpPhi %v4 %b" << n << " %t" << n
             << " %d" << n << " %e" << n << "\nOpBranch %h" << i + 1 << "\n";
    }
    text << "%h" << selectionCount << " = OpLabel\nOpStore %out %c" << selectionCount << "\nOpReturn\nOpFunctionEnd\n";
    return text.str();
}

std::vector<uint32_t> assemble(const std::string& text) {
    char sourcePath[] = "/tmp/spvspec-bench-XXXXXX";
    const int fd = mkstemp(sourcePath);
    if (fd < 0) throw std::runtime_error("cannot create a temporary file");
    FILE* source = fdopen(fd, "w");
    fwrite(text.data(), 1, text.size(), source);
    fclose(source);
    const std::string binaryPath = std::string(sourcePath) + ".spv";
    const std::string command = std::string(DWG_SPIRV_AS) + " -o " + binaryPath + " " + sourcePath;
    if (std::system(command.c_str()) != 0) throw std::runtime_error("spirv-as failed");
    FILE* binary = fopen(binaryPath.c_str(), "rb");
    std::vector<uint32_t> words;
    uint32_t word;
    while (fread(&word, 4, 1, binary) == 1) words.push_back(word);
    fclose(binary);
    remove(sourcePath);
    remove(binaryPath.c_str());
    return words;
}

const std::vector<uint32_t>& moduleWords() {
    static const std::vector<uint32_t> words = assemble(largeModule());
    return words;
}

std::vector<spvspec::SpecConstant> constants() {
    std::vector<spvspec::SpecConstant> result;
    for (uint32_t i = 0; i < selectionCount; i++) result.push_back({i, {i % 2}});
    return result;
}

void BM_Specialise(benchmark::State& state) {
    const std::vector<uint32_t>& words = moduleWords();
    const spvspec::Shader shader(words.data(), words.size() * 4);
    const std::vector<spvspec::SpecConstant> values = constants();
    std::vector<uint8_t> output;
    // Warm-up: the thread's buffers and the output grow to their size here.
    if (!spvspec::Optimizer::run(shader, values.data(), uint32_t(values.size()), output)) state.SkipWithError("run failed");
    const uint64_t allocationsBefore = dwg_bench::operatorNewCalls();
    for (auto _ : state) {
        spvspec::Optimizer::run(shader, values.data(), uint32_t(values.size()), output);
        benchmark::DoNotOptimize(output.data());
    }
    state.counters["allocations_per_run"] =
        double(dwg_bench::operatorNewCalls() - allocationsBefore) / double(state.iterations());
    state.counters["input_words"] = double(words.size());
    state.counters["output_words"] = double(output.size() / 4);
}
BENCHMARK(BM_Specialise)->Unit(benchmark::kMicrosecond);

void BM_ParseAgain(benchmark::State& state) {
    const std::vector<uint32_t>& words = moduleWords();
    spvspec::Shader shader;
    for (auto _ : state) {
        shader.parse(words.data(), words.size() * 4);
        benchmark::DoNotOptimize(shader.instructionOrder.data());
    }
}
BENCHMARK(BM_ParseAgain)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
