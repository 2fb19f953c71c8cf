// The test cartridge prepared with the real test kit: the first start builds and installs its
// module, a second start takes it from the cache, and the module's code, run on guest memory holding
// the cartridge's image, gives the same results as the cartridge's own objects under qemu.
#include "cart_files.hpp"
#include "cart_profile.hpp"
#include "sync_services.hpp"

#include "local_aot/module_loader.hpp"
#include "local_aot/prepare.hpp"
#include "mipself/elf_file.hpp"
#include "recomp/overlays.hpp"

#include "test_support/child_process.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <cstdio>
#include <sstream>

namespace cart_test {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t kRdramSize = 0x1000000; // the overlay is linked at 15 MiB

// The values of the reference table lines whose label starts with `prefix`, in order.
std::vector<uint32_t> table_values(const std::string& text, const std::string& prefix) {
    std::vector<uint32_t> values;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.starts_with(prefix)) values.push_back(static_cast<uint32_t>(std::stoul(line.substr(line.find('=') + 1), nullptr, 16)));
    }
    return values;
}

class GuestMemory {
public:
    explicit GuestMemory(const mipself::ElfFile& elf) : elf_(elf), bytes_(kRdramSize) {
        for (const mipself::Segment& segment : elf.segments()) {
            if (segment.type != mipself::kSegmentLoad) continue;
            for (uint32_t i = 0; i < segment.filesz; ++i) store_byte(segment.vaddr + i, elf.bytes()[segment.offset + i]);
        }
    }
    uint8_t* rdram() { return bytes_.data(); }
    // Guest memory keeps each 32-bit word in host order.
    void store_byte(uint32_t address, uint8_t value) { bytes_[(address & 0x1FFFFFFF) ^ 3] = value; }
    uint32_t word(uint32_t address) const {
        uint32_t value = 0;
        std::memcpy(&value, &bytes_[address & 0x1FFFFFFF], 4);
        return value;
    }
    uint32_t symbol(const char* name) const {
        const mipself::Symbol* found = elf_.find_symbol(name);
        if (found == nullptr) throw std::runtime_error(std::string("no symbol ") + name);
        return found->value;
    }

private:
    const mipself::ElfFile& elf_;
    std::vector<uint8_t> bytes_;
};

// Runs a guest function of the loaded module with up to two arguments on a stack at the top of memory.
void call(GuestMemory& memory, const char* name, uint32_t a0 = 0, uint32_t a1 = 0) {
    const auto names = *cart_profile().guest_functions;
    const auto at = std::find(names.begin(), names.end(), name);
    if (at == names.end()) throw std::runtime_error(std::string("no guest function ") + name);
    recomp_context ctx{};
    ctx.r29 = static_cast<gpr>(static_cast<int32_t>(0x80800000u - 0x100));
    ctx.r4 = static_cast<gpr>(static_cast<int32_t>(a0));
    ctx.r5 = static_cast<gpr>(static_cast<int32_t>(a1));
    dwg::local_aot::module().functions[at - names.begin()](memory.rdram(), &ctx);
}

TEST(RealKitPreparation, FirstStartBuildsAModuleWhoseCodeMatchesTheReference) {
    TempFolder app;
    static dwg::profile::GameProfile profile;
    profile = cart_profile();
    const auto rom = read_bytes(cart_dir() / "cart.z64");
    const fs::path results = app.path() / "results.txt";

    const auto start = [&](bool run_code) {
        return dwg::test::run_in_child([&] {
            SyncServices services;
            dwg::local_aot::configure_preparation({&profile, &services, app.path() / "app", {}});
            const bool ok = dwg::local_aot::prepare(rom);
            std::fprintf(stderr, "prepared=%d prompts=%zu\n", ok ? 1 : 0, services.prompts.size());
            if (ok && run_code) {
                const auto elf = mipself::ElfFile::load(cart_dir() / "game.elf");
                GuestMemory memory(elf);
                recomp::overlays::init_overlays();
                const DwgAotModule& table = dwg::local_aot::module();
                for (size_t i = 0; i < table.section_count; ++i) {
                    load_overlays(table.sections[i].rom_addr, table.sections[i].ram_addr, table.sections[i].size);
                }
                call(memory, "compute_run_table");
                call(memory, "wide_integer", memory.symbol("wide_in"), memory.symbol("wide_out"));
                FILE* out = std::fopen(results.c_str(), "w");
                const uint32_t count = memory.word(memory.symbol("cart_result_count"));
                for (uint32_t i = 0; i < count; ++i) std::fprintf(out, "compute=%08X\n", memory.word(memory.symbol("cart_results") + 4 * i));
                for (uint32_t i = 0; i < 42; ++i) std::fprintf(out, "wide=%08X\n", memory.word(memory.symbol("wide_out") + 4 * i));
                std::fclose(out);
            }
            std::fflush(stderr);
            _exit(ok ? 0 : 1);
        });
    };

    const auto first = start(true);
    ASSERT_TRUE(first.exited && first.status == 0) << first.err;
    EXPECT_NE(first.err.find("DWG_LOCAL_AOT result=compiled"), std::string::npos);
    const std::string produced = read_text(results);
    EXPECT_EQ(table_values(produced, "compute="), table_values(read_text(cart_dir() / "compute.table"), ""));
    EXPECT_EQ(table_values(produced, "wide="), table_values(read_text(cart_dir() / "wide.table"), "wide_integer_a."));
    EXPECT_EQ(table_values(produced, "wide=").size(), 42u);
    EXPECT_GT(table_values(produced, "compute=").size(), 200u);

    const auto second = start(false);
    ASSERT_TRUE(second.exited && second.status == 0) << second.err;
    EXPECT_NE(second.err.find("DWG_LOCAL_AOT result=cached"), std::string::npos) << second.err;
    EXPECT_NE(second.err.find("prepared=1 prompts=0\n"), std::string::npos) << second.err;
    EXPECT_EQ(second.err.find("DWG_LOCAL_AOT stage="), std::string::npos) << second.err;
}

} // namespace
} // namespace cart_test
