#pragma once

// A frame state over the shared guest image, wired to an interpreter that carries the renderer's own
// command tables; its RDP holds the table for raw RDP lists. Records are written into the image in
// console order, so the decoders read what a game would have stored.

#include "frame_doubles.hpp"
#include "full_sync_rig.hpp"
#include "gbi_fixture.hpp"

#include "re64/gbi/display_list.hpp"
#include "re64/gbi/gbi.hpp"
#include "re64/hle/interpreter.hpp"
#include "re64/hle/rdp.hpp"
#include "re64/state/state.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace re64_test {

inline RE64::DisplayList record(uint32_t w0, uint32_t w1 = 0) {
    RE64::DisplayList r;
    r.w0 = w0;
    r.w1 = w1;
    return r;
}

// Where the tests write their lists.
constexpr uint32_t ListAddress = 0x200000;

class RDPTableTest : public ::testing::Test {
protected:
    RDPTableTest();

    // Writes the records at an RDRAM address and returns them in place.
    RE64::DisplayList* plant(uint32_t address, const std::vector<RE64::DisplayList>& records);
    // Runs the table's function for the record's opcode on a cursor at it, as the microcode walk
    // does; returns where the function left the cursor.
    RE64::DisplayList* run(const RE64::GBI& table, RE64::DisplayList* at);
    // Walks [first, first + count) as one raw RDP input.
    void walkRDP(RE64::DisplayList* first, size_t count);

    // The DP bit lands here; every check of the interrupts is counted.
    uint32_t miInterrupt = 0;
    RE64::Interpreter interpreter;
    RE64::State state;
    RE64::RDP& rdp;
    // The tables as the renderer builds them: for raw RDP lists, and beside a microcode.
    RE64::GBI& rdpTable;
    RE64::GBI microcodeTable;
};

// Interrupt checks since the fixture was made.
int interruptChecks();

} // namespace re64_test
