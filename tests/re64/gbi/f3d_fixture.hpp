#pragma once

// The F3D-family tables walked end to end: a frame state over the shared guest image wired to an
// interpreter with the renderer's own command tables and a microcode database of injected rows,
// one per family, over synthetic microcode segments planted in the image. Graphics microcode never
// runs as code here; the walk finds the table by the segments' bytes as it does for a game.

#include "frame_doubles.hpp"
#include "gbi_fixture.hpp"
#include "list_assembler.hpp"

#include "re64/gbi/gbi.hpp"
#include "re64/hle/interpreter.hpp"
#include "re64/hle/rdp.hpp"
#include "re64/hle/rsp.hpp"
#include "re64/state/state.hpp"
#include "re64/frame/workload.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace re64_test {

// Where the synthetic microcode of each injected row lies.
struct InjectedMicrocode {
    RE64::GBIFamily family;
    bool hVariant;
    uint32_t text;
    uint32_t data;
};

// The rows of the injected database: every family with a table here, and an F3DEX2 build with the
// hVariant flag.
const std::vector<InjectedMicrocode>& injectedMicrocodes();
const InjectedMicrocode& injectedMicrocode(RE64::GBIFamily family, bool hVariant = false);
RE64::GBIDatabase& injectedDatabase();

// Lists, the data segment 1 points at, and the colour image the scenes draw into.
constexpr uint32_t RootAddress = 0x400000;
constexpr uint32_t SubListAddress = 0x400800;
constexpr uint32_t OtherListAddress = 0x401000;
constexpr uint32_t DataAddress = 0x410000;
constexpr uint32_t FramebufferAddress = 0x100000;

class F3DWalkTest : public ::testing::Test {
protected:
    F3DWalkTest();
    ~F3DWalkTest() override;

    // Identifies the row's microcode as a task start does; the table must be of that family.
    RE64::GBI& identify(RE64::GBIFamily family, bool hVariant = false);
    // Walks a list from the record at an RDRAM address; with a root, [first, root end).
    void walk(const dl::ListAssembler& list, bool asRoot = false);
    void walkAt(uint32_t address);
    // Writes the list into the image and walks it.
    void plantAndWalk(const dl::ListAssembler& list, bool asRoot = false);

    RE64::DrawData& data() { return frameLog().workload.drawData; }
    RE64::Workload& workload() { return frameLog().workload; }

    uint32_t miInterrupt = 0;
    RE64::Interpreter interpreter;
    RE64::State state;
    RE64::RSP& rsp;
    RE64::RDP& rdp;
    // taskFinal as each DP interrupt (a full sync) saw it.
    std::vector<bool> finalAtSync;

private:
    // The frame state's interrupt check: one per DP interrupt.
    static void recordSync();
    static F3DWalkTest* current_;
};

} // namespace re64_test
