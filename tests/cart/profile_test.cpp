// The test profile generated from the cartridge and the CPU recompiler's run over it.
#include "cart_files.hpp"
#include "cart_profile.hpp"

#include "local_aot/files.hpp"
#include "mipself/elf_file.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace cart_test {
namespace {

TEST(TestCartridgeProfile, DescribesTheCartridgeAndItsModule) {
    const dwg::profile::GameProfile& profile = cart_profile();
    EXPECT_NO_THROW(dwg::profile::check_guest_functions(profile));
    const auto rom = read_bytes(cart_dir() / "cart.z64");
    EXPECT_EQ(profile.rom_sha256, dwg::local_aot::digest(rom));
    EXPECT_EQ(profile.internal_name, "DWG TEST CART");
    EXPECT_EQ(profile.entry_address, 0x80000400u);

    const auto elf = mipself::ElfFile::load(cart_dir() / "game.elf");
    EXPECT_EQ(profile.module_shape.code_sections, 2u);
    EXPECT_EQ(profile.module_shape.overlays, 2u);
    EXPECT_EQ(profile.module_shape.total_sections, elf.sections().size());

    const auto names = profile.require_guest_functions();
    auto listed = [&](std::string_view name) { return std::find(names.begin(), names.end(), name) != names.end(); };
    // The entry under its host name, C library names with their suffix, overlay functions by name;
    // the console library is the host's and has no entry.
    for (std::string_view name : {"recomp_entrypoint", "memcpy_recomp", "memset_recomp", "overlay_entry", "compute_switch",
                                  "wide_integer", "cart_fall_first", "cart_fall_second", "main_recomp"}) {
        EXPECT_TRUE(listed(name)) << name;
    }
    for (std::string_view name : {"_start", "main", "memset", "osCreateThread", "osCreateThread_recomp", "osInvalICache_recomp"}) {
        EXPECT_FALSE(listed(name)) << name;
    }
    EXPECT_TRUE(listed(profile.bootstrap_function));
    for (std::string_view routine : profile.hooked_routines) EXPECT_TRUE(listed(routine)) << routine;

    const std::set<std::string_view> routines(profile.hooked_routines.begin(), profile.hooked_routines.end());
    EXPECT_EQ(routines, (std::set<std::string_view>{"cart_store_site", "mmInit", "runlinkCallResumeFunction", "runlinkFreeCode",
                                                    "runlinkResumeCode", "runlinkUnloadOverlay"}));
    const std::set<std::string_view> hooks(profile.recording_hooks.begin(), profile.recording_hooks.end());
    EXPECT_EQ(hooks, (std::set<std::string_view>{"dwg_configure_native_heap", "dwg_register_resumed_overlay",
                                                 "dwg_restore_registered_runlink_header", "dwg_unregister_overlay",
                                                 "dwg_validate_runlink_resume_target"}));
}

} // namespace
} // namespace cart_test
