// The cost of recognising extended commands: a 100,000-command F3DEX2 list of cheap state commands
// (geometry mode, other-mode fields, half words, environment colour) walked with the renderer's
// F3DEX2 table while an extended prefix is enabled but never used, next to the same list with no
// prefix. Each record then pays one more compare; the ratio should stay next to 1.

#include "bench_frame.hpp"
#include "bench_support/median.hpp"

#include "re64/gbi/gbi_f3dex2.hpp"
#include "re64/gbi/gbi_rdp.hpp"
#include "re64/hle/interpreter.hpp"
#include "re64/gbi/rdram.hpp"

#include <cstdio>

namespace {

using namespace RE64;

constexpr uint32_t ListAddress = 0x200000;
constexpr uint32_t CommandCount = 100000;
constexpr uint8_t UnusedPrefix = 0x64;
constexpr int Rounds = 31;

struct StateListWalk {
    re64_bench::BenchFrame frame;
    State& state = frame.state;
    Interpreter interpreter;
    GBI table;

    StateListWalk() {
        state.external.interpreter = &interpreter;
        interpreter.setup(&state);
        table.family = uint32_t(GBIFamily::F3DEX2);
        GBI_RDP::setup(&table, true);
        GBI_F3DEX2::setup(&table);
        state.rsp->setGBI(&table);
        interpreter.currentGBI = &table;

        const RDRAM rdram = state.checkedRDRAM();
        // Four commands that change state without drawing, round and round.
        const uint32_t words[4][2] = {{0xD9FFFFFFu, 0x00000004u},
                                      {0xE2001E01u, 0x00000000u},
                                      {0xE1000000u, 0x12345678u},
                                      {0xFB000000u, 0xFF8040FFu}};
        for (uint32_t i = 0; i < CommandCount; ++i) {
            rdram.writeWord(ListAddress + 8 * i, words[i % 4][0]);
            rdram.writeWord(ListAddress + 8 * i + 4, words[i % 4][1]);
        }
    }

    bool walk() {
        DisplayList* first = reinterpret_cast<DisplayList*>(frame.image.get() + ListAddress);
        interpreter.processDisplayLists(ListAddress, first, first + CommandCount);
        return interpreter.commandBudget.used() == CommandCount;
    }
};

} // namespace

int main() {
    StateListWalk walk;
    const double plainMs = dwg::bench::median_ms(Rounds, [&] { return walk.walk(); });
    if (!walk.state.enableExtendedGBI(UnusedPrefix)) {
        std::fprintf(stderr, "the prefix could not be enabled\n");
        return 1;
    }
    const double prefixedMs = dwg::bench::median_ms(Rounds, [&] { return walk.walk(); });
    std::printf("F3DEX2 list of %u state commands, no extended prefix: %.3f ms (median of %d)\n", CommandCount,
                plainMs, Rounds);
    std::printf("same list, prefix 0x%02X enabled and unused: %.3f ms\n", UnusedPrefix, prefixedMs);
    std::printf("ratio enabled / none: %.3f\n", prefixedMs / plainMs);
    return 0;
}
