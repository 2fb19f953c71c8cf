#include <vorezadi/programconfig.hpp>

#include "test_support/files.hpp"
#include "test_support/scoped_environment.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>

namespace {

namespace fs = std::filesystem;
namespace programconfig = vorezadi::programconfig;

TEST(ProgramIdentity, NameAndIdMustBeSet) {
    programconfig::set_program_name("");
    programconfig::set_program_id(u8"");
    try {
        programconfig::get_program_name();
        ADD_FAILURE() << "no error for an unset name";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Program name has not been set. Run vorezadi::programconfig::set_program_name(...) first.");
    }
    try {
        programconfig::get_program_id();
        ADD_FAILURE() << "no error for an unset id";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Program ID has not been set. Run vorezadi::programconfig::set_program_id(...) first.");
    }
    programconfig::set_program_name("Starmoor Recompiled");
    programconfig::set_program_id(u8"starmoor.ü");
    EXPECT_EQ(programconfig::get_program_name(), "Starmoor Recompiled");
    // Compared as bytes: the test library cannot print UTF-8 strings.
    const std::u8string& id = programconfig::get_program_id();
    EXPECT_EQ(std::string(id.begin(), id.end()), "starmoor.ü");
}

TEST(ProgramIdentity, DetailsFallBackToTheLabel) {
    programconfig::set_build_details({});
    programconfig::set_build_label("");
    EXPECT_EQ(programconfig::get_build_label(), "");
    EXPECT_EQ(programconfig::get_build_details(), "");
    programconfig::set_build_label("0.3.176");
    EXPECT_EQ(programconfig::get_build_details(), "0.3.176");
    programconfig::set_build_details([] { return std::string("0.3.176 (commit abc, Debug)"); });
    EXPECT_EQ(programconfig::get_build_details(), "0.3.176 (commit abc, Debug)");
    EXPECT_EQ(programconfig::get_build_label(), "0.3.176");
    programconfig::set_build_details([]() -> std::string { throw std::runtime_error("no details"); });
    EXPECT_THROW(programconfig::get_build_details(), std::runtime_error);
    programconfig::set_build_details({});
    programconfig::set_build_label("");
}

TEST(Handheld, VendorLineThenTheVariable) {
    dwg::test::TempFolder folder("vorezadi-handheld");
    const fs::path vendor = folder.path() / "board_vendor";
    const struct {
        const char* what;
        std::optional<std::string> vendor_file; // nullopt: no file
        const char* variable;                   // null: unset
        bool handheld;
    } cases[] = {
        {"exact line", "Valve\n", nullptr, true},
        {"exact line, more lines", "Valve\nmore\n", nullptr, true},
        {"no line feed", "Valve", nullptr, false},
        {"extra text", "Valve Corporation\n", nullptr, false},
        {"other case", "valve\n", nullptr, false},
        {"other vendor", "Framework\n", nullptr, false},
        {"no file", std::nullopt, nullptr, false},
        {"no file, variable 1", std::nullopt, "1", true},
        {"other vendor, variable 1", "Framework\n", "1", true},
        {"variable 01", std::nullopt, "01", false},
        {"variable true", std::nullopt, "true", false},
        {"variable empty", std::nullopt, "", false},
        {"variable 1 and more", std::nullopt, "1 ", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(vendor);
        if (c.vendor_file) {
            std::ofstream(vendor, std::ios::binary) << *c.vendor_file;
        }
        EXPECT_EQ(vorezadi::detect_steam_deck(vendor, c.variable), c.handheld);
    }
}

TEST(Handheld, TheFirstAnswerStays) {
    const bool first = vorezadi::is_steam_deck();
    // Whatever the variable says now, the stored answer holds.
    dwg::test::ScopedEnvironment variable("SteamDeck", first ? "0" : "1");
    EXPECT_EQ(vorezadi::is_steam_deck(), first);
}

} // namespace
