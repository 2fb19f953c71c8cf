#include "display_list_fuzz.hpp"

#include "frame_doubles.hpp"
#include "full_sync_rig.hpp"
#include "gbi_fixture.hpp"
#include "hashing_texture_uploads.hpp"

#include "re64/gbi/gbi_database.hpp"
#include "re64/gbi/gbi_manager.hpp"
#include "re64/hle/interpreter.hpp"
#include "re64/hle/rdp.hpp"
#include "re64/hle/rsp.hpp"
#include "re64/state/state.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>
#include <string_view>

namespace re64_test::fuzz {

namespace {

using namespace RE64;

void noInterruptCheck() {}

// No microcode is known: a load-microcode command leaves no table, which the walk refuses.
GBIDatabase& emptyDatabase() {
    static GBIDatabase database;
    return database;
}

// The frame state and interpreter every input runs on, made at first use.
struct Harness {
    Harness() : state(sharedImage().data(), &miInterrupt, &noInterruptCheck) {
        state.external.workloadQueue = &frameLog().queue;
        state.external.interpreter = &interpreter;
        sharedFullSyncRig().attach(state);
        state.textureManager = &textures;
        interpreter.setup(&state);
        interpreter.commandBudget = RE64::CommandBudget(CommandBudget);
        const GBISetups& setups = productionGBISetups();
        for (uint32_t family = 0; family < GBIFamilyCount; ++family) {
            if (setups.families[family] != nullptr) {
                setups.rdp(&tables[family], true);
                setups.families[family](&tables[family]);
                tables[family].family = family;
                present[family] = true;
            }
        }
    }

    void beginInput() {
        resetFrameLog();
        state.resetDrawCall();
        state.returnAddressStack.clear();
        state.rdp->reset();
        state.rdp->setGBI();
        state.rsp->reset();
        for (uint32_t segment = 0; segment < 16; ++segment) {
            state.rsp->setSegment(segment, InputAddress);
        }
        state.rdp->setColorImage(0, 2, 320, 0x100000);
        state.rdp->colorImageChanged = true;
        interpreter.uCodeTextAddress = 0xFFFFFFFF;
        interpreter.uCodeDataAddress = 0xFFFFFFFF;
        interpreter.extendedDepth = 0;
        interpreter.extendedEnabled = true;
    }

    uint32_t miInterrupt = 0;
    HashingTextureUploads textures;
    Interpreter interpreter{emptyDatabase()};
    State state;
    std::array<GBI, GBIFamilyCount> tables{};
    std::array<bool, GBIFamilyCount> present{};
};

Harness& harness() {
    static Harness h;
    return h;
}

} // namespace

bool runDisplayListInput(const uint8_t* data, size_t size) {
    if (size < 2) {
        return true;
    }
    Harness& h = harness();
    h.beginInput();
    const uint32_t family = data[0] % GBIFamilyCount;
    h.interpreter.extendedOpcode = data[1] != 0 ? data[1] : DefaultPrefix;

    const size_t bytes = std::min<size_t>(size - 2, InputBytes);
    std::memset(sharedImage().data() + InputAddress, 0, InputBytes);
    sharedImage().storeBytes(InputAddress, std::string_view(reinterpret_cast<const char*>(data + 2), bytes));
    DisplayList* first = reinterpret_cast<DisplayList*>(sharedImage().data() + InputAddress);
    DisplayList* end = first + bytes / sizeof(DisplayList);

    try {
        if (h.present[family]) {
            GBI& table = h.tables[family];
            h.interpreter.currentGBI = &table;
            h.state.rsp->setGBI(&table);
            if (table.resetHook != nullptr) {
                table.resetHook(&h.state);
            }
            h.interpreter.processDisplayLists(InputAddress, first, end);
        } else {
            h.interpreter.currentGBI = nullptr;
            h.interpreter.processRDPLists(InputAddress, first, end);
        }
        // What the walk drew is closed into the workload, as the end of a task would.
        h.state.flush();
    } catch (const std::runtime_error&) {
        return false;
    }
    return true;
}

} // namespace re64_test::fuzz
