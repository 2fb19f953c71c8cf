// The texture-bank self-check over the test cartridge's module (handed out by the fake kit), its
// builder and title-frame routine run natively: the cartridge's banks through the program's switch,
// and tiles handed in by the walk parameter whose expected sizes, hashes and flags come from their
// own texels, laid out in TMEM by the renderer's own block load and hashed by the TMEM hash's Python
// model. Each test is one child process that runs its steps one after another, each step's output
// framed by lines of its own.
#include "cart_files.hpp"
#include "cart_profile.hpp"
#include "cart_start.hpp"
#include "fake_kit.hpp"
#include "sync_services.hpp"

#include "tmem_hash_support.hpp"
#include "tmem_loads.hpp"

#include "app_shell/command_line_switches.hpp"
#include "local_aot/prepare.hpp"
#include "local_aot/texture_bank_check.hpp"
#include "native_hud/options.hpp"
#include "texture_packs/rom_tiles.hpp"

#include "test_support/child_process.hpp"
#include "test_support/run_program.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

namespace cart_test {

using namespace dwg::test_cartridge;
namespace {

namespace fs = std::filesystem;
namespace tex = dwg::textures;

constexpr char kTitleLine[] = "DWG-56-A1 native title frame/texture hash/ownership PASS\n";
constexpr uint32_t kTitleIndex = 0x27D;

std::vector<std::uint8_t> bank_kit;
std::span<const std::uint8_t> bank_kit_bytes() { return bank_kit; }

// One step of a child run: its name and what it returns as the program's status.
struct BankStep {
    std::string name;
    std::function<int()> run;
};
struct StepOutput {
    int status = -1;
    std::string err;
};

std::string totals(size_t tiles, size_t opaque) {
    return "DWG-27-A16 native_texture_commands=" + std::to_string(tiles) + " PASS\nDWG-27-A19 native_opaque_variants=" +
           std::to_string(opaque) + " PASS\n";
}

class TextureBankCheck : public ::testing::Test {
protected:
    void SetUp() override {
        kit_ = std::make_unique<FakeKit>(scratch_.path() / "kit");
        bank_kit = kit_->archive();
        identity_ = kit_->identity();
        profile_ = cart_profile();
        profile_.kit = {bank_kit_bytes, identity_};
        app_ = scratch_.path() / "app";
    }

    // Runs the steps in one child, each framed on stderr by "STEP <name>" and "STATUS <n>" lines.
    std::map<std::string, StepOutput> run(const std::vector<BankStep>& steps) {
        const dwg::test::ChildResult child = dwg::test::run_in_child([&] {
            SyncServices services;
            dwg::local_aot::configure_preparation({&profile_, &services, app_, {}, cart_forwarders()});
            for (const BankStep& step : steps) {
                std::fprintf(stderr, "STEP %s\n", step.name.c_str());
                std::fflush(stderr);
                const int status = step.run();
                std::fprintf(stderr, "STATUS %d\n", status);
                std::fflush(stderr);
            }
            _exit(0);
        });
        EXPECT_TRUE(child.exited && child.status == 0) << child.err;
        std::map<std::string, StepOutput> outputs;
        std::istringstream lines(child.err);
        std::string line, name;
        while (std::getline(lines, line)) {
            if (line.rfind("STEP ", 0) == 0) {
                name = line.substr(5);
                outputs[name] = {};
            } else if (line.rfind("STATUS ", 0) == 0) {
                outputs[name].status = std::stoi(line.substr(7));
            } else {
                outputs[name].err += line + "\n";
            }
        }
        return outputs;
    }

    // A step through the program's switch.
    static BankStep switch_step(std::string name, fs::path rom) {
        return {std::move(name), [rom] {
                    const std::string path = rom.string();
                    const char* argv[] = {"StarmoorRecompiled", "--verify-texture-bank", path.c_str()};
                    return dwg::app::run_command_line_switch(3, argv).value_or(99);
                }};
    }

    TempFolder scratch_;
    std::unique_ptr<FakeKit> kit_;
    std::string identity_;
    dwg::profile::GameProfile profile_;
    fs::path app_;
};

// The bank tiles and opaque tiles of the cartridge's banks, by their generator.
std::pair<size_t, size_t> generator_counts() {
    const dwg::test::ProgramResult counts = dwg::test::run_program(
        {DWG_PYTHON3, "-c",
         "import sys; sys.path.insert(0, sys.argv[1]); import rom_textures; print(*rom_textures.bank_check_counts())",
         DWG_ROM_TEXTURES_DIR});
    EXPECT_EQ(counts.status, 0) << counts.err;
    std::istringstream words(counts.out);
    std::pair<size_t, size_t> result;
    words >> result.first >> result.second;
    return result;
}

TEST_F(TextureBankCheck, TheCartridgeBanksPassThroughTheSwitch) {
    const fs::path shorter = scratch_.path() / "shorter.z64";
    {
        std::vector<std::uint8_t> rom = read_bytes(cart_dir() / "cart.z64");
        rom.pop_back();
        std::ofstream(shorter, std::ios::binary).write(reinterpret_cast<const char*>(rom.data()), rom.size());
    }
    auto outputs = run({switch_step("shorter", shorter), switch_step("missing", scratch_.path() / "missing.z64"),
                        {"untouched", [this] { return fs::exists(app_) ? 1 : 0; }},
                        switch_step("cartridge", cart_dir() / "cart.z64")});
    for (const char* refused : {"shorter", "missing"}) {
        SCOPED_TRACE(refused);
        EXPECT_EQ(outputs[refused].status, 1);
        EXPECT_EQ(outputs[refused].err, "Native texture bank check failed: Invalid texture-bank test ROM size\n");
    }
    EXPECT_EQ(outputs["untouched"].status, 0);

    const StepOutput& cartridge = outputs["cartridge"];
    EXPECT_EQ(cartridge.status, 0) << cartridge.err;
    const auto [tiles, opaque] = generator_counts();
    ASSERT_GT(tiles, 20u);
    ASSERT_GT(opaque, 0u);
    const size_t title = cartridge.err.find(kTitleLine);
    ASSERT_NE(title, std::string::npos) << cartridge.err;
    EXPECT_EQ(cartridge.err.find(kTitleLine, title + 1), std::string::npos) << cartridge.err;
    EXPECT_EQ(cartridge.err.substr(title + sizeof kTitleLine - 1), totals(tiles, opaque));
}

// A texture of the test game's header layout: its shape, then the bytes that steer the builder.
struct InjectedTexture {
    uint8_t code = 1;
    uint8_t width = 8;
    uint8_t height = 4;
    uint8_t levels = 1;
    uint8_t clamp = 0;     // bit 0 across, bit 1 down
    uint8_t masks = 0;
    uint8_t maskt = 0;
    uint8_t syncs = 0;     // commands appended
    uint8_t load_size = 0; // the load's texel size plus 1
    uint8_t padding = 0;   // words on every row
    uint32_t placed = 0;   // the texels' guest address when not behind the header
    bool opaque_texels = false;
};

struct InjectedTile {
    InjectedTexture texture;
    uint32_t bank = 0, index = 9, frame = 0, level = 0;
    uint32_t width = 0, height = 0; // of the expected tile; 1 x 1 marks the untouched descriptor
    bool untouched = false;
    bool opaque_image = false;
};

constexpr uint8_t kFormats[9] = {0, 0, 4, 4, 3, 3, 3, 2, 2};
constexpr uint8_t kSizes[9] = {3, 2, 1, 0, 2, 1, 0, 1, 0};

// What a tile is expected to be, with the texels and header it is handed in with.
struct PreparedTile {
    std::array<uint8_t, 32> header{};
    std::vector<uint8_t> texels;
    tex::BankTile tile;
    uint64_t filled_hash = 0; // over the TMEM filled with 0xA7 before the load
};

// The game's load of the texture as a block load of `units` with texel size `size`, and the
// descriptor of the tile's level.
struct ExpectedLayout {
    uint32_t units = 0;
    uint8_t size = 0;
    RE64::LoadTile descriptor;
};

ExpectedLayout layout_of(const InjectedTile& injected) {
    const InjectedTexture& t = injected.texture;
    const uint8_t fmt = kFormats[t.code];
    const uint8_t siz = kSizes[t.code];
    const uint32_t row_bytes = siz == 3 ? t.width * 2u : (uint32_t{t.width} << siz) >> 1;
    uint32_t texels = 0, padded = 0, address = 0;
    ExpectedLayout layout;
    for (uint32_t level = 0; level < t.levels; ++level) {
        const uint32_t h = t.height >> level;
        const uint32_t line = (((row_bytes >> level) + 7) >> 3) + t.padding;
        texels += (t.width >> level) * h;
        padded += line * 4 * h;
        if (level == injected.level) layout.descriptor = tmem_hash_test::tileOf(fmt, siz, uint16_t(line), uint16_t(address / 8));
        address += line * h * 8;
    }
    layout.units = t.padding != 0 ? padded : siz >= 2 ? texels : siz == 1 ? (texels + 1) / 2 : (texels + 3) / 4;
    layout.size = siz == 3 ? 3 : 2;
    if (injected.untouched) layout.descriptor = RE64::LoadTile{};
    return layout;
}

std::vector<PreparedTile> prepare_tiles(const std::vector<InjectedTile>& injected) {
    std::vector<PreparedTile> prepared;
    std::vector<tmem_hash_test::ModelCase> models;
    re64_test::TMEMLoads cleared(0x00);
    re64_test::TMEMLoads filled(0xA7);
    for (const InjectedTile& one : injected) {
        const InjectedTexture& t = one.texture;
        const ExpectedLayout layout = layout_of(one);
        PreparedTile tile;
        tile.header[0] = t.width;
        tile.header[1] = t.height;
        tile.header[2] = uint8_t(0x50 | t.code);
        tile.header[3] = t.clamp;
        tile.header[4] = t.masks;
        tile.header[5] = t.maskt;
        tile.header[6] = t.syncs;
        tile.header[7] = t.load_size;
        tile.header[8] = t.padding;
        tile.header[18] = 1;
        tile.header[27] = t.levels;
        for (int i = 0; i < 4; ++i) tile.header[28 + i] = uint8_t(t.placed >> (24 - 8 * i));
        const uint32_t bytes = layout.size == 3 ? layout.units * 4 : layout.units * 2;
        for (uint32_t i = 0; i < (bytes + 7) / 8 * 8; ++i) {
            uint8_t value = uint8_t(i * 29 + (i >> 5) * 7 + one.index * 131);
            if (t.opaque_texels && kSizes[t.code] == 2 && i % 2 == 1) value |= 1;
            tile.texels.push_back(value);
        }
        // The texels as the console's load leaves them, over a cleared and a filled TMEM.
        for (const uint8_t fill : {uint8_t(0x00), uint8_t(0xA7)}) {
            re64_test::TMEMLoads& loads = fill == 0 ? cleared : filled;
            loads.fillTMEM(fill);
            loads.image().storeBytes(0x1000, {reinterpret_cast<const char*>(tile.texels.data()), tile.texels.size()});
            RE64::LoadTile load = re64_test::TMEMLoads::tileLoad(kFormats[t.code], layout.size, 0, 0, 1, 1);
            load.lrs = uint16_t(layout.units - 1);
            load.lrt = 0;
            loads.loadBlock(load, {0x1000, kFormats[t.code], layout.size, 1});
            models.push_back({{loads.tmem().begin(), loads.tmem().end()}, layout.descriptor, uint16_t(one.width),
                              uint16_t(one.height), 0, 6});
        }
        tile.tile.bank = one.bank;
        tile.tile.texture = one.index;
        tile.tile.frame = one.frame;
        tile.tile.level = one.level;
        tile.tile.image.width = one.width;
        tile.tile.image.height = one.height;
        for (uint32_t p = 0; p < one.width * one.height; ++p) {
            tile.tile.image.pixels.insert(tile.tile.image.pixels.end(),
                                          {uint8_t(p), uint8_t(p * 3), 7, uint8_t(one.opaque_image ? 0xFF : 0x80)});
        }
        tile.tile.header = tile.header;
        prepared.push_back(std::move(tile));
    }
    const std::vector<uint64_t> hashes = tmem_hash_test::modelHashes(models);
    EXPECT_EQ(hashes.size(), models.size());
    for (size_t i = 0; i < prepared.size() && 2 * i + 1 < hashes.size(); ++i) {
        prepared[i].tile.hash = hashes[2 * i];
        prepared[i].filled_hash = hashes[2 * i + 1];
        prepared[i].tile.self_contained = hashes[2 * i] == hashes[2 * i + 1];
        prepared[i].tile.source = prepared[i].texels;
    }
    return prepared;
}

// The check over the cartridge with the prepared tiles handed in by the walk.
BankStep walk_step(std::string name, const std::vector<PreparedTile>& tiles, std::function<void()> around = {}) {
    return {std::move(name), [&tiles, around] {
                if (around) around();
                int status = 1;
                try {
                    status = dwg_check_native_texture_bank(
                        (cart_dir() / "cart.z64").string().c_str(), [&](std::span<const uint8_t>, const auto& visit) {
                            for (const PreparedTile& tile : tiles) {
                                tex::BankTile copy = tile.tile;
                                visit(std::move(copy));
                            }
                        });
                } catch (const std::exception& error) {
                    std::fprintf(stderr, "Native texture bank check failed: %s\n", error.what());
                }
                dwg::branding::use_original_title(false);
                return status;
            }};
}

std::string mismatch_line(const tex::BankTile& tile, uint32_t width, uint32_t height, uint64_t hash) {
    char line[256];
    std::snprintf(line, sizeof line,
                  "DWG-27-A16 native mismatch bank=%u index=%u frame=%u mip=%u size=%ux%u hash=%016llx expected=%016llx\n",
                  tile.bank, tile.texture, tile.frame, tile.level, width, height, static_cast<unsigned long long>(hash),
                  static_cast<unsigned long long>(tile.hash));
    return line;
}

TEST_F(TextureBankCheck, InjectedTilesAreCheckedFromTheirOwnTexels) {
    const InjectedTexture rgba16{.code = 1, .width = 8, .height = 4};
    const InjectedTexture title{.code = 0, .width = 32, .height = 13};
    const std::vector<InjectedTile> passing = {
        {.texture = {.code = 1, .width = 8, .height = 4, .opaque_texels = true}, .width = 8, .height = 4,
         .opaque_image = true},                                                           // counted opaque
        {.texture = rgba16, .level = 1, .width = 1, .height = 1, .untouched = true},      // no command touched tile 1
        {.texture = {.code = 2, .width = 16, .height = 8, .clamp = 2, .masks = 3, .maskt = 4}, .width = 8, .height = 8},
        {.texture = {.code = 2, .width = 16, .height = 8, .clamp = 1, .masks = 5, .maskt = 2}, .width = 16, .height = 4},
        // Level 1 lies past the load: the flag is clear, and an opaque image is not classified.
        {.texture = {.code = 1, .width = 3, .height = 4, .levels = 2}, .level = 1, .width = 1, .height = 2,
         .opaque_image = true},
        {.texture = title, .bank = 1, .index = kTitleIndex, .frame = 1, .width = 32, .height = 13},
        {.texture = {.code = 1, .width = 8, .height = 4, .syncs = 123}, .width = 8, .height = 4}, // 128 commands
    };
    const std::vector<std::pair<std::string, InjectedTile>> failing = {
        {"129 commands", {.texture = {.code = 1, .width = 8, .height = 4, .syncs = 124}, .width = 8, .height = 4}},
        {"load of size 0", {.texture = {.code = 1, .width = 8, .height = 4, .load_size = 1}, .width = 8, .height = 4}},
        {"load of size 1", {.texture = {.code = 1, .width = 8, .height = 4, .load_size = 2}, .width = 8, .height = 4}},
        {"load past the image",
         {.texture = {.code = 1, .width = 8, .height = 4, .placed = 0x807FFFF8}, .width = 8, .height = 4}},
        {"opaque CI", {.texture = {.code = 7, .width = 8, .height = 4}, .width = 8, .height = 4, .opaque_image = true}},
        {"old TMEM", {.texture = {.code = 3, .width = 4, .height = 4}, .width = 4, .height = 4}},
        {"original title", {.texture = title, .bank = 1, .index = kTitleIndex, .width = 32, .height = 13}},
        {"title masks",
         {.texture = {.code = 0, .width = 32, .height = 13, .masks = 4}, .bank = 1, .index = kTitleIndex, .width = 16,
          .height = 13}},
        {"title padding",
         {.texture = {.code = 0, .width = 32, .height = 13, .padding = 1}, .bank = 1, .index = kTitleIndex, .width = 32,
          .height = 13}},
    };
    const std::vector<PreparedTile> passing_tiles = prepare_tiles(passing);
    std::vector<InjectedTile> failing_injected;
    for (const auto& [name, tile] : failing) failing_injected.push_back(tile);
    const std::vector<PreparedTile> failing_tiles = prepare_tiles(failing_injected);
    ASSERT_EQ(failing_tiles.size(), failing.size());
    ASSERT_TRUE(passing_tiles[1].tile.self_contained); // the untouched tile reads TMEM byte 0, which the load wrote
    ASSERT_FALSE(passing_tiles[4].tile.self_contained);
    ASSERT_FALSE(failing_tiles[5].tile.self_contained);

    std::vector<std::vector<PreparedTile>> singles;
    for (const PreparedTile& tile : failing_tiles) singles.push_back({tile});
    const std::vector<uint8_t> rom = read_bytes(cart_dir() / "cart.z64");
    std::vector<BankStep> steps = {{"prepare", [&rom] { return dwg::local_aot::prepare(rom) ? 0 : 1; }},
                                   walk_step("passing", passing_tiles)};
    for (size_t i = 0; i < failing.size(); ++i) {
        std::function<void()> around;
        if (failing[i].first == "original title") around = [] { dwg::branding::use_original_title(true); };
        steps.push_back(walk_step(failing[i].first, singles[i], around));
    }
    auto outputs = run(steps);

    ASSERT_EQ(outputs["prepare"].status, 0) << outputs["prepare"].err;
    EXPECT_EQ(outputs["passing"].status, 0) << outputs["passing"].err;
    EXPECT_EQ(outputs["passing"].err, totals(passing.size(), 1));

    const std::string failed = "Native texture bank check failed: ";
    const std::string law = failed + "Unexpected native texture load law\n";
    // The mismatch line shows the hash over the filled TMEM.
    const PreparedTile& old = failing_tiles[5];
    const std::map<std::string, std::string> expected = {
        {"129 commands", failed + "Native texture command extent invalid\n"},
        {"load of size 0", law},
        {"load of size 1", law},
        {"load past the image", law},
        {"opaque CI", failed + "Native opacity classification disagrees with original image\n"},
        {"old TMEM", mismatch_line(old.tile, 4, 4, old.filled_hash) + failed +
                         "Original command builder disagrees with reconstruction mapping\n"},
        {"original title", failed + "Native title frame replacement/ownership mismatch\n"},
        {"title masks", failed + "Native title texture load changed\n"},
        {"title padding", failed + "Native title texture disagrees with the high-resolution pack\n"},
    };
    for (const auto& [name, err] : expected) {
        SCOPED_TRACE(name);
        EXPECT_EQ(outputs[name].status, 1);
        EXPECT_EQ(outputs[name].err, err);
    }
}

} // namespace
} // namespace cart_test
