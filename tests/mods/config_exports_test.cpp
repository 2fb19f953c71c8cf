// The exports mod code calls about itself, through the installed mod system and the facade, with
// option ids and results in guest memory and strings from the guest heap.
#include "guest_fixtures.hpp"
#include "installed_registry.hpp"
#include "opened_mods.hpp"
#include "registry_access.hpp"

#include "recomp/base_exports.hpp"
#include "recomp/config_path.hpp"
#include "recomp/heap.hpp"
#include "recomp/mods.hpp"
#include "recomp/mods/config_exports.hpp"
#include "recomp/mods/mod_hooks.hpp"
#include "recomp/mods/mod_system.hpp"
#include "recomp/save.hpp"
#include "test_support/files.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

namespace {

namespace fs = std::filesystem;
using recomp::config::Config;
using recomp::config::ConfigValueVariant;
using recomp::mods::ModRegistry;
using mods_test::guest_byte;
using mods_test::guest_pointer;
using mods_test::read_guest_string;
using mods_test::write_guest_string;
using Access = recomp::mods::ModRegistryTestAccess;

constexpr uint32_t argument_address = 0x80300000;

using mods_test::installed_registry;

std::shared_ptr<Config> exported_config() {
    auto config = std::make_shared<Config>();
    config->set_id("cfg");
    config->add_enum_option("mode", "Mode", "", {{0u, "Off"}, {1u, "On"}, {0x80000000u, "Huge"}}, 1);
    config->add_number_option("speed", "Speed", "", -1e12, 1e12, 0.25, 2, false, 2.75);
    config->add_string_option("label", "Label", "", "fifteen chars!!");
    config->add_bool_option("flag", "Flag", "", true);
    return config;
}

class ConfigExports : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = std::make_unique<dwg::test::TempFolder>("mods-exports");
        recomp::register_config_path(folder_->path());
        rdram_ = mods_test::guest_memory();
        registry_ = &installed_registry();
        recomp::mods::close_mods();
        recomp::mods::register_deprecated_mod("unused", recomp::mods::DeprecationStatus::None, {});
        cfg_ = mods_test::add_mod(*registry_, {.id = "cfg",
                                               .version = {3, 4, 5, "-rc"},
                                               .root = "/somewhere/mods/cfg.nrm",
                                               .required = {"lib:1.2.0", "absent_dep"},
                                               .optional = {"opt"}},
                                  exported_config());
        lib_ = mods_test::add_mod(*registry_, {.id = "lib", .version = {1, 1, 0, {}}, .root = "relative/lib"});
        opt_ = mods_test::add_mod(*registry_, {.id = "opt"});
        builtin_ = mods_test::add_mod(*registry_, {.id = "builtin"});
        Access::mark_loaded(*registry_, "lib", lib_);
        Access::mark_loaded(*registry_, "opt", opt_);
    }
    void TearDown() override { recomp::mods::close_mods(); }

    recomp_context call(recomp_func_ext_t* function, size_t mod, const std::string& argument) {
        write_guest_string(rdram_, argument_address, argument);
        recomp_context ctx = mods_test::fresh_context();
        ctx.r2 = 0xBADBADBADull;
        ctx.r4 = guest_pointer(argument_address);
        ctx.f0.u64 = 0xFFFFFFFFFFFFFFFFull;
        function(rdram_, &ctx, mod);
        return ctx;
    }

    void set_value(const std::string& option, ConfigValueVariant value) {
        recomp::mods::set_mod_config_value(cfg_, option, value);
        ConfigValueVariant stored = recomp::mods::get_mod_config_value(cfg_, option);
        const auto* number = std::get_if<double>(&value);
        if (number != nullptr && std::isnan(*number)) {
            ASSERT_TRUE(std::holds_alternative<double>(stored) && std::isnan(std::get<double>(stored)));
        } else {
            ASSERT_EQ(stored, value);
        }
    }

    // The guest string at r2, released again.
    std::string take_string(const recomp_context& ctx) {
        const uint32_t address = static_cast<uint32_t>(ctx.r2);
        EXPECT_EQ(ctx.r2, guest_pointer(address)) << "sign-extended";
        std::string text = read_guest_string(rdram_, address);
        recomp_context release = mods_test::fresh_context();
        release.r4 = ctx.r2;
        recomp_free_config_string(rdram_, &release);
        return text;
    }

    std::unique_ptr<dwg::test::TempFolder> folder_;
    uint8_t* rdram_ = nullptr;
    ModRegistry* registry_ = nullptr;
    size_t cfg_ = 0, lib_ = 0, opt_ = 0, builtin_ = 0;
};

TEST_F(ConfigExports, RegisteredByNameWithTheRightShape) {
    const std::pair<const char*, recomp_func_ext_t*> extended[] = {
        {"recomp_get_config_u32", recomp_get_config_u32},       {"recomp_get_config_double", recomp_get_config_double},
        {"recomp_get_config_string", recomp_get_config_string}, {"recomp_get_mod_version", recomp_get_mod_version},
        {"recomp_change_save_file", recomp_change_save_file},   {"recomp_get_mod_file_path", recomp_get_mod_file_path},
        {"recomp_is_dependency_met", recomp_is_dependency_met},
    };
    for (const auto& [name, function] : extended) {
        SCOPED_TRACE(name);
        EXPECT_EQ(recomp::overlays::get_ext_base_export(name), function);
        EXPECT_EQ(recomp::overlays::get_base_export(name), nullptr);
    }
    const std::pair<const char*, recomp_func_t*> plain[] = {
        {"recomp_free_config_string", recomp_free_config_string},
        {"recomp_get_save_file_path", recomp_get_save_file_path},
        {"recomp_get_mod_folder_path", recomp_get_mod_folder_path},
        {"recomphook_get_return_s32", recomphook_get_return_s32},
        {"recomphook_get_return_double", recomphook_get_return_double},
    };
    for (const auto& [name, function] : plain) {
        SCOPED_TRACE(name);
        EXPECT_EQ(recomp::overlays::get_base_export(name), function);
    }
}

TEST_F(ConfigExports, NumbersAsIntegersAndDoubles) {
    struct Case {
        std::string name;
        std::string option;
        ConfigValueVariant value;
        gpr u32_result;
        double double_result;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<Case> cases = {
        {"2.75 truncates", "speed", 2.75, 2, 2.75},
        {"-2.75 truncates toward zero", "speed", -2.75, 0xFFFFFFFFFFFFFFFEull, -2.75},
        {"above the range saturates", "speed", 1e10, 0x7FFFFFFF, 1e10},
        {"below the range saturates", "speed", -1e10, 0xFFFFFFFF80000000ull, -1e10},
        {"NaN gives 0", "speed", nan, 0, nan},
        {"enum 0x80000000", "mode", uint32_t{0x80000000u}, 0xFFFFFFFF80000000ull, 2147483648.0},
        {"enum 1", "mode", uint32_t{1}, 1, 1.0},
        {"true", "flag", true, 1, 1.0},
        {"false", "flag", false, 0, 0.0},
        {"a string", "label", std::string("12"), 0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set_value(c.option, c.value);
        EXPECT_EQ(call(recomp_get_config_u32, cfg_, c.option).r2, c.u32_result);
        recomp_context ctx = call(recomp_get_config_double, cfg_, c.option);
        if (std::isnan(c.double_result)) {
            EXPECT_TRUE(std::isnan(ctx.f0.d));
        } else {
            EXPECT_EQ(ctx.f0.d, c.double_result);
            EXPECT_EQ(std::signbit(ctx.f0.d), std::signbit(c.double_result)) << "0.0 with every bit zero";
        }
    }
    EXPECT_EQ(call(recomp_get_config_u32, cfg_, "unknown").r2, 0u);
    EXPECT_EQ(call(recomp_get_config_double, cfg_, "unknown").f0.u64, 0u);
    EXPECT_EQ(call(recomp_get_config_u32, builtin_, "speed").r2, 0u) << "another mod's options are not seen";
}

TEST_F(ConfigExports, StringsFromTheGuestHeap) {
    // The block a string gets is compared with the block the heap gives a request of the size the
    // string must take: its length plus the zero, raised to a multiple of 16. The heap's own size
    // classes are coarser, so a string one byte longer than a class must move to the next one.
    auto gap_after = [this](size_t size) {
        void* first = recomp::alloc(rdram_, size);
        void* probe = recomp::alloc(rdram_, 1);
        ptrdiff_t gap = static_cast<uint8_t*>(probe) - static_cast<uint8_t*>(first);
        recomp::free(rdram_, probe);
        recomp::free(rdram_, first);
        return gap;
    };
    std::set<ptrdiff_t> classes;
    for (size_t length : {0, 1, 15, 16, 17, 31, 32, 47, 48, 63, 64, 95, 96, 111, 112, 127, 128, 200}) {
        const size_t request = (length + 16) & ~size_t{15};
        const std::string value(length, static_cast<char>('a' + length % 26));
        SCOPED_TRACE(length);
        set_value("label", value);
        recomp_context ctx = call(recomp_get_config_string, cfg_, "label");
        ASSERT_NE(ctx.r2, 0u);
        void* probe = recomp::alloc(rdram_, 1);
        const ptrdiff_t gap = static_cast<uint8_t*>(probe) - (rdram_ + (static_cast<uint32_t>(ctx.r2) - 0x80000000u));
        recomp::free(rdram_, probe);
        EXPECT_EQ(take_string(ctx), value);
        EXPECT_EQ(gap, gap_after(request)) << "request " << request;
        classes.insert(gap);
    }
    EXPECT_GT(classes.size(), 2u) << "the lengths must cross the heap's size classes";
    set_value("label", "ünïcödé bytes");
    EXPECT_EQ(take_string(call(recomp_get_config_string, cfg_, "label")), "ünïcödé bytes");

    // Not a string: nothing is allocated.
    void* before = recomp::alloc(rdram_, 1);
    recomp::free(rdram_, before);
    EXPECT_EQ(call(recomp_get_config_string, cfg_, "flag").r2, 0u);
    EXPECT_EQ(call(recomp_get_config_string, cfg_, "unknown").r2, 0u);
    void* after = recomp::alloc(rdram_, 1);
    EXPECT_EQ(after, before);
    recomp::free(rdram_, after);

    // A full heap gives 0.
    std::vector<void*> held;
    for (size_t size = size_t{1} << 29; size >= 16; size /= 2) {
        while (void* block = recomp::alloc(rdram_, size)) {
            held.push_back(block);
        }
    }
    EXPECT_EQ(call(recomp_get_config_string, cfg_, "label").r2, 0u);
    for (void* block : held) {
        recomp::free(rdram_, block);
    }
    recomp_context nothing = mods_test::fresh_context();
    recomp_free_config_string(rdram_, &nothing); // 0: ignored
}

TEST_F(ConfigExports, AnArgumentStartingInsideAWord) {
    set_value("speed", 6.5);
    for (uint32_t offset : {1u, 2u, 3u, 5u}) {
        SCOPED_TRACE(offset);
        write_guest_string(rdram_, argument_address + offset, "speed");
        recomp_context ctx = mods_test::fresh_context();
        ctx.r4 = guest_pointer(argument_address + offset);
        recomp_get_config_double(rdram_, &ctx, cfg_);
        EXPECT_EQ(ctx.f0.d, 6.5);
    }
}

TEST_F(ConfigExports, VersionPathsAndDependencies) {
    recomp_context ctx = mods_test::fresh_context();
    ctx.r4 = guest_pointer(0x80300100);
    ctx.r5 = guest_pointer(0x80300104);
    ctx.r6 = guest_pointer(0x80300108);
    recomp_get_mod_version(rdram_, &ctx, cfg_);
    EXPECT_EQ(mods_test::guest_word(rdram_, 0x80300100), 3u);
    EXPECT_EQ(mods_test::guest_word(rdram_, 0x80300104), 4u);
    EXPECT_EQ(mods_test::guest_word(rdram_, 0x80300108), 5u);

    ctx = mods_test::fresh_context();
    recomp_get_mod_folder_path(rdram_, &ctx);
    EXPECT_EQ(take_string(ctx), fs::absolute(folder_->path() / "mods").string());
    recomp_get_mod_file_path(rdram_, &ctx, cfg_);
    EXPECT_EQ(take_string(ctx), "/somewhere/mods/cfg.nrm");
    recomp_get_mod_file_path(rdram_, &ctx, lib_);
    EXPECT_EQ(take_string(ctx), (fs::current_path() / "relative/lib").string());
    ctx.r2 = 0xBAD;
    recomp_get_mod_file_path(rdram_, &ctx, builtin_);
    ASSERT_NE(ctx.r2, 0u);
    EXPECT_EQ(take_string(ctx), "") << "a mod built into the program has no file";

    const std::pair<const char*, gpr> dependencies[] = {
        {"opt", 0}, {"stranger", 1}, {"absent_dep", 2}, {"lib", 3}};
    for (const auto& [id, state] : dependencies) {
        SCOPED_TRACE(id);
        EXPECT_EQ(call(recomp_is_dependency_met, cfg_, id).r2, state);
    }
}

TEST_F(ConfigExports, ChangingTheSaveFileToOneOfTheModsOwn) {
    recomp_context ctx = call(recomp_change_save_file, cfg_, "slot_1");
    const fs::path expected = folder_->path() / "saves" / "cfg" / "slot_1.bin";
    EXPECT_EQ(dazaredovir::get_save_file_path(), expected);
    ctx = mods_test::fresh_context();
    recomp_get_save_file_path(rdram_, &ctx);
    EXPECT_EQ(take_string(ctx), fs::absolute(expected).string());

    for (const char* name : {"../x", "a/b", "/x", "", ".", ".."}) {
        SCOPED_TRACE(name);
        ::testing::internal::CaptureStderr();
        call(recomp_change_save_file, cfg_, name);
        const std::string printed = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(dazaredovir::get_save_file_path(), expected) << "the current save file stays";
        EXPECT_EQ(printed.rfind("Mod cfg cannot change the save file: ", 0), 0u) << printed;
        EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;
    }
}

} // namespace
