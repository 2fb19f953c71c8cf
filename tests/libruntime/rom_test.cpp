#include "recomp/cartridge.hpp"
#include "recomp/game.hpp"
#include "recomp/mods.hpp"
#include "recomp/rom.hpp"
#include "recomp/rom_check_texts.hpp"

#include "mod_registry_double.hpp"
#include "rom_fixtures.hpp"
#include "test_support/child_process.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using recomp::RomCheck;
using rom_fixtures::TempFolder;

constexpr size_t image_size = 0x10000;
const std::string game_name = "STARMOOR TEST";

// The good image and its digest as xxhsum computes it, shared by the tests of one process.
struct GoodImage {
    std::vector<uint8_t> bytes = rom_fixtures::make_image(image_size, game_name, 1);
    uint64_t digest = 0;

    GoodImage() {
        TempFolder folder;
        rom_fixtures::write_bytes(folder / "good.z64", bytes);
        digest = rom_fixtures::xxhsum_digest(folder / "good.z64");
    }
};

const GoodImage& good() {
    static GoodImage image;
    return image;
}

recomp::GameEntry make_entry(const char8_t* id, uint64_t rom_size, bool other_orders, std::string name = game_name) {
    recomp::GameEntry entry;
    entry.rom_digest = good().digest;
    entry.internal_name = std::move(name);
    entry.display_name = "Test game";
    entry.game_id = id;
    entry.save_type = recomp::SaveType::Flashram;
    entry.rom_size = rom_size;
    entry.accept_other_byte_orders = other_orders;
    entry.entrypoint_address = 0xFFFFFFFF80000400ull;
    return entry;
}

// Debian's GoogleTest cannot print u8string, so comparisons go through plain strings.
std::string narrow(const std::u8string& text) {
    return {text.begin(), text.end()};
}

fs::path stored_path(const std::u8string& id) {
    return recomp::get_config_path() / (id + u8".z64");
}

TEST(RomCheck, ByteOrderMarks) {
    struct Case {
        std::vector<uint8_t> start;
        recomp::RomByteOrder expected;
    };
    const Case cases[] = {
        {{0x80, 0x37, 0x12, 0x40}, recomp::RomByteOrder::big_endian},
        {{0x40, 0x12, 0x37, 0x80}, recomp::RomByteOrder::little_endian},
        {{0x37, 0x80, 0x40, 0x12}, recomp::RomByteOrder::byte_swapped},
        {{0x80, 0x37, 0x12, 0x41}, recomp::RomByteOrder::not_a_rom},
        {{0x80, 0x37, 0x12}, recomp::RomByteOrder::not_a_rom},
        {{}, recomp::RomByteOrder::not_a_rom},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(recomp::check_rom_start(c.start), c.expected) << testing::PrintToString(c.start);
    }
}

TEST(RomCheck, ByteswapPermutesEveryWordByPosition) {
    const std::vector<uint8_t> source = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    struct Case {
        int position;
        std::vector<uint8_t> expected;
    };
    const Case cases[] = {
        {0, {0, 1, 2, 3, 4, 5, 6, 7, 8}},
        {1, {1, 0, 3, 2, 5, 4, 7, 6, 8}},
        {2, {2, 3, 0, 1, 6, 7, 4, 5, 8}},
        {3, {3, 2, 1, 0, 7, 6, 5, 4, 8}},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> bytes = source;
        recomp::byteswap_data(bytes, c.position);
        EXPECT_EQ(bytes, c.expected) << "position " << c.position;
    }
}

TEST(SelectRom, EveryResultCode) {
    recomp::register_game(make_entry(u8"table-sized", image_size, false));
    recomp::register_game(make_entry(u8"table-any-size", 0, false));
    recomp::register_game(make_entry(u8"table-no-name", image_size, false, ""));

    std::vector<uint8_t> other_revision = good().bytes;
    other_revision[0x1000] ^= 0xFF;
    std::vector<uint8_t> no_mark = good().bytes;
    no_mark[0] = 0;
    std::vector<uint8_t> first_64 = {good().bytes.begin(), good().bytes.begin() + 64};

    struct Case {
        const char* name;
        const char8_t* id;
        // Writes the file under test into the folder and returns its path.
        std::function<fs::path(const TempFolder&)> make;
        RomCheck expected;
    };
    auto file = [](std::vector<uint8_t> bytes) {
        return [bytes](const TempFolder& folder) {
            rom_fixtures::write_bytes(folder / "rom.bin", bytes);
            return folder / "rom.bin";
        };
    };
    auto other_order = [](bool little) {
        return [little](const TempFolder& folder) {
            rom_fixtures::write_bytes(folder / "rom.z64", good().bytes);
            if (little) {
                rom_fixtures::make_little_endian(folder / "rom.z64", folder / "rom.n64");
                return folder / "rom.n64";
            }
            rom_fixtures::make_byte_swapped(folder / "rom.z64", folder / "rom.v64");
            return folder / "rom.v64";
        };
    };
    const Case cases[] = {
        {"accepted", u8"table-sized", file(good().bytes), RomCheck::accepted},
        {"missing", u8"table-sized", [](const TempFolder& f) { return f / "absent.z64"; }, RomCheck::unreadable},
        {"empty", u8"table-any-size", file({}), RomCheck::unreadable},
        {"a folder", u8"table-any-size", [](const TempFolder& f) { return f.path(); }, RomCheck::unreadable},
        {"wrong size before the mark", u8"table-sized", file(std::vector<uint8_t>(image_size + 4, 0)),
         RomCheck::wrong_size},
        {"63 bytes", u8"table-any-size", file({first_64.begin(), first_64.end() - 1}), RomCheck::not_a_rom},
        {"64 bytes run the digest check", u8"table-any-size", file(first_64), RomCheck::other_revision},
        {"unknown mark", u8"table-sized", file(no_mark), RomCheck::not_a_rom},
        {"little-endian refused", u8"table-sized", other_order(true), RomCheck::byte_order_refused},
        {"byte-swapped refused", u8"table-sized", other_order(false), RomCheck::byte_order_refused},
        {"another game", u8"table-sized", file(rom_fixtures::make_image(image_size, "OTHER GAME", 2)),
         RomCheck::other_game},
        {"another revision", u8"table-sized", file(other_revision), RomCheck::other_revision},
        {"no name compares nothing", u8"table-no-name", file(rom_fixtures::make_image(image_size, "OTHER GAME", 2)),
         RomCheck::other_revision},
        {"unregistered id", u8"table-unknown", file(good().bytes), RomCheck::unknown_game},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        recomp::register_config_path(folder.path());
        fs::path rom = c.make(folder);
        EXPECT_EQ(recomp::select_rom(rom, c.id), c.expected);
        EXPECT_EQ(fs::exists(stored_path(c.id)), c.expected == RomCheck::accepted);
    }
}

TEST(SelectRom, OversizedFileIsRefusedWithoutBeingRead) {
    recomp::register_game(make_entry(u8"huge-any-size", 0, true));
    recomp::register_game(make_entry(u8"huge-sized", image_size, true));
    TempFolder folder;
    recomp::register_config_path(folder.path());
    // A sparse file far larger than memory: reading it would exhaust memory or abort the test.
    fs::path huge = folder / "huge.z64";
    rom_fixtures::write_bytes(huge, good().bytes);
    fs::resize_file(huge, uint64_t{1} << 40);
    EXPECT_EQ(recomp::select_rom(huge, u8"huge-any-size"), RomCheck::wrong_size);
    EXPECT_EQ(recomp::select_rom(huge, u8"huge-sized"), RomCheck::wrong_size);
    EXPECT_FALSE(fs::exists(stored_path(u8"huge-any-size")));
}

TEST(SelectRom, OtherByteOrdersAreStoredAsTheBigEndianImage) {
    recomp::register_game(make_entry(u8"orders", image_size, true));
    TempFolder sources;
    rom_fixtures::write_bytes(sources / "rom.z64", good().bytes);
    rom_fixtures::make_little_endian(sources / "rom.z64", sources / "rom.n64");
    rom_fixtures::make_byte_swapped(sources / "rom.z64", sources / "rom.v64");
    ASSERT_EQ(rom_fixtures::read_bytes(sources / "rom.n64")[0], 0x40);
    ASSERT_EQ(rom_fixtures::read_bytes(sources / "rom.v64")[0], 0x37);

    for (const char* name : {"rom.z64", "rom.n64", "rom.v64"}) {
        SCOPED_TRACE(name);
        TempFolder config;
        recomp::register_config_path(config.path());
        ASSERT_EQ(recomp::select_rom(sources / name, u8"orders"), RomCheck::accepted);
        EXPECT_EQ(rom_fixtures::read_bytes(stored_path(u8"orders")), good().bytes);
        EXPECT_EQ(rom_fixtures::xxhsum_digest(stored_path(u8"orders")), good().digest);
    }
}

TEST(SelectRom, OddLengthIsPaddedBeforeHashingAndStoredPadded) {
    std::vector<uint8_t> odd = rom_fixtures::make_image(image_size + 1, game_name, 3);
    std::vector<uint8_t> padded = odd;
    padded.resize(image_size + 4, 0);
    TempFolder sources;
    rom_fixtures::write_bytes(sources / "odd.z64", odd);
    rom_fixtures::write_bytes(sources / "padded.z64", padded);

    recomp::GameEntry entry = make_entry(u8"odd-length", 0, true);
    entry.rom_digest = rom_fixtures::xxhsum_digest(sources / "padded.z64");
    ASSERT_NE(entry.rom_digest, rom_fixtures::xxhsum_digest(sources / "odd.z64"));
    recomp::register_game(entry);

    TempFolder config;
    recomp::register_config_path(config.path());
    ASSERT_EQ(recomp::select_rom(sources / "odd.z64", u8"odd-length"), RomCheck::accepted);
    EXPECT_EQ(rom_fixtures::read_bytes(stored_path(u8"odd-length")), padded);
}

TEST(StoredRom, AlteredFileIsDeletedAtTheNextCheckAndAtGameStart) {
    recomp::register_game(make_entry(u8"stored", image_size, false));
    TempFolder config;
    recomp::register_config_path(config.path());
    rom_fixtures::write_bytes(config / "pick.z64", good().bytes);

    recomp::check_all_stored_roms();
    EXPECT_FALSE(recomp::is_rom_valid(u8"stored")); // absent: simply not valid

    ASSERT_EQ(recomp::select_rom(config / "pick.z64", u8"stored"), RomCheck::accepted);
    EXPECT_FALSE(recomp::is_rom_valid(u8"stored")); // not until the next check
    recomp::check_all_stored_roms();
    EXPECT_TRUE(recomp::is_rom_valid(u8"stored"));
    ASSERT_TRUE(recomp::load_stored_rom(u8"stored"));
    EXPECT_TRUE(std::ranges::equal(recomp::get_rom(), good().bytes));

    struct Damage {
        const char* name;
        void (*apply)(const fs::path&);
    };
    const Damage damages[] = {
        {"one byte changed",
         [](const fs::path& p) {
             auto bytes = rom_fixtures::read_bytes(p);
             bytes[0x8000] ^= 1;
             rom_fixtures::write_bytes(p, bytes);
         }},
        {"truncated", [](const fs::path& p) { fs::resize_file(p, image_size / 2); }},
        {"grown", [](const fs::path& p) { fs::resize_file(p, image_size + 4); }},
    };
    for (const auto& damage : damages) {
        SCOPED_TRACE(damage.name);
        ASSERT_EQ(recomp::select_rom(config / "pick.z64", u8"stored"), RomCheck::accepted);
        damage.apply(stored_path(u8"stored"));
        recomp::check_all_stored_roms();
        EXPECT_FALSE(recomp::is_rom_valid(u8"stored"));
        EXPECT_FALSE(fs::exists(stored_path(u8"stored")));

        ASSERT_EQ(recomp::select_rom(config / "pick.z64", u8"stored"), RomCheck::accepted);
        damage.apply(stored_path(u8"stored"));
        recomp::set_rom_contents({1, 2, 3, 4});
        EXPECT_FALSE(recomp::load_stored_rom(u8"stored"));
        EXPECT_FALSE(fs::exists(stored_path(u8"stored")));
        EXPECT_TRUE(std::ranges::equal(recomp::get_rom(), std::vector<uint8_t>{1, 2, 3, 4}));
    }
    EXPECT_FALSE(recomp::load_stored_rom(u8"stored")); // deleted: absent
    EXPECT_FALSE(recomp::load_stored_rom(u8"never-registered"));
}

// The loaded image is the file that passed the check: a store replacing the file afterwards (a new
// file renamed over it) or its removal leave the cartridge's image as it was, and the next load checks
// the new file again. A same-size rewrite of the new file in place is refused at that load.
TEST(StoredRom, TheLoadedImageStaysTheCheckedFileAndEveryLoadChecksAgain) {
    recomp::register_game(make_entry(u8"kept", image_size, false));
    TempFolder config;
    recomp::register_config_path(config.path());
    rom_fixtures::write_bytes(config / "pick.z64", good().bytes);
    ASSERT_EQ(recomp::select_rom(config / "pick.z64", u8"kept"), RomCheck::accepted);
    ASSERT_TRUE(recomp::load_stored_rom(u8"kept"));

    ASSERT_EQ(recomp::select_rom(config / "pick.z64", u8"kept"), RomCheck::accepted);
    EXPECT_TRUE(std::ranges::equal(recomp::get_rom(), good().bytes));
    auto bytes = rom_fixtures::read_bytes(stored_path(u8"kept"));
    bytes[image_size - 1] ^= 0x80;
    rom_fixtures::write_bytes(stored_path(u8"kept"), bytes);
    EXPECT_EQ(fs::file_size(stored_path(u8"kept")), image_size);
    EXPECT_FALSE(recomp::load_stored_rom(u8"kept"));
    EXPECT_FALSE(fs::exists(stored_path(u8"kept")));
    EXPECT_TRUE(std::ranges::equal(recomp::get_rom(), good().bytes));

    ASSERT_EQ(recomp::select_rom(config / "pick.z64", u8"kept"), RomCheck::accepted);
    ASSERT_TRUE(recomp::load_stored_rom(u8"kept"));
    fs::remove(stored_path(u8"kept"));
    EXPECT_TRUE(std::ranges::equal(recomp::get_rom(), good().bytes));
    EXPECT_FALSE(recomp::load_stored_rom(u8"kept"));
    EXPECT_TRUE(std::ranges::equal(recomp::get_rom(), good().bytes));
}

TEST(StoredRom, FailedStoreReportsAndKeepsWhatWasThere) {
    recomp::register_game(make_entry(u8"store-fail", image_size, false));
    TempFolder folder;
    rom_fixtures::write_bytes(folder / "pick.z64", good().bytes);

    // The configuration folder does not exist.
    recomp::register_config_path(folder / "missing" / "deeper");
    EXPECT_EQ(recomp::select_rom(folder / "pick.z64", u8"store-fail"), RomCheck::store_failed);
    EXPECT_FALSE(fs::exists(folder / "missing"));

    // Something that cannot be replaced sits where the stored file goes.
    TempFolder config;
    recomp::register_config_path(config.path());
    fs::create_directory(stored_path(u8"store-fail"));
    EXPECT_EQ(recomp::select_rom(folder / "pick.z64", u8"store-fail"), RomCheck::store_failed);
    EXPECT_TRUE(fs::is_directory(stored_path(u8"store-fail")));
    EXPECT_EQ(std::distance(fs::directory_iterator(config.path()), fs::directory_iterator()), 1);
    fs::remove(stored_path(u8"store-fail"));

    // The disk fills up half-way: the earlier file stays whole and no temporary file is left.
    const std::vector<uint8_t> earlier = {'e', 'a', 'r', 'l', 'i', 'e', 'r'};
    rom_fixtures::write_bytes(stored_path(u8"store-fail"), earlier);
    auto child = dwg::test::run_in_child([&] {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{image_size / 4, image_size / 4};
        setrlimit(RLIMIT_FSIZE, &limit);
        _exit(static_cast<int>(recomp::select_rom(folder / "pick.z64", u8"store-fail")));
    });
    ASSERT_TRUE(child.exited);
    EXPECT_EQ(child.status, static_cast<int>(RomCheck::store_failed));
    EXPECT_EQ(rom_fixtures::read_bytes(stored_path(u8"store-fail")), earlier);
    EXPECT_EQ(std::distance(fs::directory_iterator(config.path()), fs::directory_iterator()), 1);

    // Without the limit the same store goes through and replaces it.
    EXPECT_EQ(recomp::select_rom(folder / "pick.z64", u8"store-fail"), RomCheck::accepted);
    EXPECT_EQ(rom_fixtures::read_bytes(stored_path(u8"store-fail")), good().bytes);
}

TEST(GameRegistry, FirstRegistrationOfAnIdWins) {
    recomp::GameEntry first = make_entry(u8"twice", 0, false);
    first.display_name = "First";
    recomp::GameEntry second = first;
    second.display_name = "Second";
    second.rom_digest = 1;
    recomp::register_game(first);
    recomp::register_game(second);
    const recomp::GameEntry* entry = recomp::find_game_entry(u8"twice");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->display_name, "First");
    EXPECT_EQ(entry->rom_digest, good().digest);
    EXPECT_EQ(narrow(entry->stored_filename()), "twice.z64");
    EXPECT_EQ(recomp::find_game_entry(u8"nobody"), nullptr);
}

TEST(GameRegistry, EmptyDisplayNameEndsTheProcess) {
    auto result = dwg::test::run_in_child([] {
        recomp::GameEntry entry = make_entry(u8"nameless", 0, false);
        entry.display_name.clear();
        recomp::register_game(entry);
    });
    ASSERT_TRUE(result.exited);
    EXPECT_EQ(result.status, 1);
    const std::string expected = "Game display name was not set.\n"
                                 "Exiting with exit status '1'. Function register_game, at file "
                                 "lib/R64AdazizIvazavo/libruntime/src/game_registry.cpp:";
    EXPECT_EQ(result.err.substr(0, expected.size()), expected);
    EXPECT_EQ(recomp::find_game_entry(u8"nameless"), nullptr);
}

TEST(GameRegistry, CurrentGameQueries) {
    EXPECT_THROW(recomp::current_game_id(), std::bad_optional_access);
    EXPECT_THROW(recomp::current_mod_game_id(), std::bad_optional_access);

    // An entry that names a mod game id registers it with the mod registry, this test's own.
    mod_double::Registry& registry = mod_double::install();
    struct Uninstall {
        ~Uninstall() { recomp::mods::uninstall_mod_system_for_testing(); }
    } uninstall;
    recomp::GameEntry modded = make_entry(u8"modded", 0, false);
    modded.mod_game_id = "starmoor";
    recomp::register_game(modded);
    EXPECT_TRUE(registry.has_game("starmoor"));
    EXPECT_FALSE(registry.has_game(""));
    recomp::set_current_game(u8"modded");
    EXPECT_EQ(narrow(recomp::current_game_id()), "modded");
    EXPECT_EQ(recomp::current_mod_game_id(), "starmoor");
    recomp::set_current_game(std::nullopt);
    EXPECT_THROW(recomp::current_game_id(), std::bad_optional_access);
}

// The save type as the process starts, read while the program loads: other tests set their own.
const recomp::SaveType start_save_type = recomp::get_save_type();

TEST(GameRegistry, SaveTypeAllowsItsMedia) {
    struct Case {
        recomp::SaveType type;
        bool eeprom, sram, flash;
    };
    using T = recomp::SaveType;
    const Case cases[] = {
        {T::None, false, false, false},  {T::Eep4k, true, false, false},    {T::Eep16k, true, false, false},
        {T::Sram, false, true, false},   {T::Flashram, false, false, true}, {T::AllowAll, true, true, true},
        {static_cast<T>(6), false, false, false},
    };
    EXPECT_EQ(start_save_type, T::None);
    for (const auto& c : cases) {
        recomp::set_save_type(c.type);
        EXPECT_EQ(recomp::get_save_type(), c.type);
        EXPECT_EQ(recomp::eeprom_allowed(), c.eeprom) << static_cast<int>(c.type);
        EXPECT_EQ(recomp::sram_allowed(), c.sram) << static_cast<int>(c.type);
        EXPECT_EQ(recomp::flashram_allowed(), c.flash) << static_cast<int>(c.type);
    }
}

// Every outcome of the check has both of its texts: the shell's reason, and the launcher's message for
// every refusal; the accepted ROM and codes outside the enumeration have no message.
TEST(RomCheckTexts, EveryOutcomeHasItsReasonAndEveryRefusalItsMessage) {
    for (int code = 0; code <= static_cast<int>(RomCheck::store_failed); ++code) {
        SCOPED_TRACE(code);
        const recomp::RomCheckTexts texts = recomp::rom_check_texts(code);
        EXPECT_FALSE(texts.reason.empty());
        EXPECT_EQ(texts.message.has_value(), code != static_cast<int>(RomCheck::accepted));
        EXPECT_FALSE(texts.message.value_or("-").empty());
    }
    for (const int outside : {-1, static_cast<int>(RomCheck::store_failed) + 1}) {
        SCOPED_TRACE(outside);
        EXPECT_EQ(recomp::rom_check_texts(outside).reason, "the ROM could not be validated");
        EXPECT_FALSE(recomp::rom_check_texts(outside).message.has_value());
    }
}

} // namespace
