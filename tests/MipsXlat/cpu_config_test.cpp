#include "MipsXlat/cpu_config.hpp"

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

const fs::path bundle_dir = DWG_BUNDLE_DIR;

class ScratchDir {
public:
    ScratchDir() {
        path_ = fs::temp_directory_path() / ("cpu_config_test_" + std::to_string(::getpid()) + "_" +
                                             std::to_string(counter_++));
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~ScratchDir() { fs::remove_all(path_); }
    fs::path write(const std::string& name, const std::string& text) const {
        fs::path file = path_ / name;
        std::ofstream(file, std::ios::binary) << text;
        return file;
    }
    const fs::path& path() const { return path_; }

private:
    static inline int counter_ = 0;
    fs::path path_;
};

std::string error_of(const fs::path& file) {
    try {
        MipsXlat::read_cpu_config(file);
    } catch (const MipsXlat::ConfigError& error) {
        return error.what();
    }
    return "(no error)";
}

TEST(CpuConfigProduction, InputValues) {
    auto config = MipsXlat::read_cpu_config(bundle_dir / "cpu.toml");
    EXPECT_EQ(config.entrypoint, 0x80000400u);
    EXPECT_EQ(config.elf_path, bundle_dir / "smr.us.elf");
    EXPECT_EQ(config.rom_file_path, bundle_dir / "input.z64");
    EXPECT_EQ(config.output_func_path, bundle_dir / "cpu");
    ASSERT_TRUE(config.relocatable_sections_path.has_value());
    EXPECT_EQ(*config.relocatable_sections_path, bundle_dir / "relocatable_sections.txt");
    EXPECT_EQ(config.functions_per_output_file, 50u);
    EXPECT_TRUE(config.uses_mips3_float_mode);
    EXPECT_EQ(config.recomp_include, "#include \"dwg_recomp.h\"");
}

TEST(CpuConfigProduction, PatchLists) {
    auto config = MipsXlat::read_cpu_config(bundle_dir / "cpu.toml");
    EXPECT_EQ(config.separate_context, std::vector<std::string>{"objDrawTracer"});
    const std::vector<std::string> reimplemented = {
        "osPfsIsPlug", "osPfsInit", "osPfsChecker", "osPfsNumFiles", "__osPfsSelectBank",
        "__osContRamRead", "__osGetId", "__osPfsGetStatus", "__osContRamWrite", "__f_to_ll",
        "__ll_to_f", "__osSpSetStatus", "osDpSetStatus", "__ull_rshift", "__ll_lshift",
        "__osPiGetAccess", "__osPiRelAccess", "__osSiGetAccess", "__osSiRelAccess", "osUnmapTLBAll",
        "osYieldThread"};
    EXPECT_EQ(config.reimplemented, reimplemented);
    EXPECT_EQ(config.renamed, std::vector<std::string>{"_itoa"});

    struct Expected {
        const char* func;
        uint32_t vram, value;
    };
    const std::array<Expected, 10> patches = {{
        {"camSetUserView", 0x80040090, 0x248B0000},
        {"camSetUserView", 0x800400A8, 0x24AC0000},
        {"rcpClearZBuffer", 0x8004DE60, 0x44852000},
        {"rcpClearZBuffer", 0x8004DEC0, 0x25F80000},
        {"__amHandleFrameMsg", 0x80001F2C, 0x00000000},
        {"mainThread", 0x80044BE0, 0x0C011D63},
        {"func_overlay_15_00F04658_1F17FD8", 0x80F04AF4, 0x1560003A},
        {"func_overlay_16_01004440_1F22458", 0x810048DC, 0x1560003A},
        {"func_overlay_17_01104614_1F2C15C", 0x81104AC4, 0x1580003F},
        {"robotDisplay", 0x81601E6C, 0x00000000},
    }};
    ASSERT_EQ(config.instruction_patches.size(), patches.size());
    for (std::size_t i = 0; i < patches.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(config.instruction_patches[i].func, patches[i].func);
        EXPECT_EQ(config.instruction_patches[i].vram, patches[i].vram);
        EXPECT_EQ(config.instruction_patches[i].value, patches[i].value);
    }
    ASSERT_EQ(config.fallthroughs.size(), 1u);
    EXPECT_EQ(config.fallthroughs[0].func, "Cosf");
    EXPECT_EQ(config.fallthroughs[0].target, "Sinf");
}

TEST(CpuConfigProduction, FixedHooks) {
    auto config = MipsXlat::read_cpu_config(bundle_dir / "cpu.toml");
    using MipsXlat::HookPosition;
    struct Expected {
        const char* func;
        HookPosition position;
        uint32_t vram;
        const char* call;
    };
    const std::array<Expected, 6> hooks = {{
        {"runlinkFreeCode", HookPosition::BeforeVram, 0x800536FC, "dwg_unregister_overlay("},
        {"runlinkUnloadOverlay", HookPosition::BeforeVram, 0x80053908, "dwg_unregister_overlay("},
        {"runlinkResumeCode", HookPosition::BeforeVram, 0x8005411C, "dwg_register_resumed_overlay("},
        {"runlinkCallResumeFunction", HookPosition::BeforeVram, 0x8005338C, "dwg_restore_registered_runlink_header("},
        {"runlinkCallResumeFunction", HookPosition::BeforeVram, 0x80053414, "dwg_validate_runlink_resume_target("},
        {"mmInit", HookPosition::Entry, 0, "dwg_configure_native_heap("},
    }};
    for (const Expected& expected : hooks) {
        SCOPED_TRACE(expected.call);
        auto found = std::find_if(config.hooks.begin(), config.hooks.end(), [&](const MipsXlat::HookInsertion& hook) {
            return hook.func == expected.func && hook.position == expected.position && hook.vram == expected.vram;
        });
        ASSERT_NE(found, config.hooks.end());
        EXPECT_NE(found->text.find(expected.call), std::string::npos) << found->text;
    }
}

TEST(CpuConfigProduction, SectionList) {
    auto names = MipsXlat::read_section_list(bundle_dir / "relocatable_sections.txt");
    ASSERT_EQ(names.size(), 158u);
    EXPECT_EQ(names.front(), ".main");
    for (std::size_t i = 1; i < names.size(); ++i) {
        char expected[32];
        std::snprintf(expected, sizeof expected, ".overlay_%03zu", i);
        EXPECT_EQ(names[i], expected);
    }
}

TEST(CpuConfig, PathsRelativeToFileAndHookPositions) {
    ScratchDir dir;
    fs::create_directories(dir.path() / "sub");
    auto file = dir.write("sub/cpu.toml", R"(
[input]
entrypoint = 0x80000400
elf_path = "../game.elf"
rom_file_path = "rom.z64"
output_func_path = "out"
functions_per_output_file = 3
recomp_include = "#include \"x.h\""

[[patches.hook]]
func = "a"
text = "entry();"

[[patches.hook]]
func = "a"
before_vram = 0x80001004
text = "before();"

[[patches.hook]]
func = "b"
after_store_vram = 0x80002008
text = "after();"
)");
    auto config = MipsXlat::read_cpu_config(file);
    EXPECT_EQ(config.elf_path, dir.path() / "game.elf");
    EXPECT_EQ(config.rom_file_path, dir.path() / "sub" / "rom.z64");
    EXPECT_EQ(config.output_func_path, dir.path() / "sub" / "out");
    EXPECT_FALSE(config.relocatable_sections_path.has_value());
    EXPECT_FALSE(config.uses_mips3_float_mode);
    EXPECT_EQ(config.functions_per_output_file, 3u);
    ASSERT_EQ(config.hooks.size(), 3u);
    EXPECT_EQ(config.hooks[0].position, MipsXlat::HookPosition::Entry);
    EXPECT_EQ(config.hooks[0].text, "entry();");
    EXPECT_EQ(config.hooks[1].position, MipsXlat::HookPosition::BeforeVram);
    EXPECT_EQ(config.hooks[1].vram, 0x80001004u);
    EXPECT_EQ(config.hooks[2].position, MipsXlat::HookPosition::AfterStore);
    EXPECT_EQ(config.hooks[2].vram, 0x80002008u);
    EXPECT_EQ(config.hooks[2].func, "b");
}

TEST(CpuConfig, BadInputNamesFileAndRecord) {
    const std::string input = "[input]\nentrypoint = 0x80000400\nelf_path = \"a.elf\"\nrom_file_path = \"r.z64\"\n"
                              "output_func_path = \"cpu\"\nfunctions_per_output_file = 50\n";
    struct Case {
        const char* name;
        std::string text;
        std::string message; // after "<file>: "
    };
    const std::vector<Case> cases = {
        {"unknown input key", input + "colour = 1\n", "[input]: unknown key \"colour\""},
        {"unknown top table", input + "[extra]\n", "top level: unknown key \"extra\""},
        {"missing input", "[patches]\n", "[input]: missing"},
        {"missing key", "[input]\nentrypoint = 1\n", "[input] elf_path: missing"},
        {"wrong type", "[input]\nentrypoint = \"main\"\n", "[input] entrypoint: expected an integer"},
        {"negative", "[input]\nentrypoint = -4\n", "[input] entrypoint: out of the 32-bit range"},
        {"zero per file", "[input]\nentrypoint = 0\nelf_path = \"a\"\nrom_file_path = \"b\"\n"
                          "output_func_path = \"c\"\nfunctions_per_output_file = 0\n",
         "[input] functions_per_output_file: must be at least 1"},
        {"mode not bool", input + "uses_mips3_float_mode = 1\n", "[input] uses_mips3_float_mode: expected a boolean"},
        {"list of ints", input + "[patches]\nreimplemented = [1]\n",
         "[patches] reimplemented: expected an array of strings"},
        {"unknown patch kind", input + "[patches]\nstubs = []\n", "[patches]: unknown key \"stubs\""},
        {"both positions", input + "[[patches.hook]]\nfunc = \"f\"\ntext = \"x();\"\n[[patches.hook]]\nfunc = \"g\"\n"
                                   "text = \"y();\"\nbefore_vram = 0x80000000\nafter_store_vram = 0x80000004\n",
         "[[patches.hook]] #2: both before_vram and after_store_vram are given"},
        {"hook without text", input + "[[patches.hook]]\nfunc = \"f\"\n", "[[patches.hook]] #1 text: missing"},
        {"patch key", input + "[[patches.instruction]]\nfunc = \"f\"\nvram = 0x80000000\nvalue = 0\nword = 1\n",
         "[[patches.instruction]] #1: unknown key \"word\""},
        {"patch too wide", input + "[[patches.instruction]]\nfunc = \"f\"\nvram = 0x80000000\nvalue = 0x100000000\n",
         "[[patches.instruction]] #1 value: out of the 32-bit range"},
        {"unaligned patch", input + "[[patches.instruction]]\nfunc = \"f\"\nvram = 0x80000002\nvalue = 0\n",
         "[[patches.instruction]] #1 vram: not a word address"},
        {"fallthrough target", input + "[[patches.fallthrough]]\nfunc = \"Cosf\"\n",
         "[[patches.fallthrough]] #1 target: missing"},
        {"syntax", "[input\n", "line 1: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        auto file = dir.write("cpu.toml", c.text);
        std::string error = error_of(file);
        std::string expected = file.string() + ": " + c.message;
        EXPECT_EQ(error.substr(0, expected.size()), expected) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
}

TEST(CpuConfig, MissingFiles) {
    ScratchDir dir;
    EXPECT_EQ(error_of(dir.path() / "none.toml"), (dir.path() / "none.toml").string() + ": file: cannot be opened");
    try {
        MipsXlat::read_section_list(dir.path() / "none.txt");
        ADD_FAILURE() << "no error";
    } catch (const MipsXlat::ConfigError& error) {
        EXPECT_EQ(std::string(error.what()), (dir.path() / "none.txt").string() + ": file: cannot be opened");
    }
}

TEST(CpuConfig, SectionListSkipsBlanksAndRejectsRepeats) {
    ScratchDir dir;
    auto good = dir.write("good.txt", ".main\r\n\n  .overlay_001 \n");
    EXPECT_EQ(MipsXlat::read_section_list(good), (std::vector<std::string>{".main", ".overlay_001"}));
    auto bad = dir.write("bad.txt", ".main\n.overlay_001\n.main\n");
    try {
        MipsXlat::read_section_list(bad);
        ADD_FAILURE() << "no error";
    } catch (const MipsXlat::ConfigError& error) {
        EXPECT_EQ(std::string(error.what()), bad.string() + ": line 3: repeats section \".main\"");
    }
}

} // namespace
