#include "local_aot/overlay_runtime.hpp"

#include "dazaredovir/error_handling.hpp"
#include "recomp/base_exports.hpp"
#include "recomp/overlays.hpp"
#include "test_support/child_process.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace overlay_tracking_test {

using dwg::overlay_runtime::loaded_overlays;
using dwg::overlay_runtime::OverlayLocation;
using dwg::test::ChildResult;
using dwg::test::run_in_child;

template <int N>
void guest_function(uint8_t*, recomp_context* ctx) {
    ctx->r2 = N;
}

constexpr uint32_t rdram_size = 0x800000;
constexpr uint32_t table_address = 0x80100000;

struct Header {
    uint32_t base = 0, rom = 0, text = 0, data = 0, rodata = 0, relocations = 0, init = 0, resume = 0;
};

// Module m (1..4) has its code at ROM 0x100000 * m, 0x100 * m bytes of it, 0x80 bytes of data and
// one code section of two functions, whose results name the module and the function.
uint32_t module_rom(uint32_t m) {
    return 0x100000u * m;
}
uint32_t module_text(uint32_t m) {
    return 0x100u * m;
}
Header module_header(uint32_t m, uint32_t base) {
    return {base, module_rom(m), module_text(m), 0x80, 0x40, 0x1000u + m, 0x2000u + m, 0x20};
}

// A fresh game: the section table registered and started, no overlay mapped, an 8 MiB guest
// memory with a runlink table of five modules at 0x80100000, none loaded.
class OverlayTracking : public ::testing::Test {
protected:
    std::array<FuncEntry, 1> boot_funcs{{{guest_function<1>, 0x0, 0x400}}};
    std::array<FuncEntry, 2> funcs1{{{guest_function<10>, 0x0, 0x40}, {guest_function<11>, 0x40, 0xC0}}};
    std::array<FuncEntry, 2> funcs2{{{guest_function<20>, 0x0, 0x40}, {guest_function<21>, 0x40, 0x1C0}}};
    std::array<FuncEntry, 2> funcs3{{{guest_function<30>, 0x0, 0x40}, {guest_function<31>, 0x40, 0x2C0}}};
    std::array<FuncEntry, 2> funcs4{{{guest_function<40>, 0x0, 0x40}, {guest_function<41>, 0x40, 0x3C0}}};
    std::vector<SectionTableEntry> sections{
        {0x1000, 0x80000400, 0x400, boot_funcs.data(), 1, nullptr, 0, 0},
        {module_rom(1), 0x80410000, module_text(1), funcs1.data(), 2, nullptr, 0, 1},
        {module_rom(2), 0x80420000, module_text(2), funcs2.data(), 2, nullptr, 0, 2},
        {module_rom(3), 0x80430000, module_text(3), funcs3.data(), 2, nullptr, 0, 3},
        {module_rom(4), 0x80440000, module_text(4), funcs4.data(), 2, nullptr, 0, 4},
    };
    std::array<int, 4> overlay_ids{{1, 2, 3, 4}};
    std::vector<uint8_t> memory = std::vector<uint8_t>(rdram_size);
    uint8_t* rdram = memory.data();
    recomp_context ctx{};

    void SetUp() override {
        recomp::overlays::register_patches(nullptr, 0, nullptr, 0);
        recomp::overlays::register_overlays({sections.data(), sections.size(), 5},
                                            {overlay_ids.data(), overlay_ids.size()});
        recomp::overlays::init_overlays();
        recomp::overlays::prepare_state({}, rdram_size).commit();
        loaded_overlays.clear();
        set_table(table_address, 5);
    }

    void TearDown() override {
        loaded_overlays.clear();
        recomp::overlays::prepare_state({}, rdram_size).commit();
    }

    void put(uint32_t address, uint32_t value) {
        MEM_WU(0, address) = value;
    }
    uint32_t get(uint32_t address) {
        return static_cast<uint32_t>(MEM_WU(0, address));
    }

    void set_table(uint32_t table, uint32_t count) {
        put(0x800FEAA0, table);
        put(0x800FEAAC, count);
    }

    void set_header(uint32_t m, const Header& h, uint32_t table = table_address) {
        const uint32_t at = table + 32 * m;
        const uint32_t fields[8] = {h.base, h.rom, h.text, h.data, h.rodata, h.relocations, h.init, h.resume};
        for (uint32_t i = 0; i < 8; ++i) {
            put(at + 4 * i, fields[i]);
        }
    }

    Header header(uint32_t m) {
        const uint32_t at = table_address + 32 * m;
        return {get(at), get(at + 4), get(at + 8), get(at + 12), get(at + 16), get(at + 20), get(at + 24), get(at + 28)};
    }

    void invalidate(uint32_t address, uint32_t length) {
        ctx.r4 = static_cast<gpr>(static_cast<int64_t>(static_cast<int32_t>(address)));
        ctx.r5 = length;
        osInvalICache_recomp(rdram, &ctx);
    }

    // Loads module m at base the way the game does: header first, then the invalidation.
    void load(uint32_t m, uint32_t base) {
        set_header(m, module_header(m, base));
        invalidate(base, module_text(m));
    }

    // The mapped modules, sorted by base, as {module, base}.
    std::vector<std::pair<uint32_t, uint32_t>> mapped() {
        std::vector<std::pair<uint32_t, uint32_t>> out;
        for (const auto& [base, location] : loaded_overlays) {
            EXPECT_EQ(base, location.base);
            out.emplace_back(location.module, location.base);
        }
        std::sort(out.begin(), out.end(), [](auto a, auto b) { return a.second < b.second; });
        return out;
    }

    // The runtime core's loaded sections as {rom, ram}; capture_state also refuses a function
    // map holding anything the sections would not rebuild.
    std::vector<std::pair<uint32_t, uint32_t>> sections_loaded() {
        std::vector<std::pair<uint32_t, uint32_t>> out;
        for (const auto& binding : recomp::overlays::capture_state(rdram_size)) {
            out.emplace_back(binding.rom_addr, binding.ram_addr);
        }
        std::sort(out.begin(), out.end());
        return out;
    }

    uint64_t call(uint32_t vram) {
        recomp_context call_ctx{};
        get_function(static_cast<int32_t>(vram))(rdram, &call_ctx);
        return call_ctx.r2;
    }

    // A lookup of an address with no function behind it ends the process with the runtime core's
    // failure line.
    void expect_no_function(uint32_t vram) {
        ChildResult result = run_in_child([&] { call(vram); });
        char line[64];
        std::snprintf(line, sizeof(line), "DWG_FUNCTION_LOOKUP_FAILURE target=0x%08X ", vram);
        EXPECT_EQ(result.status, SIGABRT) << line;
        EXPECT_EQ(result.err.rfind(line, 0), 0u) << result.err;
    }
};

using Mapping = std::vector<std::pair<uint32_t, uint32_t>>;

// The process ended through the fatal path: the line, then where the process ended, status 1.
void expect_fatal(const ChildResult& result, const std::string& line, const std::string& context) {
    EXPECT_TRUE(result.exited) << context;
    EXPECT_EQ(result.status, 1) << context;
    EXPECT_EQ(result.err.rfind(line + "\nExiting with exit status '1'.", 0), 0u) << context << "\n" << result.err;
}

TEST_F(OverlayTracking, OnlyAUsableRunlinkTableMapsAnything) {
    struct Case {
        uint32_t table;
        uint32_t count;
        bool usable;
    };
    const Case cases[] = {
        {0x80100000, 1, false},
        {0x80100000, 2, true},
        {0x80100000, 158, true},
        {0x80100000, 159, false},
        {0x00100000, 5, false},
        {0xC0100000, 5, false},
        {0x80000000, 5, true},
        {0x80800000 - 32 * 5, 5, true},
        {0x80800000 - 32 * 5 + 4, 5, false}, // the last header would pass the end of the 8 MiB
    };
    for (const Case& c : cases) {
        const std::string context = "table " + std::to_string(c.table) + " count " + std::to_string(c.count);
        ChildResult result = run_in_child([&] {
            set_table(c.table, c.count);
            set_header(1, module_header(1, 0x80200000), c.table);
            invalidate(0x80200000, module_text(1));
            std::printf("mapped=%zu\n", loaded_overlays.size());
            std::fflush(stdout);
            // The resume-function hook refuses to work on an unusable table at all.
            ctx.r4 = 1;
            std::printf("restore=%u\n", dwg_restore_registered_runlink_header(rdram, &ctx));
        });
        if (c.usable) {
            EXPECT_EQ(result.status, 0) << context << result.err;
            EXPECT_EQ(result.out, "mapped=1\nrestore=1\n") << context;
        } else {
            EXPECT_EQ(result.out, "mapped=0\n") << context;
            char line[128];
            std::snprintf(line, sizeof(line), "DWG_RUNLINK_HEADER_UNOWNED module=1 count=%u table=0x%08X", c.count,
                          c.table);
            expect_fatal(result, line, context);
        }
    }
}

TEST_F(OverlayTracking, MetadataRulesHoldAtTheirBoundaries) {
    struct Case {
        const char* name;
        Header header;
        bool valid;
    };
    const uint32_t top = 0x80800000;
    const Case cases[] = {
        {"text 0", {0x80200000, 0x100000, 0, 0x80}, false},
        {"text 1", {0x80200000, 0x100000, 1, 0}, true},
        {"text 0x2000000", {0x80200000, 0, 0x2000000, 0}, false},
        {"text at the 8 MiB", {0x80000000, 0, 0x800000, 0}, true},
        {"text past the 8 MiB", {0x80000000, 0, 0x800004, 0}, false},
        {"data fills the span", {0x80200000, 0, 0x100, 0x2000000 - 0x100}, false},
        {"data wraps the sum", {0x80200000, 0, 0x100, 0xFFFFFF00}, false},
        {"rom 0x1FFFFFF", {0x80200000, 0x1FFFFFF, 1, 0}, true},
        {"rom 0x2000000", {0x80200000, 0x2000000, 1, 0}, false},
        {"rom plus size past the span", {0x80200000, 0x1FFFF00, 0x100, 4}, false},
        {"rom plus size at the span", {0x80200000, 0x1FFFF00, 0x80, 0x80}, true},
        {"base below kseg", {0x7FFFFF00, 0x100000, 0x100, 0}, false},
        {"base above kseg", {0xC0000000, 0x100000, 0x100, 0}, false},
        {"base ends at the 8 MiB", {top - 0x180, 0x100000, 0x100, 0x80}, true},
        {"base passes the 8 MiB", {top - 0x17C, 0x100000, 0x100, 0x80}, false},
    };
    for (const Case& c : cases) {
        ChildResult result = run_in_child([&] {
            set_header(2, c.header);
            invalidate(c.header.base, c.header.text);
            std::printf("mapped=%zu\n", loaded_overlays.size());
        });
        if (c.valid) {
            EXPECT_EQ(result.status, 0) << c.name << result.err;
            EXPECT_EQ(result.out, "mapped=1\n") << c.name;
            EXPECT_EQ(result.err, "") << c.name;
        } else {
            EXPECT_EQ(result.out, "") << c.name;
            expect_fatal(result, "Invalid SMR overlay 2 metadata", c.name);
        }
    }
}

TEST_F(OverlayTracking, AnInvalidationOfExactlyTheModulesCodeMapsIt) {
    const uint32_t base = 0x80200000;
    set_header(3, module_header(3, base));
    invalidate(base, module_text(3) - 4);
    invalidate(base, module_text(3) + 0x80); // text + data is not the code
    EXPECT_TRUE(loaded_overlays.empty());
    EXPECT_TRUE(sections_loaded().empty());

    invalidate(base, module_text(3));
    EXPECT_EQ(mapped(), (Mapping{{3, base}}));
    const OverlayLocation expected{3, module_rom(3), base, 0x300, 0x80, 0x40, 0x1003, 0x2003, 0x380, 0x20};
    EXPECT_EQ(loaded_overlays.at(base), expected);
    EXPECT_EQ(sections_loaded(), (Mapping{{module_rom(3), base}}));
    EXPECT_EQ(call(base), 30u);
    EXPECT_EQ(call(base + 0x40), 31u);
}

TEST_F(OverlayTracking, InvalidMetadataEndsTheProcessWhateverTheLength) {
    Header bad = module_header(3, 0x80200000);
    bad.text = 0;
    set_header(3, bad);
    for (uint32_t length : {0u, 0x300u, 0x1000u}) {
        ChildResult result = run_in_child([&] { invalidate(0x80200000, length); });
        expect_fatal(result, "Invalid SMR overlay 3 metadata", std::to_string(length));
    }
}

TEST_F(OverlayTracking, AnAddressThatIsNoModulesBaseDoesNothing) {
    Header bad = module_header(3, 0x80200000);
    bad.rom = 0x3000000;
    set_header(3, bad);
    set_header(2, module_header(2, 0x80300000));
    invalidate(0x80250000, 0x200);
    invalidate(0x80300004, 0x200);
    EXPECT_TRUE(loaded_overlays.empty());
    EXPECT_TRUE(sections_loaded().empty());
}

TEST_F(OverlayTracking, TheFirstModuleClaimingABaseIsTheOneMapped) {
    set_header(2, module_header(2, 0x80200000));
    set_header(3, module_header(3, 0x80200000));
    invalidate(0x80200000, module_text(3));
    EXPECT_TRUE(loaded_overlays.empty()) << "module 2 claims the base and its text differs";
    invalidate(0x80200000, module_text(2));
    EXPECT_EQ(mapped(), (Mapping{{2, 0x80200000}}));
}

TEST_F(OverlayTracking, MappingOverAnotherModulesRangeUnloadsItFirst) {
    load(1, 0x80200000); // 0x80200000 .. 0x80200180
    load(2, 0x80300000);
    EXPECT_EQ(mapped(), (Mapping{{1, 0x80200000}, {2, 0x80300000}}));

    set_header(1, Header{});
    load(3, 0x80200100); // overlaps module 1's data
    EXPECT_EQ(mapped(), (Mapping{{3, 0x80200100}, {2, 0x80300000}}));
    EXPECT_EQ(sections_loaded(), (Mapping{{module_rom(2), 0x80300000}, {module_rom(3), 0x80200100}}));
    EXPECT_EQ(call(0x80200100), 30u);
}

TEST_F(OverlayTracking, MappingAModuleAgainAtANewBaseReplacesItsMapping) {
    load(2, 0x80200000);
    load(2, 0x80400000);
    EXPECT_EQ(mapped(), (Mapping{{2, 0x80400000}}));
    EXPECT_EQ(sections_loaded(), (Mapping{{module_rom(2), 0x80400000}}));
    EXPECT_EQ(call(0x80400040), 21u);
    expect_no_function(0x80200000);
    expect_no_function(0x80200040);
}

TEST_F(OverlayTracking, TheFreeHookUnloadsExactlyTheModulesWhoseBaseWasCleared) {
    load(1, 0x80200000);
    load(2, 0x80300000);
    load(3, 0x80400000);
    // An entry whose module is not below the count stays whatever its header says.
    set_header(4, module_header(4, 0x80500000));
    invalidate(0x80500000, module_text(4));
    set_table(table_address, 4);
    set_header(4, Header{});
    set_header(2, Header{});
    dwg_unregister_overlay(rdram, &ctx);
    EXPECT_EQ(mapped(), (Mapping{{1, 0x80200000}, {3, 0x80400000}, {4, 0x80500000}}));
    EXPECT_EQ(sections_loaded(),
              (Mapping{{module_rom(1), 0x80200000}, {module_rom(3), 0x80400000}, {module_rom(4), 0x80500000}}));
    expect_no_function(0x80300000);
    expect_no_function(0x80300040);
    EXPECT_EQ(call(0x80200000), 10u);

    // With an unusable table the hook does nothing.
    set_header(1, Header{});
    set_table(table_address, 1);
    dwg_unregister_overlay(rdram, &ctx);
    EXPECT_EQ(mapped().size(), 3u);
}

TEST_F(OverlayTracking, ResumeMapsAModuleOnlyWhenNoEarlierModuleClaimsItsBase) {
    set_header(3, module_header(3, 0x80200000));
    ctx.r23 = 3;
    dwg_register_resumed_overlay(rdram, &ctx);
    EXPECT_EQ(mapped(), (Mapping{{3, 0x80200000}}));
    EXPECT_EQ(call(0x80200000), 30u);

    set_header(1, module_header(1, 0x80400000));
    set_header(4, module_header(4, 0x80400000));
    ctx.r23 = 4;
    dwg_register_resumed_overlay(rdram, &ctx);
    EXPECT_EQ(mapped(), (Mapping{{3, 0x80200000}})) << "module 1 claims the base";

    for (uint64_t module : {0ull, 5ull, 0xFFFFFFFF00000002ull}) {
        ctx.r23 = module; // 0, past the count; only the low word counts, and module 2 is not loaded
        dwg_register_resumed_overlay(rdram, &ctx);
    }
    EXPECT_EQ(mapped(), (Mapping{{3, 0x80200000}}));

    Header bad = module_header(2, 0x80600000);
    bad.data = 0x2000000;
    set_header(2, bad);
    ctx.r23 = 2;
    expect_fatal(run_in_child([&] { dwg_register_resumed_overlay(rdram, &ctx); }), "Invalid SMR overlay 2 metadata",
                 "resume");
}

TEST_F(OverlayTracking, TheResumeFunctionHookRepairsTheHeaderFromTheMapping) {
    load(3, 0x80200000);
    const Header mapped_header = module_header(3, 0x80200000);
    ctx.r4 = 3;
    struct Case {
        const char* name;
        Header header;
        std::string line; // empty: silent
    };
    Header changed_init = mapped_header;
    changed_init.init = 0x12345678;
    Header unloaded = mapped_header;
    unloaded.base = 0;
    unloaded.resume = 0x24;
    const Case cases[] = {
        {"unchanged", mapped_header, ""},
        {"init changed", changed_init,
         "DWG_RUNLINK_HEADER_RESTORED module=3 header=0x80100060 changed=0x40 base=0x80200000 "
         "expected_base=0x80200000 rom=0x00300000 expected_rom=0x00300000 text=0x00000300 expected_text=0x00000300 "
         "data=0x00000080 expected_data=0x00000080 rodata=0x00000040 expected_rodata=0x00000040 "
         "relocations=0x00001003 expected_relocations=0x00001003 init=0x12345678 expected_init=0x00002003 "
         "resume=0x00000020 expected_resume=0x00000020\n"},
        {"unloaded", unloaded,
         "DWG_RUNLINK_HEADER_RESTORED module=3 header=0x80100060 changed=0x80 base=0x00000000 "
         "expected_base=0x80200000 rom=0x00300000 expected_rom=0x00300000 text=0x00000300 expected_text=0x00000300 "
         "data=0x00000080 expected_data=0x00000080 rodata=0x00000040 expected_rodata=0x00000040 "
         "relocations=0x00001003 expected_relocations=0x00001003 init=0x00002003 expected_init=0x00002003 "
         "resume=0x00000024 expected_resume=0x00000020\n"},
    };
    for (const Case& c : cases) {
        ChildResult result = run_in_child([&] {
            set_header(3, c.header);
            const uint32_t answer = dwg_restore_registered_runlink_header(rdram, &ctx);
            const Header after = header(3);
            std::printf("%u base=%08X init=%08X resume=%08X\n", answer, after.base, after.init, after.resume);
        });
        EXPECT_EQ(result.status, 0) << c.name;
        char expected_out[64];
        std::snprintf(expected_out, sizeof(expected_out), "1 base=%08X init=00002003 resume=00000020\n",
                      c.header.base);
        EXPECT_EQ(result.out, expected_out) << c.name;
        EXPECT_EQ(result.err, c.line) << c.name;
    }

    ctx.r4 = 2; // owned, but not mapped
    EXPECT_EQ(dwg_restore_registered_runlink_header(rdram, &ctx), 0u);
    for (uint64_t module : {0ull, 5ull}) {
        ctx.r4 = module;
        expect_fatal(run_in_child([&] { dwg_restore_registered_runlink_header(rdram, &ctx); }),
                     "DWG_RUNLINK_HEADER_UNOWNED module=" + std::to_string(module) + " count=5 table=0x80100000",
                     "module " + std::to_string(module));
    }
}

TEST_F(OverlayTracking, TheResumeTargetIsCheckedAgainstHeaderAndMapping) {
    const uint32_t base = 0x80200000;
    load(3, base);
    auto transaction = [&](uint32_t resume) {
        ctx.r5 = 3;
        ctx.r6 = static_cast<gpr>(static_cast<int64_t>(static_cast<int32_t>(base)));
        ctx.r7 = 0xFFFFFFFF80100060ull;
        ctx.r8 = resume;
        ctx.r25 = base + resume;
        ctx.r31 = 0x80053420;
    };
    transaction(0x20);
    ChildResult consistent = run_in_child([&] { std::printf("%u", dwg_validate_runlink_resume_target(rdram, &ctx)); });
    EXPECT_EQ(consistent.out, "1");
    EXPECT_EQ(consistent.err, "");

    struct Case {
        uint32_t resume;
        const char* line;
    };
    const Case cases[] = {
        {6, "DWG_RUNLINK_RESUME_INVALID module=3 count=5 table=0x80100000 header=0x80100060 "
            "expected_header=0x80100060 base=0x80200000 resume=0x00000006 target=0x80200006 caller=0x80053420 "
            "rom=0x00300000 text=0x00000300 data=0x00000080 rodata=0x00000040 init=0x00002003 registered=1 "
            "registered_base=0x80200000 registered_text=0x00000300 registered_resume=0x00000020\n"},
        {0x300, "DWG_RUNLINK_RESUME_INVALID module=3 count=5 table=0x80100000 header=0x80100060 "
                "expected_header=0x80100060 base=0x80200000 resume=0x00000300 target=0x80200300 caller=0x80053420 "
                "rom=0x00300000 text=0x00000300 data=0x00000080 rodata=0x00000040 init=0x00002003 registered=1 "
                "registered_base=0x80200000 registered_text=0x00000300 registered_resume=0x00000020\n"},
    };
    for (const Case& c : cases) {
        ChildResult result = run_in_child([&] {
            Header h = module_header(3, base);
            h.resume = c.resume;
            set_header(3, h);
            transaction(c.resume);
            std::printf("%u", dwg_validate_runlink_resume_target(rdram, &ctx));
        });
        EXPECT_EQ(result.status, 0) << c.resume;
        EXPECT_EQ(result.out, "0") << c.resume;
        EXPECT_EQ(result.err, c.line) << c.resume;
    }

    // An unowned module reads no header and finds no mapping.
    ChildResult unowned = run_in_child([&] {
        transaction(0x20);
        ctx.r5 = 7;
        std::printf("%u", dwg_validate_runlink_resume_target(rdram, &ctx));
    });
    EXPECT_EQ(unowned.out, "0");
    EXPECT_EQ(unowned.err,
              "DWG_RUNLINK_RESUME_INVALID module=7 count=5 table=0x80100000 header=0x80100060 "
              "expected_header=0x00000000 base=0x80200000 resume=0x00000020 target=0x80200020 caller=0x80053420 "
              "rom=0x00000000 text=0x00000000 data=0x00000000 rodata=0x00000000 init=0xFFFFFFFF registered=0 "
              "registered_base=0x00000000 registered_text=0x00000000 registered_resume=0xFFFFFFFF\n");
}

// The fatal paths end a guest thread's process the way the rest of the system does: the line on
// stderr, the same text in the message box, then the quick exit with status 1.
TEST_F(OverlayTracking, FatalHeadersReachTheMessageBox) {
    struct Case {
        const char* name;
        std::function<void()> trigger;
        std::string line;
    };
    const Case cases[] = {
        {"invalid metadata",
         [&] {
             Header bad = module_header(3, 0x80200000);
             bad.text = 0;
             set_header(3, bad);
             invalidate(0x80200000, 0x300);
         },
         "Invalid SMR overlay 3 metadata"},
        {"unowned header",
         [&] {
             ctx.r4 = 9;
             dwg_restore_registered_runlink_header(rdram, &ctx);
         },
         "DWG_RUNLINK_HEADER_UNOWNED module=9 count=5 table=0x80100000"},
    };
    for (const Case& c : cases) {
        ChildResult result = run_in_child([&] {
            dazaredovir::error_handling::set_callbacks({[](const char* text) {
                std::printf("message box: %s\n", text);
                std::fflush(stdout);
            }});
            c.trigger();
        });
        EXPECT_EQ(result.out, "message box: " + c.line + "\n") << c.name;
        expect_fatal(result, c.line, c.name);
    }
}

} // namespace overlay_tracking_test
