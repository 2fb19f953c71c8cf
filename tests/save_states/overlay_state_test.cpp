// The overlays section over the real runtime tables: a capture reinstated after the game mapped
// other modules, refusals that leave the live tables alone, and live mod code refused at capture.

#include "state_test_support.hpp"

#include "recomp/base_exports.hpp"
#include "save_states/overlay_state.hpp"
#include "save_states/section_codecs.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <vector>

namespace save_states_test {
namespace {

using dwg::overlay_runtime::loaded_overlays;
using dwg::overlay_runtime::OverlayLocation;
using Bytes = std::vector<uint8_t>;

template <int N>
void guest_function(uint8_t*, recomp_context* ctx) {
    ctx->r2 = N;
}

int32_t at(uint32_t address) {
    return static_cast<int32_t>(address);
}

// Module m (1..3): code at ROM 0x100000 * m, 0x100 * m bytes of it and 0x80 bytes of data.
uint32_t module_rom(uint32_t m) {
    return 0x100000u * m;
}
uint32_t module_text(uint32_t m) {
    return 0x100u * m;
}
OverlayLocation location(uint32_t m, uint32_t base) {
    return {m, module_rom(m), base, module_text(m), 0x80, 0x40, 0x1000u + m, 0x2000u + m, module_text(m) + 0x80, 0x20};
}

// What a capture or a restore must keep or change: the mapped modules, the loaded code sections
// and every section's current address.
struct LiveTables {
    std::vector<OverlayLocation> locations;
    std::vector<std::array<uint32_t, 3>> bindings;
    std::array<int32_t, 4> addresses;

    bool operator==(const LiveTables&) const = default;
};

class OverlayState : public ::testing::Test {
protected:
    std::array<FuncEntry, 1> boot_funcs{{{guest_function<1>, 0x0, 0x400}}};
    std::array<FuncEntry, 2> funcs1{{{guest_function<10>, 0x0, 0x40}, {guest_function<11>, 0x40, 0xC0}}};
    std::array<FuncEntry, 2> funcs2{{{guest_function<20>, 0x0, 0x40}, {guest_function<21>, 0x40, 0x1C0}}};
    std::array<FuncEntry, 2> funcs3{{{guest_function<30>, 0x0, 0x40}, {guest_function<31>, 0x40, 0x2C0}}};
    std::vector<SectionTableEntry> sections{
        {0x1000, 0x80000400, 0x400, boot_funcs.data(), 1, nullptr, 0, 0},
        {module_rom(1), 0x80410000, module_text(1), funcs1.data(), 2, nullptr, 0, 1},
        {module_rom(2), 0x80420000, module_text(2), funcs2.data(), 2, nullptr, 0, 2},
        {module_rom(3), 0x80430000, module_text(3), funcs3.data(), 2, nullptr, 0, 3},
    };
    std::array<int, 3> overlay_ids{{1, 2, 3}};

    void SetUp() override {
        recomp::overlays::register_patches(nullptr, 0, nullptr, 0);
        recomp::overlays::register_overlays({sections.data(), sections.size(), 4},
                                            {overlay_ids.data(), overlay_ids.size()});
        recomp::overlays::init_overlays();
        recomp::overlays::prepare_state({}, dwg::state::guest_memory_size).commit();
        loaded_overlays.clear();
    }

    static LiveTables live() {
        LiveTables tables;
        for (const auto& [base, l] : loaded_overlays) {
            tables.locations.push_back(l);
        }
        std::sort(tables.locations.begin(), tables.locations.end(),
                  [](const OverlayLocation& a, const OverlayLocation& b) { return a.base < b.base; });
        for (const auto& b : recomp::overlays::capture_state(dwg::state::guest_memory_size)) {
            tables.bindings.push_back({b.rom_addr, b.ram_addr, b.size});
        }
        std::copy(section_addresses, section_addresses + 4, tables.addresses.begin());
        return tables;
    }
};

TEST_F(OverlayState, TwoMappedModulesAreReinstatedAfterTheLiveTablesChanged) {
    dwg::overlay_runtime::register_overlay(location(1, 0x80500000));
    dwg::overlay_runtime::register_overlay(location(2, 0x80600000));
    const LiveTables saved = live();
    ASSERT_EQ(saved.locations.size(), 2u);
    ASSERT_EQ(saved.bindings.size(), 2u);
    const Bytes section = dwg::state::capture_overlays();

    // The game goes on: module 3 replaces module 1's range, module 2 is unloaded.
    dwg::overlay_runtime::register_overlay(location(3, 0x80500000));
    unload_overlays(0x80600000, location(2, 0x80600000).size);
    loaded_overlays.erase(0x80600000);
    const LiveTables changed = live();
    ASSERT_NE(changed, saved);

    dwg::state::PreparedOverlays prepared(section);
    EXPECT_EQ(live(), changed) << "preparing changes nothing live";
    dwg::state::PreparedOverlays moved = std::move(prepared);
    EXPECT_THROW(prepared.commit(), std::logic_error);
    moved.commit();
    EXPECT_EQ(live(), saved);
    EXPECT_EQ(loaded_overlays.at(0x80600000), location(2, 0x80600000));
    EXPECT_EQ(get_function(at(0x80500040)), guest_function<11>) << "module 1's code is called again";
    EXPECT_EQ(get_function(at(0x80600040)), guest_function<21>);
    EXPECT_EQ(section_addresses[3], at(0x80430000)) << "module 3 is back at its compiled address";
    EXPECT_EQ(dwg::state::capture_overlays(), section);
    EXPECT_THROW(moved.commit(), std::logic_error);
}

TEST_F(OverlayState, BadBytesAreRefusedAndTouchNothing) {
    dwg::overlay_runtime::register_overlay(location(1, 0x80500000));
    dwg::overlay_runtime::register_overlay(location(2, 0x80600000));
    const Bytes section = dwg::state::capture_overlays();
    const dwg::state::OverlaySection good = dwg::state::decode_overlays(section);
    dwg::overlay_runtime::register_overlay(location(3, 0x80700000));
    const LiveTables before = live();

    struct Case {
        const char* name;
        std::function<void(dwg::state::OverlaySection&)> change;
        std::string message;
    };
    const std::string invalid = "Save-state overlay location is invalid";
    const Case cases[] = {
        {"module 0", [](auto& s) { s.locations[0].module = 0; }, "Save-state overlay location names an invalid module"},
        {"module 158", [](auto& s) { s.locations[0].module = 158; },
         "Save-state overlay location names an invalid module"},
        {"size not code plus data", [](auto& s) { s.locations[0].size -= 4; }, invalid},
        {"no code", [](auto& s) {
             s.locations[0].text = 0;
             s.locations[0].size = 0x80;
         }, invalid},
        {"past guest memory", [](auto& s) { s.locations[1].base = 0x807FFF00; }, invalid},
        {"outside the mapped windows", [](auto& s) { s.locations[1].base = 0x00600000; }, invalid},
        {"ROM range past 32 MiB", [](auto& s) { s.locations[1].rom = 0x1FFFF00; }, invalid},
        {"a module twice", [](auto& s) { s.locations[1] = location(1, 0x80600000); },
         "Save-state overlay locations map a module twice"},
        {"overlapping", [](auto& s) { s.locations[1] = location(2, 0x80500100); },
         "Save-state overlay locations overlap"},
        {"unknown code section", [](auto& s) { s.bindings[0].rom_addr = 0x180000; },
         "Save state names an unknown compiled overlay"},
        {"code section of the wrong size", [](auto& s) { s.bindings[1].size = 4; },
         "Save-state overlay extent or identity is incompatible"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dwg::state::OverlaySection bad = good;
        c.change(bad);
        EXPECT_EQ(error_of([&] { dwg::state::PreparedOverlays prepared(dwg::state::encode_overlays(bad)); }),
                  c.message);
        EXPECT_EQ(live(), before);
    }
    Bytes cut(section.begin(), section.end() - 1);
    EXPECT_EQ(error_of([&] { dwg::state::PreparedOverlays prepared(cut); }), "Truncated save-state section");
    Bytes trailing = section;
    trailing.resize(trailing.size() + 4);
    EXPECT_EQ(error_of([&] { dwg::state::PreparedOverlays prepared(trailing); }), "Trailing save-state section data");
    EXPECT_EQ(live(), before);

    // Touching ranges are fine.
    dwg::state::OverlaySection touching = good;
    touching.locations[1] = location(2, 0x80500000 + location(1, 0).size);
    EXPECT_EQ(error_of([&] { dwg::state::PreparedOverlays prepared(dwg::state::encode_overlays(touching)); }),
              "accepted");
}

TEST_F(OverlayState, CaptureRefusesLiveDispatchItCouldNotRebuild) {
    dwg::overlay_runtime::register_overlay(location(1, 0x80500000));
    recomp::overlays::add_loaded_function(at(0x80700000), guest_function<99>);
    EXPECT_EQ(error_of([] { dwg::state::capture_overlays(); }),
              "Save-state overlay inventory does not represent live dispatch (dynamic code or stale mapping)");
}

TEST_F(OverlayState, CaptureRefusesAnInventoryItCouldNotPrepare) {
    dwg::overlay_runtime::register_overlay(location(1, 0x80500000));
    loaded_overlays.emplace(0x80700000, OverlayLocation{0, module_rom(2), 0x80700000, 0x100, 0, 0, 0, 0, 0x100, 0});
    EXPECT_EQ(error_of([] { dwg::state::capture_overlays(); }), "Save-state overlay location names an invalid module");
}

} // namespace
} // namespace save_states_test
