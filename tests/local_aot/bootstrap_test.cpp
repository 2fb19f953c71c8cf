// The on-init hook against a hand-made module table, a real ROM image in the runtime core and real
// guest memory: which section is copied, where its bytes land, and the refusals.

#include <gtest/gtest.h>

#include "local_aot/bootstrap.hpp"
#include "local_aot/module_loader.hpp"
#include "local_aot/start_services.hpp"
#include "recomp/cartridge.hpp"
#include "texture_pack_double.hpp"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <system_error>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using dwg::local_aot::test::TexturePackDouble;
namespace profile = dwg::profile;

void func_a(uint8_t*, recomp_context* ctx) { ctx->r2 = 1; }
void func_boot(uint8_t*, recomp_context* ctx) { ctx->r2 = 2; }
void func_c(uint8_t*, recomp_context* ctx) { ctx->r3 = 3; }

constexpr std::string_view names[] = {"alpha", "boot_main", "gamma"};
recomp_func_t* const functions[] = {func_a, func_boot, func_c};

const profile::GameProfile& game_profile() {
    static const profile::GameProfile game = [] {
        profile::GameProfile made;
        made.id = "bootstrap-test";
        made.guest_functions = names;
        made.bootstrap_function = "boot_main";
        return made;
    }();
    return game;
}

constexpr size_t memory_size = 0x200000;
constexpr uint32_t boot_rom = 0x2001;      // odd on purpose: bytes, not words, are placed
constexpr uint32_t boot_ram = 0x80100003u;
constexpr uint32_t boot_size = 0x123;

uint8_t guest_byte(const uint8_t* rdram, uint32_t address) {
    return rdram[(address & 0x1FFFFFFFu) ^ 3u];
}

uint8_t rom_byte(size_t offset) {
    return static_cast<uint8_t>(offset * 7 + (offset >> 8) + 3);
}

class Bootstrap : public ::testing::Test {
protected:
    void SetUp() override {
        // Section 0 holds another function; section 1 holds the bootstrap one; section 2 holds it
        // too, but the first section that does is the one copied.
        funcs0_ = {{func_a, 0, 0x10}};
        funcs1_ = {{func_c, 0, 0x10}, {func_boot, 0x40, 0x20}};
        funcs2_ = {{func_boot, 0, 0x20}};
        sections_ = {
            {0x1000, 0x80001000u, 0x100, funcs0_.data(), funcs0_.size(), nullptr, 0, 0},
            {boot_rom, boot_ram, boot_size, funcs1_.data(), funcs1_.size(), nullptr, 0, 1},
            {0x3000, 0x80180000u, 0x80, funcs2_.data(), funcs2_.size(), nullptr, 0, 2},
        };
        dwg::local_aot::loaded = {};
        dwg::local_aot::loaded.sections = sections_.data();
        dwg::local_aot::loaded.section_count = sections_.size();
        dwg::local_aot::loaded.functions = functions;
        dwg::local_aot::loaded.function_count = std::size(functions);
        dwg::local_aot::install_start_services(nullptr, &packs_);
    }
    void TearDown() override {
        dwg::local_aot::install_start_services(nullptr, nullptr);
        dwg::local_aot::loaded = {};
        recomp::set_rom_contents({});
    }

    static void set_rom(size_t size) {
        std::vector<uint8_t> rom(size);
        for (size_t i = 0; i < size; ++i) {
            rom[i] = rom_byte(i);
        }
        recomp::set_rom_contents(std::move(rom));
    }

    // Every queued list has the branding folder first and the font pack made from this ROM second.
    void expect_pack_lists(size_t count) {
        const auto lists = packs_.queued_lists();
        ASSERT_EQ(lists.size(), count);
        for (const auto& list : lists) {
            EXPECT_EQ(list, (std::vector<std::filesystem::path>{
                                "assets/branding", "/app/folder/cache/textures/native-fonts-v2.rtz"}));
        }
        // The latest font pack was made by the game's profile from the ROM now in place.
        const auto calls = packs_.font_pack_calls();
        ASSERT_EQ(calls.size(), count);
        EXPECT_EQ(calls.back().game, &game_profile());
        EXPECT_EQ(calls.back().rom, recomp::get_rom().data());
        EXPECT_EQ(calls.back().rom_size, recomp::get_rom().size());
        EXPECT_EQ(calls.back().app_folder, "/app/folder");
    }

    size_t nonzero_bytes() const {
        size_t count = 0;
        for (size_t i = 0; i < memory_size; ++i) {
            count += memory_[i] != 0;
        }
        return count;
    }

    TexturePackDouble packs_{"/app/folder"};
    std::unique_ptr<uint8_t[]> memory_{new uint8_t[memory_size]()};
    std::vector<FuncEntry> funcs0_, funcs1_, funcs2_;
    std::vector<SectionTableEntry> sections_;
};

TEST_F(Bootstrap, CopiesTheFirstSectionHoldingTheFunctionInConsoleByteOrder) {
    // A ROM that ends exactly where the section ends is enough.
    set_rom(boot_rom + boot_size);
    dwg::local_aot::load_bootstrap_overlay_data(memory_.get(), game_profile());

    for (uint32_t k = 0; k < boot_size; ++k) {
        ASSERT_EQ(guest_byte(memory_.get(), boot_ram + k), rom_byte(boot_rom + k)) << "byte " << k;
    }
    // Nothing but the section was written.
    EXPECT_EQ(nonzero_bytes(), static_cast<size_t>(std::count_if(
                                   recomp::get_rom().begin() + boot_rom, recomp::get_rom().end(),
                                   [](uint8_t byte) { return byte != 0; })));
    expect_pack_lists(1);
}

TEST_F(Bootstrap, RefusesBeforeCopyingAfterThePackListIsQueued) {
    struct Case {
        const char* name;
        size_t rom_size;
        bool drop_function; // no section holds the bootstrap function
        const char* message;
    };
    const Case cases[] = {
        {"one byte short", boot_rom + boot_size - 1, false, "Bootstrap overlay is outside the selected ROM"},
        {"ends before the section", boot_rom - 1, false, "Bootstrap overlay is outside the selected ROM"},
        {"function in no section", 0x10000, true, "Bootstrap overlay metadata is missing"},
    };
    size_t lists = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set_rom(c.rom_size);
        if (c.drop_function) {
            funcs1_[1].func = func_a;
            funcs2_[0].func = func_c;
        }
        try {
            dwg::local_aot::load_bootstrap_overlay_data(memory_.get(), game_profile());
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), c.message);
        }
        EXPECT_EQ(nonzero_bytes(), 0u);
        expect_pack_lists(++lists);
    }
}

// The font pack is cosmetic: whatever its preparation throws is printed once, the branding alone is
// queued and the bootstrap overlay is still copied.
TEST_F(Bootstrap, AFontPackFailureQueuesTheBrandingAloneAndGoesOn) {
    const std::string cache = "/app/folder/cache";
    struct Case {
        const char* name;
        std::exception_ptr failure;
    };
    const Case cases[] = {
        {"another ROM", std::make_exception_ptr(std::runtime_error("Font textures require validated SMR US revision0 ROM"))},
        {"an unreadable cache",
         std::make_exception_ptr(std::filesystem::filesystem_error(
             "Cannot inspect font cache", cache, std::make_error_code(std::errc::permission_denied)))},
        {"a linked cache",
         std::make_exception_ptr(std::runtime_error("Native font cache must use regular files and directories"))},
        {"another build",
         std::make_exception_ptr(std::runtime_error("Native font reconstruction differs from the verified recipe"))},
        {"no identity",
         std::make_exception_ptr(std::runtime_error(
             "Game profile 'bootstrap-test' lacks font_pack, the size and XXH3-64 of the native font pack this build "
             "writes from the supported ROM"))},
        // The durable write's own failure, passed through unchanged.
        {"a full disk",
         std::make_exception_ptr(std::runtime_error("Writing/flushing file failed; previous file preserved"))},
    };
    set_rom(boot_rom + boot_size);
    size_t calls = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::fill(memory_.get(), memory_.get() + memory_size, uint8_t{0});
        packs_.fail_font_pack_with(c.failure);
        std::string reason;
        try {
            std::rethrow_exception(c.failure);
        } catch (const std::exception& error) {
            reason = error.what();
        }
        ::testing::internal::CaptureStderr();
        EXPECT_NO_THROW(dwg::local_aot::load_bootstrap_overlay_data(memory_.get(), game_profile()));
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Native fonts: " + reason + "\n");

        ++calls;
        ASSERT_EQ(packs_.font_pack_calls().size(), calls);
        const auto lists = packs_.queued_lists();
        ASSERT_EQ(lists.size(), calls);
        EXPECT_EQ(lists.back(), std::vector<std::filesystem::path>{"assets/branding"});
        for (uint32_t k = 0; k < boot_size; ++k) {
            ASSERT_EQ(guest_byte(memory_.get(), boot_ram + k), rom_byte(boot_rom + k)) << "byte " << k;
        }
    }
    // Once the pack can be made again, the next start has it.
    packs_.fail_font_pack_with(nullptr);
    ::testing::internal::CaptureStderr();
    dwg::local_aot::load_bootstrap_overlay_data(memory_.get(), game_profile());
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(packs_.queued_lists().back(), (std::vector<std::filesystem::path>{
                                                "assets/branding", "/app/folder/cache/textures/native-fonts-v2.rtz"}));
}

TEST_F(Bootstrap, NeedsAnAcceptedModuleAndAProfileThatPlacesTheFunction) {
    set_rom(0x10000);
    // The real game's profile cannot place its bootstrap function without the game's name list.
    try {
        dwg_load_bootstrap_overlay_data(memory_.get(), nullptr);
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(),
                     "Game profile 'production' does not place its bootstrap function mainInitRlo in the function table");
    }
    dwg::local_aot::loaded = {};
    try {
        dwg::local_aot::load_bootstrap_overlay_data(memory_.get(), game_profile());
        ADD_FAILURE() << "no exception";
    } catch (const std::logic_error& error) {
        EXPECT_STREQ(error.what(), "Local game module has not been prepared");
    }
    EXPECT_EQ(nonzero_bytes(), 0u);
    expect_pack_lists(2);
}

TEST(BootstrapIndex, FromTheNameListOrThePinnedPositions) {
    EXPECT_EQ(dwg::local_aot::bootstrap_function_index(game_profile()), 1u);
    const profile::PinnedFunction pinned[] = {{"first", 0}, {"boot", 7}};
    profile::GameProfile by_pin;
    by_pin.id = "pinned";
    by_pin.pinned_functions = pinned;
    by_pin.bootstrap_function = "boot";
    EXPECT_EQ(dwg::local_aot::bootstrap_function_index(by_pin), 7u);
    profile::GameProfile unnamed;
    unnamed.id = "unnamed";
    EXPECT_THROW(
        {
            try {
                dwg::local_aot::bootstrap_function_index(unnamed);
            } catch (const std::runtime_error& error) {
                EXPECT_STREQ(error.what(), "Game profile 'unnamed' names no bootstrap function");
                throw;
            }
        },
        std::runtime_error);
}

} // namespace
