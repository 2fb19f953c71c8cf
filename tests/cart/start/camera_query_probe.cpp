#include "camera_query_probe.hpp"

#include <gtest/gtest.h>

#include "camera_selector.h"
#include "cart_files.hpp"
#include "enhancements/camera_hooks.hpp"
#include "mipself/elf_file.hpp"
#include "recomp/start.hpp"

#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>
#include <stdexcept>
#include <vector>

extern "C" void dwg_fwd_cart_cart_camera_select(uint8_t* rdram, recomp_context* ctx);

namespace cart_test::camera_query {

namespace {

constexpr uint32_t kRdramBytes = 0x800000u;
constexpr uint32_t kFirstObject = 0x80300000u;
constexpr uint32_t kObjectStride = 0x600u;
constexpr uint32_t kStackTop = 0x80800000u - 0x100;

uint32_t symbol(const char* name) {
    const mipself::ElfFile elf = mipself::ElfFile::load(cart_dir() / "game.elf");
    const mipself::Symbol* found = elf.find_symbol(name);
    if (found == nullptr) throw std::runtime_error(std::string("no symbol ") + name);
    return found->value;
}

// The 8 MiB, and above them the reserved query stack up to the patch data.
class Memory {
public:
    Memory() : bytes_(recomp::patch_data_address & 0x1FFFFFFFu) {}
    uint8_t* rdram() { return bytes_.data(); }
    void store(uint32_t address, uint32_t value) { std::memcpy(&bytes_.at(address & 0x1FFFFFFFu), &value, 4); }
    uint32_t word(uint32_t address) const {
        uint32_t value;
        std::memcpy(&value, &bytes_.at(address & 0x1FFFFFFFu), 4);
        return value;
    }
    std::vector<uint8_t> game() const { return {bytes_.begin(), bytes_.begin() + kRdramBytes}; }

private:
    std::vector<uint8_t> bytes_;
};

std::string key(int row) { return "camera." + std::to_string(row); }

} // namespace

void print_answers() {
    static const uint32_t table[CART_CAMERA_ROWS][3] = CART_CAMERA_TABLE;
    const uint32_t handovers = symbol("cart_camera_handovers");
    Memory memory;
    for (int row = 0; row < CART_CAMERA_ROWS; ++row) {
        const uint32_t object = kFirstObject + static_cast<uint32_t>(row) * kObjectStride;
        memory.store(object, table[row][0]);
        memory.store(object + 4, table[row][1]);
        memory.store(object + 4 * CART_CAMERA_LEVEL_WORD, table[row][2]);

        const std::vector<uint8_t> before = memory.game();
        std::string answer;
        try {
            answer = dwg::camera::attached_eligible(memory.rdram(), object) ? "1" : "0";
        } catch (const std::runtime_error&) {
            answer = "error";
        }
        std::printf("%s %s\n", key(row).c_str(), answer.c_str());
        std::printf("%s.unchanged %d\n", key(row).c_str(), memory.game() == before ? 1 : 0);

        recomp_context ctx{};
        ctx.mips3_float_mode = 1;
        ctx.f_odd = &ctx.f1.u32l;
        ctx.r29 = static_cast<gpr>(static_cast<int32_t>(kStackTop));
        ctx.r5 = static_cast<gpr>(static_cast<int32_t>(object));
        const uint32_t counted = memory.word(handovers);
        dwg_fwd_cart_cart_camera_select(memory.rdram(), &ctx);
        std::printf("%s.direct %08X\n", key(row).c_str(), static_cast<uint32_t>(ctx.r2));
        std::printf("%s.handover %08X\n", key(row).c_str(), memory.word(handovers) - counted);
    }
}

void expect_answers(const std::string& child_out) {
    std::map<std::string, std::string> values;
    std::istringstream lines(child_out);
    for (std::string line; std::getline(lines, line);) {
        const size_t space = line.find(' ');
        if (space != std::string::npos && line.rfind("camera.", 0) == 0) {
            values[line.substr(0, space)] = line.substr(space + 1);
        }
    }
    auto value = [&](const std::string& name) {
        const auto found = values.find(name);
        return found == values.end() ? std::string("missing") : found->second;
    };
    std::map<std::string, std::string> reference;
    std::istringstream table(read_text(cart_dir() / "camera.table"));
    for (std::string line; std::getline(table, line);) {
        const size_t equals = line.find('=');
        ASSERT_NE(equals, std::string::npos) << line;
        reference[line.substr(0, equals)] = line.substr(equals + 1);
    }
    int boundaries = 0;
    for (int row = 0; row < CART_CAMERA_ROWS; ++row) {
        SCOPED_TRACE(row);
        const std::string answer = reference["camera." + std::to_string(row)];
        const std::string handover = reference["handover." + std::to_string(row)];
        ASSERT_FALSE(answer.empty());
        // The query answers where the selector reaches an owner routine, as the reference does
        // there, and refuses an early return; the game's memory never changes.
        const bool boundary = answer == "00000000" || answer == "00000001";
        boundaries += boundary ? 1 : 0;
        EXPECT_EQ(value(key(row)), boundary ? std::string(1, answer.back()) : "error");
        EXPECT_EQ(value(key(row) + ".unchanged"), "1");
        // Outside a query the exits are inert: the selector answers and hands over as in the reference.
        EXPECT_EQ(value(key(row) + ".direct"), answer);
        EXPECT_EQ(value(key(row) + ".handover"), handover);
    }
    EXPECT_EQ(boundaries, 5) << "the table reaches every owner routine and both early returns";
}

} // namespace cart_test::camera_query
