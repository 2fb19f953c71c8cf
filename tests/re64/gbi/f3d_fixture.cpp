#include "f3d_fixture.hpp"

#include "full_sync_rig.hpp"

#include <stdexcept>

namespace re64_test {

using namespace RE64;

namespace {

constexpr uint32_t SegmentBytes = 0x100;

GBIInstance rowOf(const InjectedMicrocode& m) {
    return {"injected", uint32_t(m.family), 0, 0, 0, uint8_t(m.hVariant ? 1 : 0), 0};
}

void plantSegments() {
    uint32_t seed = 0x5EED;
    for (const InjectedMicrocode& m : injectedMicrocodes()) {
        sharedImage().fillPattern(m.text, SegmentBytes, seed++);
        sharedImage().fillPattern(m.data, SegmentBytes, seed++);
    }
}

} // namespace

const std::vector<InjectedMicrocode>& injectedMicrocodes() {
    static const std::vector<InjectedMicrocode> rows = [] {
        std::vector<InjectedMicrocode> r;
        uint32_t at = 0x700000;
        for (GBIFamily f : {GBIFamily::F3D, GBIFamily::F3DVOTMIR, GBIFamily::F3DQZ, GBIFamily::F3DWAVE,
                            GBIFamily::F3DEX, GBIFamily::F3DEX2, GBIFamily::F3DZEX2, GBIFamily::L3DEX2}) {
            r.push_back({f, false, at, at + 0x800});
            at += 0x1000;
        }
        r.push_back({GBIFamily::F3DEX2, true, at, at + 0x800});
        return r;
    }();
    return rows;
}

const InjectedMicrocode& injectedMicrocode(GBIFamily family, bool hVariant) {
    for (const InjectedMicrocode& m : injectedMicrocodes()) {
        if (m.family == family && m.hVariant == hVariant) {
            return m;
        }
    }
    throw std::logic_error("no injected microcode of that family");
}

GBIDatabase& injectedDatabase() {
    static std::vector<GBIInstance> rows;
    static GBIDatabase database = [] {
        plantSegments();
        GBIDatabase db;
        rows.reserve(injectedMicrocodes().size());
        for (const InjectedMicrocode& m : injectedMicrocodes()) {
            rows.push_back(rowOf(m));
            db.textSegments.push_back({SegmentBytes, imageDigest(m.text, SegmentBytes), {&rows.back()}});
            db.dataSegments.push_back({SegmentBytes, imageDigest(m.data, SegmentBytes), {&rows.back()}});
        }
        return db;
    }();
    return database;
}

F3DWalkTest* F3DWalkTest::current_ = nullptr;

void F3DWalkTest::recordSync() {
    if (current_ != nullptr) {
        current_->finalAtSync.push_back(current_->state.taskFinal);
    }
}

F3DWalkTest::F3DWalkTest()
    : interpreter(injectedDatabase()), state(sharedImage().data(), &miInterrupt, &recordSync), rsp(*state.rsp),
      rdp(*state.rdp) {
    // Other tests share the image: the segments are planted again, with the same bytes.
    plantSegments();
    current_ = this;
    state.external.workloadQueue = &frameLog().queue;
    state.external.interpreter = &interpreter;
    // Lists that end in a full sync hand their workload over through the rig's GPU neighbours.
    sharedFullSyncRig().attach(state);
    resetFrameLog();
    interpreter.setup(&state);
}

F3DWalkTest::~F3DWalkTest() { current_ = nullptr; }

GBI& F3DWalkTest::identify(GBIFamily family, bool hVariant) {
    const InjectedMicrocode& m = injectedMicrocode(family, hVariant);
    interpreter.loadUCodeGBI(m.text, m.data, true);
    if (interpreter.currentGBI == nullptr || interpreter.currentGBI->family != uint32_t(family)) {
        throw std::logic_error("the injected microcode was not identified");
    }
    return *interpreter.currentGBI;
}

void F3DWalkTest::walk(const dl::ListAssembler& list, bool asRoot) {
    interpreter.processDisplayLists(list.address(), dl::recordAt(list.address()), asRoot ? list.end() : nullptr);
}

void F3DWalkTest::walkAt(uint32_t address) { interpreter.processDisplayLists(address, dl::recordAt(address), nullptr); }

void F3DWalkTest::plantAndWalk(const dl::ListAssembler& list, bool asRoot) {
    list.plant();
    walk(list, asRoot);
}

} // namespace re64_test
