// Loading mods for a started game: the fixture game's code section with native functions for the
// functions mods replace and hook, its ROM as the current ROM, and the fixture mod packages
// scanned from a folder of their own.
#include "builder/test_mod.hpp"
#include "guest_fixtures.hpp"
#include "installed_registry.hpp"
#include "opened_mods.hpp"
#include "test_support/child_process.hpp"
#include "recomp/base_exports.hpp"
#include "recomp/cartridge.hpp"
#include "recomp/game.hpp"
#include "recomp/heap.hpp"
#include "recomp/mods/mod_registry.hpp"
#include "recomp/version.hpp"
#include "regen_fixtures.hpp"
#include "registry_access.hpp"

#include <dazaredovir/error_handling.hpp>
#include <MipsXlat/context.hpp>
#include <MipsXlat/symbol_file.hpp>

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using recomp::mods::code_error_text;
using recomp::mods::CodeModLoadError;
using recomp::mods::ModLoadError;
using recomp::mods::ModLoadErrorDetails;
using recomp::mods::ModRegistry;
using recomp::mods::ModRegistryTestAccess;
using recomp::mods::ModContentTypeId;

std::vector<int32_t> logged;
void log_value(uint8_t*, recomp_context* ctx) { logged.push_back(static_cast<int32_t>(ctx->r4)); }
std::vector<std::pair<uintptr_t, int32_t>> ext_calls;
void ext_export(uint8_t*, recomp_context* ctx, uintptr_t caller) {
    ext_calls.emplace_back(caller, static_cast<int32_t>(ctx->r4));
}

void record_box(const char* text) {
    std::printf("box %s|\n", text);
    std::fflush(stdout);
}

void native_game_add(uint8_t*, recomp_context* ctx) { mods_test::set_result(ctx, static_cast<int32_t>(ctx->r4 + ctx->r5)); }
void native_game_scale(uint8_t*, recomp_context* ctx) { mods_test::set_result(ctx, static_cast<int32_t>(ctx->r4 * 3)); }
void native_game_update(uint8_t*, recomp_context*) {}
void native_game_draw(uint8_t*, recomp_context* ctx) { mods_test::set_result(ctx, static_cast<int32_t>(ctx->r4 * 3)); }

constexpr const char* kGameFunctions[] = {"game_add", "game_scale", "game_update", "game_draw"};
// Guest stack of the calls into the game, below the mods and clear of the game's data.
constexpr uint32_t kStackTop = 0x807F0000;
enum : size_t { kGameAdd, kGameScale, kGameUpdate, kGameDraw };

std::vector<uint8_t> read_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The fixture game as a started game holds it: its code sections as the runtime's table (every
// relocation of the ELF, the four functions as native ones) and its ROM as the current ROM.
class LoadGame {
public:
    LoadGame()
        : elf(mipself::ElfFile::load(DWG_TEST_MOD_GAME_ELF)),
          natives({native_game_add, native_game_scale, native_game_update, native_game_draw}),
          rom(read_bytes(DWG_TEST_MOD_GAME_ROM)) {
        const auto game_sections = dwg::test_mods::game_sections(DWG_TEST_MOD_GAME_ELF);
        funcs.resize(game_sections.size());
        relocs.resize(game_sections.size());
        for (size_t f = 0; f < std::size(kGameFunctions); ++f) {
            const mipself::Symbol* symbol = elf.find_symbol(kGameFunctions[f]);
            for (size_t s = 0; s < game_sections.size(); ++s) {
                if (symbol->value >= game_sections[s].ram_addr &&
                    symbol->value < game_sections[s].ram_addr + game_sections[s].size) {
                    funcs[s].push_back({natives[f], symbol->value - game_sections[s].ram_addr, symbol->size});
                }
            }
        }
        for (size_t s = 0; s < game_sections.size(); ++s) {
            const auto& section = game_sections[s];
            for (const auto& relocation_section : elf.relocation_sections()) {
                for (const auto& r : relocation_section.relocations) {
                    if (r.offset < section.ram_addr || r.offset >= section.ram_addr + section.size) continue;
                    const uint32_t target = elf.symbols().at(r.symbol).value;
                    relocs[s].push_back({r.offset - section.ram_addr, target - section.ram_addr,
                                         static_cast<uint16_t>(s), static_cast<RelocEntryType>(r.type)});
                }
            }
            std::stable_sort(relocs[s].begin(), relocs[s].end(),
                             [](const RelocEntry& a, const RelocEntry& b) { return a.offset < b.offset; });
            std::sort(funcs[s].begin(), funcs[s].end(),
                      [](const FuncEntry& a, const FuncEntry& b) { return a.offset < b.offset; });
            sections.push_back({section.rom_addr, section.ram_addr, section.size, funcs[s].data(), funcs[s].size(),
                                relocs[s].data(), relocs[s].size(), s});
        }
        counter = elf.find_symbol("game_counter")->value;
    }

    void install() {
        recomp::overlays::register_patches(nullptr, 0, nullptr, 0);
        recomp::overlays::register_overlays({sections.data(), sections.size(), sections.size()}, {overlay_ids.data(), 0});
        recomp::overlays::init_overlays();
        recomp::overlays::prepare_state({}, 0x800000).commit();
        recomp::set_rom_contents(std::vector<uint8_t>(rom));
    }

    // The same, with one of the four functions left out of the table.
    void install_without(size_t function) {
        const uint32_t offset = elf.find_symbol(kGameFunctions[function])->value;
        stripped = funcs;
        for (size_t s = 0; s < stripped.size(); ++s) {
            std::erase_if(stripped[s], [&](const FuncEntry& f) { return f.offset == offset - sections[s].ram_addr; });
        }
        std::vector<SectionTableEntry> table = sections;
        for (size_t s = 0; s < table.size(); ++s) {
            table[s].funcs = stripped[s].data();
            table[s].num_funcs = stripped[s].size();
        }
        stripped_sections = table;
        recomp::overlays::register_patches(nullptr, 0, nullptr, 0);
        recomp::overlays::register_overlays({stripped_sections.data(), stripped_sections.size(), stripped_sections.size()},
                                            {overlay_ids.data(), 0});
        recomp::overlays::init_overlays();
        recomp::overlays::prepare_state({}, 0x800000).commit();
        recomp::set_rom_contents(std::vector<uint8_t>(rom));
    }

    bool all_unchanged() const {
        for (size_t i = 0; i < natives.size(); ++i) {
            if (!natives.unchanged(i)) return false;
        }
        return true;
    }

    mipself::ElfFile elf;
    mods_test::PagedFunctions natives;
    std::vector<uint8_t> rom;
    std::vector<std::vector<FuncEntry>> funcs;
    std::vector<std::vector<RelocEntry>> relocs;
    std::vector<SectionTableEntry> sections;
    std::vector<std::vector<FuncEntry>> stripped;
    std::vector<SectionTableEntry> stripped_sections;
    std::vector<int> overlay_ids{0};
    uint32_t counter = 0;
};

LoadGame& load_game() {
    static LoadGame game;
    return game;
}

// A registry over a folder holding copies of the named fixture packages (with the host library
// beside an offline one), with the game "test" registered and the named mods enabled.
class LoadModsTest : public ::testing::Test {
protected:
    void SetUp() override {
        static const bool registered = [] {
            recomp::overlays::register_base_export("recomp_log_value", log_value);
            recomp::overlays::register_ext_base_export("load_ext", ext_export);
            static const char* const events[] = {"game_tick", nullptr};
            recomp::overlays::register_base_events(events);
            return true;
        }();
        (void)registered;
        recomp::get_project_version() = recomp::Version{1, 0, 0, {}};
        folder = fs::path(::testing::TempDir()) /
                 ("load_mods_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(folder);
        fs::create_directories(folder);
        load_game().install();
        logged.clear();
        ext_calls.clear();
        rdram = mods_test::guest_memory();
    }

    void TearDown() override {
        ModRegistryTestAccess::unload(registry);
        fs::remove_all(folder);
    }

    void open(const std::vector<std::string>& packages, const std::vector<std::string>& enabled) {
        const fs::path built = DWG_TEST_MODS_DIR;
        for (const std::string& package : packages) {
            fs::copy_file(built / package, folder / package);
            if (package.ends_with(".offline.nrm")) {
                const std::string library = package.substr(0, package.size() - 4) + ".so";
                fs::copy_file(built / library, folder / library);
            }
        }
        registry.register_game("test");
        ::testing::internal::CaptureStdout();
        const auto failures = registry.scan_mod_folder(folder);
        ::testing::internal::GetCapturedStdout();
        ASSERT_TRUE(failures.empty()) << failures.front().mod_path;
        for (const std::string& id : enabled) ModRegistryTestAccess::enable(registry, id);
    }

    std::vector<ModLoadErrorDetails> load(const std::string& game_id = "test", const std::string& game_mode = "") {
        recomp::GameEntry entry;
        entry.mod_game_id = game_id;
        ::testing::internal::CaptureStdout();
        auto failures = registry.load_mods(entry, game_mode, rdram, static_cast<int32_t>(0x81000000), ram_used);
        output = ::testing::internal::GetCapturedStdout();
        return failures;
    }

    int32_t call(size_t function, int32_t a0, int32_t a1 = 0) {
        recomp_context ctx = mods_test::fresh_context();
        ctx.r4 = static_cast<gpr>(static_cast<int64_t>(a0));
        ctx.r5 = static_cast<gpr>(static_cast<int64_t>(a1));
        ctx.r29 = mods_test::guest_pointer(kStackTop);
        load_game().natives[function](rdram, &ctx);
        return static_cast<int32_t>(ctx.r2);
    }

    int32_t& game_counter() { return mods_test::guest_word_at(rdram, load_game().counter); }

    ModRegistry& registry = mods_test::installed_registry();
    fs::path folder;
    uint8_t* rdram = nullptr;
    uint32_t ram_used = 0xFFFFFFFF;
    std::string output;
};

std::string describe(const std::vector<ModLoadErrorDetails>& failures) {
    std::string text;
    for (const auto& f : failures) {
        text += f.mod_id + " " + recomp::mods::error_to_string(f.error) + " (" + f.error_param + ")\n";
    }
    return text;
}

// A folder mod written by hand: a manifest, optionally a symbol file made from `context` with
// `binary` as its code file, and optionally a patch.
void write_folder_mod(const fs::path& folder, const std::string& id, const MipsXlat::Context* context,
                      const std::vector<uint8_t>& binary, const std::vector<uint8_t>* patch = nullptr) {
    fs::create_directories(folder);
    std::ofstream(folder / "mod.json") << "{\"id\": \"" << id << "\", \"game_id\": \"test\", \"display_name\": \"" << id
                                       << "\", \"version\": \"1.0.0\", \"authors\": [\"Test\"], "
                                          "\"minimum_recomp_version\": \"0.0.0\"}";
    auto write = [&](const char* name, const std::vector<uint8_t>& bytes) {
        std::ofstream out(folder / name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    };
    if (context != nullptr) {
        write("mod_syms.bin", MipsXlat::symbols_to_bin_v1(*context));
        write("mod_binary.bin", binary);
    }
    if (patch != nullptr) write("patch.bps", *patch);
}

// The sections, with one function ("jr ra; nop", at offset 0x100 of the code file) in the first.
MipsXlat::Context data_sections(std::vector<MipsXlat::Section> sections) {
    MipsXlat::Context context;
    context.sections = std::move(sections);
    context.section_functions.resize(context.sections.size());
    MipsXlat::Function function;
    function.vram = context.sections[0].ram_addr + 0x100 - context.sections[0].rom_addr;
    function.rom = 0x100;
    function.section_index = 0;
    function.words = {0x0800E003u, 0u}; // the big-endian bytes 03 E0 00 08, read in host order
    context.functions.push_back(function);
    context.section_functions[0].push_back(0);
    context.functions_by_vram[function.vram].push_back(0);
    return context;
}

size_t opened_index(const ModRegistry& registry, const std::string& id) {
    for (size_t i = 0; i < registry.num_opened_mods(); ++i) {
        if (registry.get_mod_id(i) == id) return i;
    }
    ADD_FAILURE() << "no opened mod " << id;
    return 0;
}

// Guest bytes a code mod takes by the placement rule: each relocatable section's bytes and bss,
// rounded up to 16, and a gap of 0x400.
uint32_t placed_size(const MipsXlat::Context& context) {
    uint32_t total = 0;
    for (const auto& section : context.sections) {
        if (section.fixed_address) continue;
        total += ((section.size + section.bss_size + 15) & ~15u) + 0x400;
    }
    return total;
}

TEST_F(LoadModsTest, ReplacementsHooksImportsAndEventsRunInTheGame) {
    open({"load_mod.nrm", "dep_mod.nrm"}, {"load_mod", "dep_mod"});
    const auto failures = load();
    ASSERT_TRUE(failures.empty()) << describe(failures);
    EXPECT_NE(output.find("Loading mod load_mod\n"), std::string::npos);
    EXPECT_NE(output.find("Loading mod dep_mod\n"), std::string::npos);

    // Placement: the mods follow each other in opened order from 0x81000000.
    const size_t load_index = opened_index(registry, "load_mod");
    const size_t dep_index = opened_index(registry, "dep_mod");
    const auto& load_handle = ModRegistryTestAccess::handle(registry, load_index);
    const auto& dep_handle = ModRegistryTestAccess::handle(registry, dep_index);
    EXPECT_EQ(ram_used, placed_size(*load_handle.recompiler_context) + placed_size(*dep_handle.recompiler_context));
    const auto& first = load_index < dep_index ? load_handle : dep_handle;
    const auto& second = load_index < dep_index ? dep_handle : load_handle;
    ASSERT_FALSE(first.section_load_addresses.empty());
    ASSERT_FALSE(second.section_load_addresses.empty());
    EXPECT_EQ(first.section_load_addresses[0], 0x81000000u);
    EXPECT_EQ(second.section_load_addresses[0], 0x81000000u + placed_size(*first.recompiler_context));

    // The replaced game_add runs the mod's a + b + 1, with the entry hook compiled into it.
    EXPECT_EQ(call(kGameAdd, 2, 3), 6);
    EXPECT_EQ(logged, (std::vector<int32_t>{1023}));
    EXPECT_FALSE(load_game().natives.unchanged(kGameAdd));

    // game_update, hooked at its entry, runs its MIPS code again (the native stand-in does
    // nothing; the game's compiler inlined its game_add): the hook calls into dep_mod, whose event
    // reaches this mod's callback, and fires the mod's own event.
    logged.clear();
    game_counter() = 3;
    call(kGameUpdate, 0);
    EXPECT_EQ(game_counter(), 4);
    EXPECT_EQ(logged, (std::vector<int32_t>{2000, 3005, 11, 6009}));

    // game_draw, hooked at its return: game_scale(frame) + game_counter, then the hook, whose
    // extended import learns the calling mod's index.
    logged.clear();
    EXPECT_EQ(call(kGameDraw, 4), 12 + 4);
    EXPECT_EQ(logged, (std::vector<int32_t>{4000}));
    EXPECT_EQ(ext_calls, (std::vector<std::pair<uintptr_t, int32_t>>{{load_index, 7}}));

    // A base-game event reaches the mod's callback.
    logged.clear();
    recomp_context ctx = mods_test::fresh_context();
    ctx.r4 = 1;
    ctx.r29 = mods_test::guest_pointer(kStackTop);
    recomp_trigger_event(rdram, &ctx, 0);
    EXPECT_EQ(logged, (std::vector<int32_t>{5001}));

    // A second load changes nothing and keeps the heap behind the mods.
    const uint32_t used = ram_used;
    ram_used = 0;
    EXPECT_TRUE(load().empty());
    EXPECT_EQ(output, "Mods already loaded!\n");
    EXPECT_EQ(ram_used, used);
    EXPECT_EQ(call(kGameAdd, 2, 3), 6);

    // Neither a rescan nor closing frees the code the game jumps into; the reason is said once.
    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(registry.scan_mod_folder(folder).empty());
    registry.close_mods();
    const std::string kept = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(std::count(kept.begin(), kept.end(), '\n'), 1) << kept;
    EXPECT_EQ(registry.num_opened_mods(), 2u);
    EXPECT_EQ(call(kGameAdd, 2, 3), 6);

    ModRegistryTestAccess::unload(registry);
    EXPECT_TRUE(load_game().all_unchanged());
    logged.clear();
    EXPECT_EQ(call(kGameAdd, 2, 3), 5);
    EXPECT_TRUE(logged.empty());
}

TEST_F(LoadModsTest, CallingAnAbsentOptionalImportEndsTheProcess) {
    open({"load_mod.nrm", "dep_mod.nrm"}, {"load_mod", "dep_mod"});
    const auto failures = load();
    ASSERT_TRUE(failures.empty()) << describe(failures);
    const auto& handle = ModRegistryTestAccess::handle(registry, opened_index(registry, "load_mod"));
    const recomp::mods::FunctionHandle function =
        handle.code_handle->get_function_handle(handle.exports_by_name.at("load_call_absent"));
    uint8_t* memory = rdram;
    const auto child = dwg::test::run_in_child([&] {
        dazaredovir::error_handling::set_callbacks({record_box});
        recomp_context ctx = mods_test::fresh_context();
        ctx.r29 = mods_test::guest_pointer(kStackTop);
        recomp::mods::call_function_handle(function, memory, &ctx);
        std::printf("returned\n");
    });
    const std::string message = "Fatal error in mod \"Loading test mod\": Called function \"absent_call\" in unmet "
                                "optional dependency \"absent_mod\".\n";
    EXPECT_TRUE(child.exited);
    EXPECT_EQ(child.status, 1);
    EXPECT_EQ(child.out, "box " + message + "|\n");
}

TEST_F(LoadModsTest, PhaseFailuresNameEveryModAndLeaveNothingLoaded) {
    open({"load_mod.nrm", "dep_mod.nrm"}, {"load_mod"});

    // Unknown game: that id alone.
    auto failures = load("other");
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].mod_id, "other");
    EXPECT_EQ(failures[0].error, ModLoadError::InvalidGame);
    EXPECT_EQ(failures[0].error_param, "");

    // dep_mod is not enabled.
    failures = load();
    ASSERT_EQ(failures.size(), 1u) << describe(failures);
    EXPECT_EQ(failures[0].mod_id, "load_mod");
    EXPECT_EQ(failures[0].error, ModLoadError::MissingDependency);
    EXPECT_EQ(failures[0].error_param, "dep_mod");
    EXPECT_EQ(ModRegistryTestAccess::active_game(registry), recomp::mods::no_index);
    EXPECT_TRUE(load_game().all_unchanged());

    // A game whose code is stored compressed, without a routine: no hooks.
    ModRegistryTestAccess::enable(registry, "dep_mod");
    recomp::GameEntry entry;
    entry.mod_game_id = "test";
    entry.has_compressed_code = true;
    ::testing::internal::CaptureStdout();
    failures = registry.load_mods(entry, "", rdram, static_cast<int32_t>(0x81000000), ram_used);
    ::testing::internal::GetCapturedStdout();
    ASSERT_EQ(failures.size(), 1u) << describe(failures);
    EXPECT_EQ(failures[0].mod_id, "load_mod");
    EXPECT_EQ(failures[0].error, ModLoadError::FailedToLoadCode);
    EXPECT_EQ(failures[0].error_param, recomp::mods::code_error_text(CodeModLoadError::HooksUnavailable, ""));

    // With a routine that gives the code back, the same load succeeds.
    entry.decompression_routine = [](std::span<const uint8_t> rom) { return std::vector<uint8_t>(rom.begin(), rom.end()); };
    ::testing::internal::CaptureStdout();
    failures = registry.load_mods(entry, "", rdram, static_cast<int32_t>(0x81000000), ram_used);
    ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(failures.empty()) << describe(failures);
    logged.clear();
    EXPECT_EQ(call(kGameAdd, 2, 3), 6);
    ModRegistryTestAccess::unload(registry);
    EXPECT_TRUE(load_game().all_unchanged());
}

TEST_F(LoadModsTest, TwoModsReplacingOneFunctionConflict) {
    // A copy of the replacing mod under another id: the later one is refused with the first's id.
    open({"load_mod.nrm", "dep_mod.nrm"}, {"load_mod", "dep_mod"});
    const fs::path built = DWG_TEST_MODS_DIR;
    auto description = dwg::test_mods::ModDescription::load(fs::path(DWG_TEST_MOD_DESCRIPTIONS) / "load_mod.json");
    description.id = "load_copy";
    dwg::test_mods::write_folder(
        dwg::test_mods::build_mod(description, built / "load_mod.build" / "mod.elf", DWG_TEST_MOD_GAME_ELF),
        folder / "load_copy");
    ::testing::internal::CaptureStdout();
    ASSERT_TRUE(registry.scan_mod_folder(folder).empty());
    ::testing::internal::GetCapturedStdout();
    for (const char* id : {"load_mod", "dep_mod", "load_copy"}) ModRegistryTestAccess::enable(registry, id);

    const auto failures = load();
    const size_t first = opened_index(registry, "load_mod") < opened_index(registry, "load_copy") ? 0 : 1;
    const std::string first_id = first == 0 ? "load_mod" : "load_copy";
    const std::string second_id = first == 0 ? "load_copy" : "load_mod";
    ASSERT_EQ(failures.size(), 1u) << describe(failures);
    EXPECT_EQ(failures[0].mod_id, second_id);
    EXPECT_EQ(failures[0].error, ModLoadError::FailedToLoadCode);
    EXPECT_EQ(failures[0].error_param, recomp::mods::code_error_text(CodeModLoadError::ModConflict, first_id));
    EXPECT_TRUE(load_game().all_unchanged());
}

TEST_F(LoadModsTest, ARomPatchModChangesTheRom) {
    open({"patch_mod.nrm"}, {"patch_mod"});
    const auto failures = load();
    ASSERT_TRUE(failures.empty()) << describe(failures);
    EXPECT_EQ(ram_used, 0u);
    const auto rom = recomp::get_rom();
    ASSERT_GT(rom.size(), 0x2000u);
    EXPECT_EQ(std::vector<uint8_t>(rom.begin() + 0x10, rom.begin() + 0x14), (std::vector<uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(rom[0x1FFF], 7);
}

TEST_F(LoadModsTest, AnOfflineModRunsItsLibrary) {
    open({"offline_good.offline.nrm"}, {"offline_good"});
    const auto failures = load();
    ASSERT_TRUE(failures.empty()) << describe(failures);
    const auto& handle = ModRegistryTestAccess::handle(registry, 0);
    ASSERT_TRUE(handle.code_handle);
    EXPECT_EQ(handle.code_handle->get_api_version(), 1u);
    // The game reaches the library's offline_entry at the function's placed address.
    void* library = dlopen((folder / "offline_good.offline.so").c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(library, nullptr);
    auto* entry = reinterpret_cast<recomp_func_t*>(dlsym(library, "offline_entry"));
    dlclose(library);
    const size_t index = handle.exports_by_name.at("offline_entry");
    EXPECT_EQ(std::get<recomp_func_t*>(handle.code_handle->get_function_handle(index)), entry);
    const auto& context = *handle.recompiler_context;
    const auto& function = context.functions[index];
    const uint32_t placed = function.vram + handle.section_load_addresses[function.section_index] -
                            context.sections[function.section_index].ram_addr;
    EXPECT_EQ(get_function(static_cast<int32_t>(placed)), entry);
    EXPECT_TRUE(load_game().all_unchanged());
}

TEST_F(LoadModsTest, CodeFailuresCarryTheirDetails) {
    const fs::path built = DWG_TEST_MODS_DIR;
    MipsXlat::Section data;
    data.ram_addr = 0x80900000;
    data.size = 0x110;
    data.relocatable = true;
    std::vector<uint8_t> binary(0x110);
    MipsXlat::Context strange_dependency = data_sections({data});
    strange_dependency.dependencies = {"stranger"};
    strange_dependency.dependencies_by_name = {{"stranger", 0}};
    strange_dependency.dependency_events_by_name.resize(1);
    strange_dependency.dependency_imports_by_name.resize(1);
    struct Case {
        const char* name;
        std::function<void()> make; // writes the mods folder, with the mod "m" in it
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"symbol file alone",
         [&] {
             write_folder_mod(folder / "m", "m", &strange_dependency, binary);
             fs::remove(folder / "m" / "mod_binary.bin");
         },
         code_error_text(CodeModLoadError::SymbolFileWithoutBinary, "")},
        {"dependency not in the manifest", [&] { write_folder_mod(folder / "m", "m", &strange_dependency, binary); },
         code_error_text(CodeModLoadError::DependencyNotInManifest, "")},
        {"no API version",
         [&] {
             for (const char* name : {"offline_noversion.offline.nrm", "offline_noversion.offline.so"}) {
                 fs::copy_file(built / name, folder / name);
             }
         },
         code_error_text(CodeModLoadError::NoApiVersion, "offline_noversion.offline.so")},
        {"unsupported API version",
         [&] {
             for (const char* name : {"offline_v2.offline.nrm", "offline_v2.offline.so"}) {
                 fs::copy_file(built / name, folder / name);
             }
         },
         code_error_text(CodeModLoadError::UnsupportedApiVersion, "offline_v2.offline.so:2")},
        {"library missing", [&] { fs::copy_file(built / "offline_good.offline.nrm", folder / "offline_good.offline.nrm"); },
         code_error_text(CodeModLoadError::OfflineLibraryLoadFailed, (folder / "offline_good.offline.so").string())},
        {"offline mod replacing a hooked function",
         [&] {
             for (const char* name : {"offline_hooked.offline.nrm", "offline_hooked.offline.so", "load_mod.nrm",
                                      "dep_mod.nrm"}) {
                 fs::copy_file(built / name, folder / name);
             }
         },
         code_error_text(CodeModLoadError::OfflineModHooked, "")},
        {"import missing from a dependency without code",
         [&] {
             fs::copy_file(built / "load_mod.nrm", folder / "load_mod.nrm");
             write_folder_mod(folder / "dep_mod", "dep_mod", nullptr, {});
         },
         code_error_text(CodeModLoadError::ImportNotFound, "dep_mod:dep_add")},
    };
    // The game the mods are for, as open() registers it: this test scans on its own.
    registry.register_game("test");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(folder);
        fs::create_directories(folder);
        c.make();
        ::testing::internal::CaptureStdout();
        const auto scan_failures = registry.scan_mod_folder(folder);
        const std::string scan_output = ::testing::internal::GetCapturedStdout();
        ASSERT_TRUE(scan_failures.empty()) << scan_output;
        for (size_t i = 0; i < registry.num_opened_mods(); ++i) {
            ModRegistryTestAccess::enable(registry, registry.get_mod_id(i));
        }
        const auto failures = load();
        ASSERT_EQ(failures.size(), 1u) << describe(failures);
        EXPECT_EQ(failures[0].error, ModLoadError::FailedToLoadCode);
        EXPECT_EQ(failures[0].error_param, c.expected);
        EXPECT_TRUE(load_game().all_unchanged());
        EXPECT_EQ(ModRegistryTestAccess::active_game(registry), recomp::mods::no_index);
    }
}

TEST_F(LoadModsTest, AReplacedFunctionTheGameLacksIsNamedByItsPlace) {
    load_game().install_without(kGameAdd);
    open({"load_mod.nrm", "dep_mod.nrm"}, {"load_mod", "dep_mod"});
    const auto failures = load();
    ASSERT_EQ(failures.size(), 1u) << describe(failures);
    const auto section = dwg::test_mods::game_sections(DWG_TEST_MOD_GAME_ELF).front();
    char place[64];
    std::snprintf(place, sizeof place, "section: 0x%x func: 0x%08x", section.rom_addr,
                  load_game().elf.find_symbol("game_add")->value);
    EXPECT_EQ(failures[0].error_param, code_error_text(CodeModLoadError::ReplacedFunctionNotFound, place));
    EXPECT_TRUE(load_game().all_unchanged());
}

TEST_F(LoadModsTest, ImportsFromTheModItselfBindToItsExports) {
    MipsXlat::Section data;
    data.ram_addr = 0x80900000;
    data.size = 0x110;
    data.relocatable = true;
    std::vector<uint8_t> binary(0x110);
    const uint8_t jr_ra_nop[] = {0x03, 0xE0, 0x00, 0x08, 0, 0, 0, 0};
    std::copy(std::begin(jr_ra_nop), std::end(jr_ra_nop), binary.begin() + 0x100);
    for (const auto& [name, expected] : {std::pair<std::string, std::string>{"own", ""},
                                         {"missing", code_error_text(CodeModLoadError::ImportNotFound, ".:missing")}}) {
        SCOPED_TRACE(name);
        MipsXlat::Context context = data_sections({data});
        context.functions[0].name = "own";
        context.exported_funcs = {0};
        context.dependencies = {"."};
        context.dependencies_by_name = {{".", 0}};
        context.dependency_events_by_name.resize(1);
        context.dependency_imports_by_name.resize(1);
        context.dependency_imports_by_name[0][name] = 0;
        MipsXlat::ImportSymbol import;
        import.name = name;
        import.dependency_index = 0;
        context.import_symbols.push_back(import);
        fs::remove_all(folder);
        write_folder_mod(folder / "self", "self", &context, binary);
        open({}, {"self"});
        const auto failures = load();
        if (expected.empty()) {
            EXPECT_TRUE(failures.empty()) << describe(failures);
        } else {
            ASSERT_EQ(failures.size(), 1u) << describe(failures);
            EXPECT_EQ(failures[0].error_param, expected);
        }
        ModRegistryTestAccess::unload(registry);
    }
}

TEST_F(LoadModsTest, NoEnabledModLoadsNothing) {
    open({"load_mod.nrm", "dep_mod.nrm"}, {});
    const auto failures = load();
    EXPECT_TRUE(failures.empty()) << describe(failures);
    EXPECT_EQ(ram_used, 0u);
    EXPECT_NE(ModRegistryTestAccess::active_game(registry), recomp::mods::no_index);
    EXPECT_EQ(output, "");
}

// Checks before any code: versions, dependencies and ROM patches, on opened mods without files.
TEST(ModLoadingChecks, EachCheckReportsItsTexts) {
    using mods_test::ModSpec;
    const ModContentTypeId patch{1};
    struct Case {
        const char* name;
        std::vector<ModSpec> mods; // every one enabled
        std::vector<ModLoadErrorDetails> expected;
    };
    const std::vector<Case> cases = {
        {"program too old", {{.id = "a", .games = {0}, .minimum_recomp_version = {1, 2, 0, {}}}},
         {{"a", ModLoadError::RequiresNewerVersion, "1.2.0"}}},
        {"program new enough", {{.id = "a", .games = {0}, .minimum_recomp_version = {1, 0, 0, {}}}}, {}},
        {"missing", {{.id = "a", .games = {0}, .required = {"b", "c:1.0.0"}}},
         {{"a", ModLoadError::MissingDependency, "b"}, {"a", ModLoadError::MissingDependency, "c"}}},
        {"too old",
         {{.id = "a", .games = {0}, .required = {"b:1.2.0"}}, {.id = "b", .games = {0}, .version = {1, 1, 9, {}}}},
         {{"a", ModLoadError::WrongDependencyVersion, "requires mod \"b\" 1.2.0, got 1.1.9"}}},
        {"same version",
         {{.id = "a", .games = {0}, .required = {"b:1.2.0"}}, {.id = "b", .games = {0}, .version = {1, 2, 0, {}}}},
         {}},
        {"numeric minor",
         {{.id = "a", .games = {0}, .required = {"b:1.2.0"}}, {.id = "b", .games = {0}, .version = {1, 10, 0, {}}}},
         {}},
        {"absent optional", {{.id = "a", .games = {0}, .optional = {"b"}}}, {}},
        {"three patches",
         {{.id = "p1", .games = {0}, .content = {patch}, .display_name = "First patch"},
          {.id = "p2", .games = {0}, .content = {patch}},
          {.id = "p3", .games = {0}, .content = {patch}}},
         {{"p2", ModLoadError::RomPatchConflict, "conflicts with First patch"},
          {"p3", ModLoadError::RomPatchConflict, "conflicts with First patch"}}},
        {"patch without file", {{.id = "p1", .games = {0}, .content = {patch}}},
         {{"p1", ModLoadError::InvalidRomPatch, "Internal error"}}},
    };
    recomp::get_project_version() = recomp::Version{1, 1, 0, {}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModRegistry registry;
        registry.register_game("g");
        for (const ModSpec& spec : c.mods) {
            mods_test::add_mod(registry, spec);
            ModRegistryTestAccess::enable(registry, spec.id);
        }
        recomp::GameEntry entry;
        entry.mod_game_id = "g";
        uint32_t ram_used = 7;
        ::testing::internal::CaptureStdout();
        const auto failures = registry.load_mods(entry, "", nullptr, 0x81000000, ram_used);
        ::testing::internal::GetCapturedStdout();
        ASSERT_EQ(failures.size(), c.expected.size()) << describe(failures);
        for (size_t i = 0; i < failures.size(); ++i) {
            EXPECT_EQ(failures[i].mod_id, c.expected[i].mod_id);
            EXPECT_EQ(failures[i].error, c.expected[i].error);
            EXPECT_EQ(failures[i].error_param, c.expected[i].error_param);
        }
        EXPECT_EQ(ModRegistryTestAccess::active_game(registry), c.expected.empty() ? 0u : recomp::mods::no_index);
        EXPECT_TRUE(ModRegistryTestAccess::loaded(registry).empty() == !c.expected.empty());
    }
}

TEST_F(LoadModsTest, PlacementFollowsTheRuleAndStaysInsideItsFiles) {
    // One relocatable section of 0x123 bytes and 0x10 of bss: 0x133 rounded to 0x140, plus 0x400.
    MipsXlat::Section data;
    data.rom_addr = 0;
    data.ram_addr = 0x80900000;
    data.size = 0x123;
    data.bss_size = 0x10;
    data.relocatable = true;
    // A word at offset 8 that points at offset 0x20 of the section.
    MipsXlat::Reloc word;
    word.address = 0x80900008;
    word.target_section = 0;
    word.type = MipsXlat::RelocType::R_MIPS_32;
    data.relocs.push_back(word);
    std::vector<uint8_t> binary(0x123);
    for (size_t i = 0; i < binary.size(); ++i) binary[i] = static_cast<uint8_t>(i * 7);
    binary[8] = 0x80, binary[9] = 0x90, binary[10] = 0x00, binary[11] = 0x20;
    const uint8_t jr_ra_nop[] = {0x03, 0xE0, 0x00, 0x08, 0, 0, 0, 0};
    std::copy(std::begin(jr_ra_nop), std::end(jr_ra_nop), binary.begin() + 0x100);
    const MipsXlat::Context placed = data_sections({data});
    MipsXlat::Section fixed = data;
    fixed.fixed_address = true;
    fixed.globally_loaded = true;
    fixed.relocs.clear();
    const MipsXlat::Context fixed_only = data_sections({fixed});

    write_folder_mod(folder / "a_placed", "a_placed", &placed, binary);
    write_folder_mod(folder / "b_fixed", "b_fixed", &fixed_only, binary);
    write_folder_mod(folder / "c_placed", "c_placed", &placed, binary);
    open({}, {"a_placed", "b_fixed", "c_placed"});
    // Stale bytes under the bss must be cleared.
    for (uint32_t k = 0; k < 0x10; ++k) mods_test::guest_byte(rdram, 0x81000123 + k) = 0xEE;
    auto failures = load();
    ASSERT_TRUE(failures.empty()) << describe(failures);
    EXPECT_EQ(ram_used, 0x540u + 0u + 0x540u);
    const auto& a = ModRegistryTestAccess::handle(registry, opened_index(registry, "a_placed"));
    const auto& b = ModRegistryTestAccess::handle(registry, opened_index(registry, "b_fixed"));
    const auto& c = ModRegistryTestAccess::handle(registry, opened_index(registry, "c_placed"));
    EXPECT_EQ(a.section_load_addresses, std::vector<uint32_t>{0x81000000});
    EXPECT_EQ(b.section_load_addresses, std::vector<uint32_t>{0x80900000});
    EXPECT_EQ(c.section_load_addresses, std::vector<uint32_t>{0x81000540});
    for (uint32_t k = 0; k < 0x123; ++k) {
        if (k >= 8 && k < 12) continue; // the relocated word
        ASSERT_EQ(mods_test::guest_byte(rdram, 0x81000540 + k), binary[k]) << k;
    }
    for (uint32_t k = 0; k < 0x10; ++k) EXPECT_EQ(mods_test::guest_byte(rdram, 0x81000123 + k), 0) << k;
    // The word now points at the placed section.
    EXPECT_EQ(mods_test::guest_word(rdram, 0x81000008), 0x81000020u);
    EXPECT_EQ(mods_test::guest_word(rdram, 0x81000548), 0x81000560u);
    // Loaded without any replaced function: a second load still knows the bytes in use.
    ram_used = 0;
    EXPECT_TRUE(load().empty());
    EXPECT_EQ(output, "Mods already loaded!\n");
    EXPECT_EQ(ram_used, 0xA80u);
    ModRegistryTestAccess::unload(registry);

    struct Bad {
        const char* name;
        MipsXlat::Context context;
        int32_t load_address;
    };
    MipsXlat::Section past_file = data;
    past_file.rom_addr = 0x10; // 0x123 bytes from 0x10 run past the 0x123-byte file
    MipsXlat::Section reloc_outside = data;
    reloc_outside.relocs[0].address = 0x80900130; // the last word of the bss would end at 0x134
    MipsXlat::Section reloc_target = data;
    reloc_target.relocs[0].target_section = 3;
    std::vector<Bad> bad;
    bad.push_back({"read past the code file", data_sections({past_file}), static_cast<int32_t>(0x81000000)});
    bad.push_back({"past guest memory", data_sections({data}), static_cast<int32_t>(0x9FFFFF00u)});
    bad.push_back({"relocation outside its section", data_sections({reloc_outside}), static_cast<int32_t>(0x81000000)});
    bad.push_back({"relocation to no section", data_sections({reloc_target}), static_cast<int32_t>(0x81000000)});
    for (Bad& b_case : bad) {
        SCOPED_TRACE(b_case.name);
        fs::remove_all(folder);
        write_folder_mod(folder / "bad", "bad", &b_case.context, binary);
        ::testing::internal::CaptureStdout();
        ASSERT_TRUE(registry.scan_mod_folder(folder).empty());
        ::testing::internal::GetCapturedStdout();
        ModRegistryTestAccess::enable(registry, "bad");
        recomp::GameEntry entry;
        entry.mod_game_id = "test";
        ::testing::internal::CaptureStdout();
        failures = registry.load_mods(entry, "", rdram, b_case.load_address, ram_used);
        ::testing::internal::GetCapturedStdout();
        ASSERT_EQ(failures.size(), 1u) << describe(failures);
        EXPECT_EQ(failures[0].error_param, recomp::mods::code_error_text(CodeModLoadError::SymbolFileParseFailed, ""));
    }
}

TEST_F(LoadModsTest, ARomPatchThePatcherRefusesLeavesTheRom) {
    const std::vector<uint8_t> garbage{'B', 'P', 'S', '1', 0xFF};
    write_folder_mod(folder / "bad_patch", "bad_patch", nullptr, {}, &garbage);
    open({}, {"bad_patch"});
    const std::vector<uint8_t> before(recomp::get_rom().begin(), recomp::get_rom().end());
    const auto failures = load();
    ASSERT_EQ(failures.size(), 1u) << describe(failures);
    EXPECT_EQ(failures[0].mod_id, "bad_patch");
    EXPECT_EQ(failures[0].error, ModLoadError::InvalidRomPatch);
    EXPECT_EQ(failures[0].error_param, "");
    EXPECT_EQ(std::vector<uint8_t>(recomp::get_rom().begin(), recomp::get_rom().end()), before);
}

} // namespace
