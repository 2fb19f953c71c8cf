#include "rdp_table_fixture.hpp"

#include "re64/gbi/gbi_rdp.hpp"

namespace re64_test {

using namespace RE64;

namespace {

int checks = 0;

void countCheck() { ++checks; }

} // namespace

int interruptChecks() { return checks; }

RDPTableTest::RDPTableTest()
    : state(sharedImage().data(), &miInterrupt, &countCheck), rdp(*state.rdp),
      rdpTable(*interpreter.gbiManager.getGBIForRDP()) {
    checks = 0;
    state.external.workloadQueue = &frameLog().queue;
    state.external.interpreter = &interpreter;
    // The shared workloads keep their GPU buffers from one test to the next.
    sharedFullSyncRig().attach(state);
    resetFrameLog();
    interpreter.setup(&state);
    rdp.reset();
    rdp.setGBI();
    GBI_RDP::setup(&microcodeTable, true);
    state.drawStatus.clearChanges();
}

DisplayList* RDPTableTest::plant(uint32_t address, const std::vector<DisplayList>& records) {
    for (size_t i = 0; i < records.size(); ++i) {
        sharedImage().storeWord(address + uint32_t(8 * i), records[i].w0);
        sharedImage().storeWord(address + uint32_t(8 * i) + 4, records[i].w1);
    }
    return reinterpret_cast<DisplayList*>(sharedImage().data() + address);
}

DisplayList* RDPTableTest::run(const GBI& table, DisplayList* at) {
    const GBIFunction function = table.map[at->opcode()];
    EXPECT_NE(function, nullptr) << "opcode " << at->opcode();
    DisplayList* cursor = at;
    if (function != nullptr) {
        function(&state, &cursor);
    }
    return cursor;
}

void RDPTableTest::walkRDP(DisplayList* first, size_t count) {
    interpreter.processRDPLists(0x1000, first, first + count);
}

} // namespace re64_test
