// The texture-replacement tools of a texture tile in headless overlay frames, over a texture cache on
// the recording driver with packs written here, and the open dialog answered by a stand-in portal.
// A modal popup ends the frame's text log when it ends, so popups are told apart by their buttons.

#include "imgui_frames.hpp"

#include "re64/tools/debugger_call_details.hpp"
#include "re64/tools/file_dialog.hpp"
#include "re64/textures/texture_cache.hpp"

#include "texture_cache_support.hpp"
#include "texture_pack_support.hpp"

#include "test_support/files.hpp"
#include "test_support/portal_bus.hpp"
#include "test_support/run_program.hpp"
#include "test_support/scoped_environment.hpp"

#include <SDL2/SDL.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using RE64::ReplacementOperation;
using RE64::ReplacementShift;
using testing::HasSubstr;
using testing::Not;
using texture_pack_test::pngImage;
using texture_pack_test::writeDatabase;
using texture_pack_test::writeFile;

constexpr uint64_t ToolHash = 0x1234;

class ReplacementTools : public testing::Test {
protected:
    static void SetUpTestSuite() { portal = std::make_unique<dwg::test::PortalBus>(); }
    static void TearDownTestSuite() { portal.reset(); }
    void SetUp() override {
        RE64::FileDialog::initialize();
        rig = std::make_unique<texture_cache_test::CacheRig>(texture_cache_test::sharedQueueGPU());
        rig->cache->setReplacementPoolMaxSize(uint64_t(1) << 30);
    }
    void TearDown() override {
        rig.reset();
        RE64::FileDialog::finish();
    }

    // A folder pack whose database lists `entries` under `hashVersion`, with an image for each.
    fs::path writePack(const std::string& name, const std::vector<texture_pack_test::Entry>& entries,
                       uint32_t hashVersion = 6) {
        const fs::path pack = folder.path() / name;
        writeDatabase(pack, entries, hashVersion);
        for (const texture_pack_test::Entry& entry : entries) {
            writeFile(pack / (entry.path + ".png"), pngImage(8, 8, 1));
        }
        return pack;
    }
    void load(const std::vector<fs::path>& packs) {
        std::vector<RE64::ReplacementDirectory> directories;
        for (const fs::path& path : packs) {
            directories.push_back({path, "", true});
        }
        ASSERT_TRUE(cache().loadReplacementDirectories(directories)) << cache().replacementLoadError();
    }
    RE64::TextureCache& cache() { return *rig->cache; }
    std::string databaseJson() {
        return cache().readReplacementMap([](const RE64::ReplacementMap& map) {
            nlohmann::json json;
            to_json(json, map.database);
            return json.dump();
        });
    }

    // The tools of one tile, in the tile's own ID scope.
    std::function<void()> body(RE64::TextureCache* textureCache, ReplacementShift shift = ReplacementShift::None) {
        return [textureCache, shift] {
            ImGui::PushID(0);
            RE64::drawDebuggerReplacementTools(textureCache, ToolHash, shift);
            ImGui::PopID();
        };
    }
    std::function<void()> body(ReplacementShift shift = ReplacementShift::None) { return body(rig->cache.get(), shift); }

    static void answer(const fs::path& path) {
        portal->set_answer(nlohmann::json{{"response", 0}, {"uris", {"file://" + path.string()}}}.dump());
    }

    static inline std::unique_ptr<dwg::test::PortalBus> portal;
    dwg::test::ScopedEnvironment bus{"DBUS_SESSION_BUS_ADDRESS", portal->address()};
    dwg::test::TempFolder folder{"replacement-tools"};
    std::unique_ptr<texture_cache_test::CacheRig> rig;
    re64_test::ImGuiFrames frames;
};

// The hash as 16 digits, and copied without "0x" through SDL's clipboard on the X server.
TEST_F(ReplacementTools, HashTextAndCopyHash) {
    // A stand-in cache: no pack to edit, so no "Replace".
    std::string text = frames.frame(body(nullptr));
    EXPECT_THAT(text, HasSubstr("Hash: 0x0000000000001234 [ Copy hash ]"));
    EXPECT_FALSE(frames.has("Replace"));

    text = frames.frame(body());
    EXPECT_THAT(text, HasSubstr("Hash: 0x0000000000001234 [ Replace ] [ Copy hash ]"));
    EXPECT_THAT(text, Not(HasSubstr("Replacement:")));

    dwg::test::ScopedEnvironment driver{"SDL_VIDEODRIVER", "x11"};
    ASSERT_EQ(SDL_Init(SDL_INIT_VIDEO), 0) << SDL_GetError();
    frames.click("Copy hash", body(nullptr));
    char* copied = SDL_GetClipboardText();
    EXPECT_STREQ(copied, "0000000000001234");
    SDL_free(copied);
    SDL_Quit();
}

// An archive pack is read but not edited: "Replace" explains, the properties show disabled.
TEST_F(ReplacementTools, AnArchivePackOnlyExplains) {
    const fs::path source = writePack("source", {{ToolHash, "e/tile", "stall", 0, "half"}});
    const fs::path archive = folder.path() / "pack.rtz";
    const dwg::test::ProgramResult zipped =
        dwg::test::run_program({DWG_PYTHON3, RE64_MAKE_PACK_ZIP, source.string(), archive.string(), "deflated"});
    ASSERT_TRUE(zipped.exited && zipped.status == 0) << zipped.err;
    load({archive});
    const std::string before = databaseJson();

    std::string text = frames.frame(body());
    EXPECT_THAT(text, HasSubstr("Replacement: e/tile.png\n"));
    EXPECT_THAT(text, HasSubstr("{ Half } Shift\n{ Stall } Operation\n"));
    EXPECT_THAT(text, HasSubstr("Properties can only be edited when loading a texture pack as a single directory."));

    portal->set_answer(R"({"response": 1})");
    frames.click("Replace", body());
    frames.frame(body());
    EXPECT_TRUE(frames.has("Close##replaceDirectoryOnly"));
    EXPECT_FALSE(frames.has("Close##replaceOutdated"));
    EXPECT_FALSE(frames.has("Close##replaceError"));
    EXPECT_EQ(portal->last_request(), "") << "no dialog";

    frames.click("Close##replaceDirectoryOnly", body());
    frames.frame(body());
    EXPECT_FALSE(frames.has("Close##replaceDirectoryOnly"));

    // Disabled: the combo does not open.
    frames.click("Shift", body());
    frames.frame(body());
    EXPECT_FALSE(frames.has("None"));
    EXPECT_EQ(databaseJson(), before);
}

// A folder pack: version 5 asks for the hasher tool first, version 6 asks for an image and records
// the file inside the pack with the tile's shift.
TEST_F(ReplacementTools, ReplaceByHashVersion) {
    const fs::path old = writePack("old", {}, 5);
    writeFile(old / "textures/a.png", pngImage(8, 8, 2));
    load({old});
    portal->set_answer(R"({"response": 1})");
    frames.click("Replace", body());
    frames.frame(body());
    EXPECT_TRUE(frames.has("Close##replaceOutdated"));
    EXPECT_FALSE(frames.has("Close##replaceDirectoryOnly"));
    EXPECT_EQ(portal->last_request(), "") << "no dialog";
    frames.click("Close##replaceOutdated", body());

    const fs::path pack = writePack("pack", {});
    writeFile(pack / "textures/a.png", pngImage(8, 8, 2));
    load({pack});
    answer(pack / "textures/a.png");
    frames.click("Replace", body(ReplacementShift::Auto));
    const nlohmann::json request = nlohmann::json::parse(portal->last_request());
    EXPECT_EQ(request["method"], "OpenFile");
    EXPECT_EQ(request["options"]["filters"], nlohmann::json::parse(R"([["Image Files", [[0, "*.dds"], [0, "*.png"]]]])"));
    std::string text = frames.frame(body());
    EXPECT_THAT(text, HasSubstr("Replacement: textures/a.png\n"));
    EXPECT_THAT(text, HasSubstr("{ Auto } Shift\n"));
    EXPECT_THAT(text, Not(HasSubstr("Properties can only be edited")));

    ASSERT_TRUE(cache().saveReplacementDatabase());
    std::ifstream file(pack / "re64.json");
    const nlohmann::json saved = nlohmann::json::parse(file);
    ASSERT_EQ(saved["textures"].size(), 1u);
    EXPECT_EQ(saved["textures"][0]["hashes"]["re64"], "0000000000001234");
    EXPECT_EQ(saved["textures"][0]["path"], "textures/a");
    EXPECT_EQ(saved["textures"][0]["shift"], "auto");
}

// What "Replace" refuses opens "Replace error" and changes nothing; a cancel does nothing at all.
TEST_F(ReplacementTools, AFileTheCacheCannotTakeIsAnError) {
    const fs::path pack = writePack("pack", {});
    writeFile(pack / "textures/text.png", {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'});
    writeFile(folder.path() / "beside.png", pngImage(8, 8, 3));
    load({pack});
    const std::string before = databaseJson();

    const struct {
        const char* what;
        fs::path chosen; // empty: cancelled
        bool error;
    } cases[] = {
        {"a file beside the pack", folder.path() / "beside.png", true},
        {"a file inside the pack that is no image", pack / "textures/text.png", true},
        {"a cancelled dialog", {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.chosen.empty()) {
            portal->set_answer(R"({"response": 1})");
        } else {
            answer(c.chosen);
        }
        frames.click("Replace", body());
        EXPECT_NE(portal->last_request(), "");
        frames.frame(body());
        EXPECT_EQ(frames.has("Close##replaceError"), c.error);
        if (c.error) {
            frames.click("Close##replaceError", body());
        }
        const std::string text = frames.frame(body());
        EXPECT_FALSE(frames.has("Close##replaceError"));
        EXPECT_THAT(text, HasSubstr("Hash: 0x0000000000001234"));
        EXPECT_THAT(text, Not(HasSubstr("Replacement:")));
        EXPECT_EQ(databaseJson(), before);
    }
}

// The entry of the pack loaded last wins; a combo's choice reaches the database and shows next frame.
TEST_F(ReplacementTools, LastPackEntryAndComboEdits) {
    const fs::path first = writePack("first", {{ToolHash, "first/tile", "stall", 0, "none"}});
    const fs::path second = writePack("second", {{ToolHash, "second/tile", "stream", 0, "half"}});
    load({first, second});
    std::string text = frames.frame(body());
    EXPECT_THAT(text, HasSubstr("Replacement: second/tile.png\n{ Half } Shift\n{ Stream } Operation\n"));
    EXPECT_THAT(text, HasSubstr("Properties can only be edited"));

    load({first});
    text = frames.frame(body());
    EXPECT_THAT(text, HasSubstr("Replacement: first/tile.png\n{ None } Shift\n{ Stall } Operation"));
    frames.click("Shift", body());
    frames.click("Half", body());
    frames.click("Operation", body());
    frames.click("Preload", body());
    text = frames.frame(body());
    EXPECT_THAT(text, HasSubstr("Replacement: first/tile.png\n{ Half } Shift\n{ Preload } Operation"));
    {
        const RE64::ReplacementTexture entry = cache().readReplacementMap(
            [](const RE64::ReplacementMap& map) { return map.database.getReplacement(ToolHash); });
        EXPECT_EQ(entry.shift, ReplacementShift::Half);
        EXPECT_EQ(entry.operation, ReplacementOperation::Preload);
    }
}

} // namespace
