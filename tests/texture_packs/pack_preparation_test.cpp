// Pack preparation over the test cartridge, in temporary application folders, with the cartridge
// profile's pack identity (measured by the identity tool at build time) and copies of it with wrong
// values: building, reusing a genuine pack, refusing a pack that is not the identity's, receipts,
// locations, progress, stops and a publication that is not durable.

#include <gtest/gtest.h>

#include <cinttypes>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <filebytes/replace_file.hpp>

#include "cart_profile.hpp"
#include "file_identity.hpp"
#include "test_support/files.hpp"
#include "test_support/run_program.hpp"
#include "texture_packs/pack_preparation.hpp"

namespace {

namespace fs = std::filesystem;
namespace tex = dwg::textures;
using dwg::profile::GameProfile;

constexpr const char* link_refusal = "Enhanced texture cache must contain regular files and directories, not links";

const std::vector<uint8_t>& cart_rom() {
    static const std::vector<uint8_t> rom = dwg::test::read_file_bytes(fs::path(DWG_TEST_CART_DIR) / "cart.z64");
    return rom;
}

// The pack the identity tool wrote from the cartridge at build time: the genuine pack.
fs::path genuine_pack() { return fs::path(DWG_TEST_CART_DIR) / "texture_pack.rtz"; }

std::string hex16(uint64_t value) {
    char text[17];
    std::snprintf(text, sizeof text, "%016" PRIx64, value);
    return text;
}

using Identity = texture_test::FileIdentity;

// One temporary application folder.
class PackPreparation : public testing::Test {
protected:
    const GameProfile& game = dwg::test_cartridge::cart_profile();
    dwg::test::TempFolder app{"pack-preparation"};

    fs::path textures() const { return app.path() / "cache" / "textures"; }
    fs::path pack() const { return textures() / "coordinate-v7.rtz"; }
    fs::path receipt() const { return textures() / "coordinate-v7.installed"; }

    void install_genuine_pack() {
        fs::create_directories(textures());
        fs::copy_file(genuine_pack(), pack());
    }

    std::string expected_receipt(const GameProfile& profile) const {
        return "DWG textures v7\n" + std::to_string(profile.enhanced_pack->size) + "\n" +
               hex16(profile.enhanced_pack->xxh3) + "\n" +
               std::to_string(fs::last_write_time(pack()).time_since_epoch().count()) + "\n";
    }

    // Nothing the atomic writes leave behind when they fail.
    std::vector<std::string> leftovers() const {
        std::vector<std::string> names;
        if (!fs::exists(textures())) return names;
        for (const fs::directory_entry& e : fs::directory_iterator(textures())) {
            const std::string name = e.path().filename().string();
            if (name.find(".stream-") != std::string::npos || name.find(".tmp-") != std::string::npos) names.push_back(name);
        }
        return names;
    }

    fs::path prepare(const GameProfile& profile, std::stop_token stop = {}, const tex::ProgressCallback& progress = {},
                     const tex::EntryCountCallback& entries = {}) {
        return tex::prepare_pack(profile, cart_rom(), app.path(), entries, stop, progress);
    }

    static std::string failure(const std::function<void()>& body) {
        try {
            body();
        } catch (const tex::PreparationCancelled&) {
            return "cancelled";
        } catch (const std::exception& e) {
            return e.what();
        }
        return "no failure";
    }
};

// Nothing installed: an old pack of another identity is checked, the new pack built, verified,
// published and recorded; the line's bytes and hash are stat's and xxhsum's.
TEST_F(PackPreparation, BuildsVerifiesPublishesAndRecordsWithProgressInPhases) {
    fs::create_directories(textures());
    { std::ofstream(pack(), std::ios::binary) << std::string(200000, 'x'); }
    std::vector<tex::PreparationProgress> reports;
    std::vector<uint64_t> entries;
    testing::internal::CaptureStderr();
    const fs::path result = prepare(game, {}, [&](const tex::PreparationProgress& p) { reports.push_back(p); },
                                    [&](uint64_t n) { entries.push_back(n); });
    const std::string lines = testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, pack());
    EXPECT_EQ(tex::installed_pack(game, app.path()), pack());
    EXPECT_EQ(dwg::test::read_file_text(receipt()), expected_receipt(game));

    const dwg::test::ProgramResult size = dwg::test::run_program({"stat", "-c", "%s", pack().string()});
    const dwg::test::ProgramResult digest = dwg::test::run_program({"xxhsum", "-H3", pack().string()});
    const std::string xxh3 = digest.out.substr(digest.out.rfind(' ') + 1, 16);
    EXPECT_EQ(lines, "DWG_TEXTURE_RECONSTRUCTION revision=7 preparing=all-original-banks\n"
                     "DWG_TEXTURE_RECONSTRUCTION revision=7 bytes=" + size.out.substr(0, size.out.size() - 1) +
                         " hash=" + xxh3 + " cache=published result=ready\n");
    EXPECT_EQ(xxh3, hex16(game.enhanced_pack->xxh3));

    // Phase 0 over the old pack, phase 1 with total 0, phase 2 up to the identity's size; in order.
    ASSERT_FALSE(reports.empty());
    uint32_t phase = 0;
    uint64_t last = 0;
    for (const tex::PreparationProgress& p : reports) {
        ASSERT_GE(p.phase, phase);
        if (p.phase != phase) last = 0;
        phase = p.phase;
        EXPECT_GE(p.completed, last);
        last = p.completed;
        EXPECT_EQ(p.total, p.phase == 0 ? 200000u : p.phase == 1 ? 0u : game.enhanced_pack->size);
    }
    EXPECT_EQ(reports.front().phase, 0u);
    EXPECT_EQ(reports.back().phase, 2u);
    EXPECT_EQ(reports.back().completed, game.enhanced_pack->size);
    ASSERT_FALSE(entries.empty());
    EXPECT_EQ(entries.front(), 0u);
    EXPECT_TRUE(leftovers().empty());
}

// A genuine pack without a receipt is re-hashed, not rebuilt: the same file, a receipt, "verified".
TEST_F(PackPreparation, AGenuinePackWithoutReceiptIsVerifiedNotRebuilt) {
    install_genuine_pack();
    const Identity before = Identity::of(pack());
    EXPECT_EQ(tex::installed_pack(game, app.path()), fs::path());
    testing::internal::CaptureStderr();
    EXPECT_EQ(prepare(game), pack());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "DWG_TEXTURE_RECONSTRUCTION revision=7 cache=verified result=ready\n");
    EXPECT_TRUE(Identity::of(pack()) == before);
    EXPECT_EQ(tex::installed_pack(game, app.path()), pack());
    EXPECT_EQ(dwg::test::read_file_text(receipt()), expected_receipt(game));
}

// A written pack that differs from the identity is refused; the old pack and receipt stay.
TEST_F(PackPreparation, APackThatIsNotTheIdentitysKeepsTheOldPackAndReceipt) {
    install_genuine_pack();
    tex::record_pack_installation(game, app.path());
    const Identity pack_before = Identity::of(pack());
    const std::string receipt_before = dwg::test::read_file_text(receipt());
    GameProfile wrong = game;
    wrong.enhanced_pack->xxh3 ^= 1;
    EXPECT_EQ(failure([&] { prepare(wrong); }),
              "Generated reconstruction archive does not match the verified release identity");
    EXPECT_TRUE(Identity::of(pack()) == pack_before);
    EXPECT_EQ(dwg::test::read_file_text(receipt()), receipt_before);
    EXPECT_EQ(tex::installed_pack(game, app.path()), pack());
    EXPECT_TRUE(leftovers().empty());
}

// The production profile carries no pack identity: preparation refuses at once, naming it, and
// nothing is created; nothing is installed for it.
TEST_F(PackPreparation, AProfileWithoutThePackIdentityRefusesAtOnce) {
    const GameProfile& production = dwg::profile::production_profile();
    const std::string message = failure([&] { prepare(production); });
    EXPECT_NE(message.find("enhanced_pack"), std::string::npos) << message;
    EXPECT_TRUE(fs::is_empty(app.path()));
    install_genuine_pack();
    tex::record_pack_installation(game, app.path());
    EXPECT_EQ(tex::installed_pack(production, app.path()), fs::path());
    // The ROM must be the profile's.
    std::vector<uint8_t> other = cart_rom();
    other[0x1000] ^= 1;
    EXPECT_EQ(failure([&] { tex::prepare_pack(game, other, app.path(), {}, {}, {}); }),
              "Reconstruction requires the validated SMR US revision0 ROM");
}

TEST_F(PackPreparation, AReceiptMatchesOnlyThePackAsItWasRecorded) {
    install_genuine_pack();
    tex::record_pack_installation(game, app.path());
    const std::string good = dwg::test::read_file_text(receipt());
    ASSERT_EQ(good, expected_receipt(game));
    ASSERT_EQ(tex::installed_pack(game, app.path()), pack());
    struct Case {
        const char* name;
        std::string text;
    } cases[] = {
        {"a carriage return", good.substr(0, good.size() - 1) + "\r\n"},
        {"256 bytes", good + std::string(256 - good.size(), '\n')},
        {"another digest", std::string(good).replace(good.find(hex16(game.enhanced_pack->xxh3)), 16,
                                                      hex16(game.enhanced_pack->xxh3 + 1))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        { std::ofstream(receipt(), std::ios::binary | std::ios::trunc) << c.text; }
        EXPECT_EQ(tex::installed_pack(game, app.path()), fs::path());
    }
    { std::ofstream(receipt(), std::ios::binary | std::ios::trunc) << good; }
    ASSERT_EQ(tex::installed_pack(game, app.path()), pack());
    // A changed modification time makes the receipt stale until the pack is verified again.
    fs::last_write_time(pack(), fs::last_write_time(pack()) - std::chrono::seconds(5));
    EXPECT_EQ(tex::installed_pack(game, app.path()), fs::path());
    testing::internal::CaptureStderr();
    prepare(game);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("cache=verified"), std::string::npos);
    EXPECT_EQ(tex::installed_pack(game, app.path()), pack());
    // A receipt that is a folder.
    fs::remove(receipt());
    fs::create_directory(receipt());
    EXPECT_EQ(tex::installed_pack(game, app.path()), fs::path());
}

TEST_F(PackPreparation, LinksAndFilesOfTheWrongKindAreRefused) {
    dwg::test::TempFolder elsewhere("pack-preparation-elsewhere");
    fs::create_directories(elsewhere.path() / "textures");
    fs::copy_file(genuine_pack(), elsewhere.path() / "textures" / "coordinate-v7.rtz");
    struct Case {
        const char* name;
        std::function<void(const fs::path& app)> make;
    } cases[] = {
        {"cache is a link", [&](const fs::path& a) { fs::create_directory_symlink(elsewhere.path(), a / "cache"); }},
        {"textures is a link",
         [&](const fs::path& a) {
             fs::create_directory(a / "cache");
             fs::create_directory_symlink(elsewhere.path() / "textures", a / "cache" / "textures");
         }},
        {"textures is a file",
         [&](const fs::path& a) {
             fs::create_directory(a / "cache");
             std::ofstream(a / "cache" / "textures") << "x";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dwg::test::TempFolder folder("pack-preparation-case");
        c.make(folder.path());
        EXPECT_EQ(tex::installed_pack(game, folder.path()), fs::path());
        EXPECT_EQ(failure([&] { tex::prepare_pack(game, cart_rom(), folder.path(), {}, {}, {}); }), link_refusal);
        EXPECT_EQ(failure([&] { tex::remove_pack(folder.path()); }), link_refusal);
        EXPECT_EQ(failure([&] { tex::validate_pack_location(folder.path()); }), link_refusal);
    }
    EXPECT_TRUE(fs::exists(elsewhere.path() / "textures" / "coordinate-v7.rtz"));
    // An application folder whose cache cannot be looked at (it lies below a file): nothing is
    // installed, and asking does not throw.
    { std::ofstream(app.path() / "file") << "x"; }
    EXPECT_EQ(tex::installed_pack(game, app.path() / "file"), fs::path());
    EXPECT_EQ(failure([&] { tex::remove_pack(app.path() / "file"); }), link_refusal);
}

TEST_F(PackPreparation, RemovalDeletesTheReceiptAndThePackAndNothingIsNoError) {
    EXPECT_NO_THROW(tex::remove_pack(app.path()));
    EXPECT_TRUE(fs::is_empty(app.path()));
    install_genuine_pack();
    tex::record_pack_installation(game, app.path());
    tex::remove_pack(app.path());
    EXPECT_FALSE(fs::exists(pack()));
    EXPECT_FALSE(fs::exists(receipt()));
    EXPECT_TRUE(fs::is_directory(textures()));
    EXPECT_EQ(tex::installed_pack(game, app.path()), fs::path());
}

// A sparse pack larger than any the stream write publishes counts as absent: not installed, and
// preparation goes straight to building (stopped there, the file is kept).
TEST_F(PackPreparation, APackOver8GiBCountsAsAbsent) {
    fs::create_directories(textures());
    ASSERT_EQ(dwg::test::run_program({"truncate", "-s", "8589934593", pack().string()}).status, 0);
    EXPECT_EQ(tex::installed_pack(game, app.path()), fs::path());
    GameProfile huge = game;
    huge.enhanced_pack->size = 8589934593u;
    EXPECT_EQ(tex::installed_pack(huge, app.path()), fs::path()) << "no receipt";
    std::stop_source stop;
    std::vector<uint32_t> phases;
    testing::internal::CaptureStderr();
    EXPECT_EQ(failure([&] {
                  prepare(game, stop.get_token(), [&](const tex::PreparationProgress& p) {
                      phases.push_back(p.phase);
                      stop.request_stop();
                  });
              }),
              "cancelled");
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(phases, std::vector<uint32_t>{1});
    EXPECT_EQ(fs::file_size(pack()), 8589934593u);
    EXPECT_TRUE(leftovers().empty());
}

// Stops before the location check, during inspection, before recording a verified pack and during
// verification of a new one: each is PreparationCancelled, leaving the previous state.
TEST_F(PackPreparation, StopsAtEachStepLeaveThePreviousState) {
    std::stop_source early;
    early.request_stop();
    EXPECT_EQ(failure([&] { prepare(game, early.get_token()); }), "cancelled");
    EXPECT_TRUE(fs::is_empty(app.path()));

    install_genuine_pack();
    const Identity before = Identity::of(pack());
    struct Case {
        const char* name;
        std::function<bool(const tex::PreparationProgress&)> stop_at;
    } cases[] = {
        {"during inspection", [](const tex::PreparationProgress& p) { return p.phase == 0 && p.completed > 0; }},
        {"before recording", [](const tex::PreparationProgress& p) { return p.phase == 0 && p.completed == p.total; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::stop_source stop;
        EXPECT_EQ(failure([&] {
                      prepare(game, stop.get_token(), [&](const tex::PreparationProgress& p) {
                          if (c.stop_at(p)) stop.request_stop();
                      });
                  }),
                  "cancelled");
        EXPECT_FALSE(fs::exists(receipt()));
        EXPECT_TRUE(Identity::of(pack()) == before);
    }

    // During the verification of a new pack (the old one is not the identity's): the temporary file
    // goes, the old pack stays.
    GameProfile wrong = game;
    wrong.enhanced_pack->xxh3 ^= 1;
    std::stop_source stop;
    testing::internal::CaptureStderr();
    EXPECT_EQ(failure([&] {
                  prepare(wrong, stop.get_token(), [&](const tex::PreparationProgress& p) {
                      if (p.phase == 2 && p.completed > 0) stop.request_stop();
                  });
              }),
              "cancelled");
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(Identity::of(pack()) == before);
    EXPECT_FALSE(fs::exists(receipt()));
    EXPECT_TRUE(leftovers().empty());
}

// The folder syncs fail: the pack and receipt are in place, and each write's warning is printed
// once behind its prefix.
TEST_F(PackPreparation, APublicationThatIsNotDurableStillInstalls) {
    struct Reset {
        ~Reset() { filebytes::fail_replace_step_for_testing(filebytes::ReplaceStep::none); }
    } reset;
    filebytes::fail_replace_step_for_testing(filebytes::ReplaceStep::sync_folder);
    testing::internal::CaptureStderr();
    EXPECT_EQ(prepare(game), pack());
    const std::string lines = testing::internal::GetCapturedStderr();
    EXPECT_EQ(tex::installed_pack(game, app.path()), pack());
    const std::string stream_warning = "DWG_TEXTURE_RECONSTRUCTION Cache published but directory durability sync failed\n";
    const std::string receipt_warning = "Enhanced textures: File replaced, but directory durability sync failed\n";
    EXPECT_NE(lines.find(stream_warning), std::string::npos) << lines;
    EXPECT_EQ(lines.find(stream_warning), lines.rfind(stream_warning));
    EXPECT_NE(lines.find(receipt_warning), std::string::npos) << lines;
    EXPECT_EQ(lines.find(receipt_warning), lines.rfind(receipt_warning));
    EXPECT_NE(lines.find("cache=published result=ready"), std::string::npos);
}

} // namespace
