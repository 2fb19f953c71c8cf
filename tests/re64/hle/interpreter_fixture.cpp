#include "interpreter_fixture.hpp"

#include "re64/gbi/gbi_extended.hpp"
#include "re64/common/runtime_health.hpp"

#include <chrono>
#include <cstdlib>
#include <stdexcept>

namespace re64_test {

using namespace RE64;

namespace {

void log(char kind, DisplayListSink* sink, DisplayList* cursor, uint32_t records) {
    State* state = static_cast<State*>(sink);
    Call call{kind, state, cursor, {}, state->displayListTimer.running(), HealthOn::active(),
              flushCount(), !state->rdramCheckRequested};
    for (uint32_t i = 0; i < records; ++i) {
        call.records.push_back(cursor[i]);
    }
    calls().push_back(std::move(call));
}

void recordOne(DisplayListSink* state, DisplayList** dl) { log('T', state, *dl, 1); }

void endList(DisplayListSink* state, DisplayList** dl) {
    log('T', state, *dl, 1);
    *dl = nullptr;
}

void jump(DisplayListSink* state, DisplayList** dl) {
    log('T', state, *dl, 1);
    // The walk steps one record afterwards, so the cursor stops one record before the target.
    *dl = reinterpret_cast<DisplayList*>(state->rdram + (*dl)->w1) - 1;
}

void twoWords(DisplayListSink* state, DisplayList** dl) {
    log('T', state, *dl, 2);
    ++*dl;
}

void fail(DisplayListSink* state, DisplayList** dl) {
    log('T', state, *dl, 1);
    throw std::runtime_error("recorded function failed");
}

void stay(DisplayListSink* state, DisplayList** dl) {
    log('T', state, *dl, 1);
    --*dl;
}

void wander(DisplayListSink* state, DisplayList** dl) {
    log('T', state, *dl, 1);
    // The step after it lands one record below the image.
    *dl = reinterpret_cast<DisplayList*>(state->rdram) - 2;
}

// The RDP decoder's recorder logs as many records as the RDP's length table gives the opcode.
void rdpRecord(DisplayListSink* state, DisplayList** dl) {
    log('R', state, *dl, state->rdp->commandWordCounts[(*dl)->opcode() & 0x3F]);
}

void rdpWander(DisplayListSink* state, DisplayList** dl) {
    rdpRecord(state, dl);
    *dl = nullptr;
}

void rdpFail(DisplayListSink* state, DisplayList** dl) {
    rdpRecord(state, dl);
    throw std::runtime_error("recorded function failed");
}

// Leaves the cursor on its last record, as multi-record functions do.
void extendedRecord(DisplayListSink* state, DisplayList** dl) {
    const uint32_t words = GBI_EXTENDED::commandWords((*dl)->w0 & 0xFFFFFF);
    log('X', state, *dl, words);
    *dl += words - 1;
}

void taskReset(DisplayListSink* state) { log('H', state, nullptr, 0); }
void loadReset(DisplayListSink* state) { log('L', state, nullptr, 0); }

} // namespace

std::vector<Call>& calls() {
    static std::vector<Call> list;
    return list;
}

std::string callKinds() {
    std::string kinds;
    for (const Call& call : calls()) {
        kinds += call.kind;
    }
    return kinds;
}

void fillRecordingTable(GBI& table) {
    table.map[OpZero] = &recordOne;
    table.map[OpRecord] = &recordOne;
    table.map[OpEnd] = &endList;
    table.map[OpJump] = &jump;
    table.map[OpTwoWords] = &twoWords;
    table.map[OpFail] = &fail;
    table.map[OpStay] = &stay;
    table.map[OpWander] = &wander;
}

void installExtendedRecorders() {
    GBI_EXTENDED::initialize();
    GBI_EXTENDED::Map[ExtendedThree] = &extendedRecord;
    GBI_EXTENDED::Map[ExtendedTwo] = &extendedRecord;
}

GBIResetFunction taskHook() { return &taskReset; }
GBIResetFunction loadHook() { return &loadReset; }

void plant(uint32_t address, const std::vector<DisplayList>& records) {
    for (size_t i = 0; i < records.size(); ++i) {
        sharedImage().storeWord(address + uint32_t(8 * i), records[i].w0);
        sharedImage().storeWord(address + uint32_t(8 * i) + 4, records[i].w1);
    }
}

DisplayList* at(uint32_t address) { return reinterpret_cast<DisplayList*>(sharedImage().data() + address); }

HealthOn::HealthOn() : sink_(std::tmpfile()) {
    if (sink_ == nullptr) {
        throw std::runtime_error("no scratch file for the health reporter");
    }
    setenv("RE64_RUNTIME_HEALTH", "1", 1);
    RuntimeHealth::ReporterOptions options;
    options.period = std::chrono::hours(1);
    options.output = sink_;
    options.failureOutput = sink_;
    RuntimeHealth::setReporterOptions(options);
    RuntimeHealth::start();
}

HealthOn::~HealthOn() {
    RuntimeHealth::stop();
    std::fclose(sink_);
}

uint64_t HealthOn::samples() {
    uint64_t samples = 0;
    uint64_t total = 0;
    RuntimeHealth::counter(HealthStage::DisplayList).snapshot(samples, total);
    return samples;
}

uint32_t HealthOn::active() { return RuntimeHealth::counter(HealthStage::DisplayList).active.load(); }

InterpreterTest::InterpreterTest() {
    calls().clear();
    fillRecordingTable(table);
    table.family = static_cast<uint32_t>(GBIFamily::F3DQRN);
    decoder.family = static_cast<uint32_t>(GBIFamily::RDP);
    decoder.map[0x24] = &rdpRecord;
    decoder.map[0x25] = &rdpRecord;
    decoder.map[0x26] = &rdpWander;
    decoder.map[0x27] = &rdpFail;
    decoder.map[0x08] = &rdpRecord;
    installExtendedRecorders();
    interpreter.setup(&state);
    interpreter.currentGBI = &table;
    state.external.interpreter = &interpreter;
    state.rdp->gbi = &decoder;
}

InterpreterTest::~InterpreterTest() {
    GBI_EXTENDED::Map[ExtendedThree] = nullptr;
    GBI_EXTENDED::Map[ExtendedTwo] = nullptr;
}

void InterpreterTest::walkRoot(std::vector<DisplayList>& root) {
    interpreter.processDisplayLists(0x1000, root.data(), root.data() + root.size());
}

void expectWalkClosed(const State& state) {
    EXPECT_FALSE(state.displayListTimer.running());
    EXPECT_EQ(HealthOn::active(), 0u);
    EXPECT_FALSE(state.taskFinal);
}

} // namespace re64_test
