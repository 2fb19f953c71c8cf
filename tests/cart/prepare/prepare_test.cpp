// Native module preparation over the test cartridge in a temporary application folder: the module
// build's stages and tool command lines (recorded by a fake kit), the receipt, the cache decisions,
// the refusals and the failure prompts. Every preparation runs in a child process of its own, as a
// program start does: a process loads its module once and keeps it.
#include "cart_files.hpp"
#include "cart_profile.hpp"
#include "cart_start.hpp"
#include "fake_kit.hpp"
#include "sync_services.hpp"

#include "definitions_record.hpp"
#include "local_aot/files.hpp"
#include "local_aot/prepare.hpp"
#include "native_hud/native_data.hpp"

#include "test_support/child_process.hpp"
#include "test_support/run_program.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

namespace cart_test {

using namespace dwg::test_cartridge;
namespace {

namespace fs = std::filesystem;
using dwg::local_aot::ButtonStyle;

constexpr char kFailureHeader[] = "Native code setup failed";
constexpr char kFailureLead[] = "Native code setup did not finish. No existing game data was changed.\n\n";

// The kit handed to the profile; set before each preparation.
std::vector<std::uint8_t> kit_bytes;
std::span<const std::uint8_t> current_kit() { return kit_bytes; }

// Where the ROM-confirmed hook notes the size of the ROM it was given.
fs::path rom_confirmed_note;
void note_rom_confirmed(std::span<const std::uint8_t> rom) { std::ofstream(rom_confirmed_note) << rom.size(); }

// What a preparation in a child showed and printed.
struct Start {
    bool result = false;
    std::string err;                // the stderr lines
    std::vector<ShownPrompt> prompts;
    int closed = 0;
    std::vector<std::string> stages; // "<stage> <completed>/<total>" of every stage line

    bool failed_with(const std::string& message) const {
        return std::count_if(prompts.begin(), prompts.end(),
                             [&](const ShownPrompt& p) { return p.header == kFailureHeader; }) == 1 &&
               prompts.back().header == kFailureHeader && prompts.back().body == kFailureLead + message &&
               prompts.back().button == "OK" && prompts.back().style == ButtonStyle::Danger &&
               err.find("Local AOT: " + message + "\n") != std::string::npos;
    }
    bool opened(const std::string& header) const {
        return std::any_of(prompts.begin(), prompts.end(), [&](const ShownPrompt& p) { return p.header == header; });
    }
};

class Preparation : public ::testing::Test {
protected:
    void SetUp() override {
        rom_ = read_bytes(cart_dir() / "cart.z64");
        kit_ = std::make_unique<FakeKit>(scratch_.path());
        use_kit(kit_->archive(), kit_->identity());
        app_ = app_folder_.path() / "app";
    }

    void use_kit(const std::vector<std::uint8_t>& archive, const std::string& identity) {
        kit_bytes = archive;
        identity_ = identity;
        profile_ = cart_profile();
        profile_.kit = {current_kit, identity_};
    }

    fs::path cache() const { return app_ / "cache" / "local-aot" / identity_; }

    // One program start: prepare in a child, with the UI double steered by `steer`.
    Start start(std::span<const std::uint8_t> rom, std::function<void(SyncServices&)> steer = {},
                std::function<void(const fs::path&, dwg::local_aot::Progress&, bool)> clear = {}) {
        const fs::path report = scratch_.path() / "report.bin";
        fs::remove(report);
        const auto child = dwg::test::run_in_child([&] {
            SyncServices services;
            if (steer) steer(services);
            dwg::local_aot::configure_preparation({&profile_, &services, app_, clear, cart_forwarders()});
            const bool ok = dwg::local_aot::prepare(rom);
            std::ofstream out(report, std::ios::binary);
            out << ok << '\n' << services.closed << '\n' << services.prompts.size() << '\n';
            for (const ShownPrompt& p : services.prompts) {
                out << p.header.size() << ' ' << p.header << p.body.size() << ' ' << p.body << p.button.size() << ' '
                    << p.button << static_cast<int>(p.style) << '\n';
            }
            out.flush();
            std::fflush(stderr);
            _exit(0);
        });
        EXPECT_TRUE(child.exited && child.status == 0) << child.err;
        Start result;
        result.err = child.err;
        std::ifstream in(report, std::ios::binary);
        size_t count = 0;
        in >> result.result >> result.closed >> count;
        auto field = [&] {
            size_t size = 0;
            in >> size;
            in.get();
            std::string text(size, '\0');
            in.read(text.data(), static_cast<std::streamsize>(size));
            return text;
        };
        for (size_t i = 0; i < count; ++i) {
            ShownPrompt p;
            p.header = field();
            p.body = field();
            p.button = field();
            int style = 0;
            in >> style;
            p.style = static_cast<ButtonStyle>(style);
            result.prompts.push_back(p);
        }
        std::istringstream lines(child.err);
        for (std::string line; std::getline(lines, line);) {
            const std::string lead = "DWG_LOCAL_AOT stage=";
            if (!line.starts_with(lead)) continue;
            const auto completed = line.find(" completed=");
            const auto total = line.find(" total=");
            result.stages.push_back(line.substr(lead.size(), completed - lead.size()) + " " +
                                    line.substr(completed + 11, total - completed - 11) + "/" + line.substr(total + 7));
        }
        return result;
    }
    Start start() { return start(rom_); }

    // Installs a module with a matching receipt through a first build.
    void install() {
        const Start first = start();
        ASSERT_TRUE(first.result) << first.err;
        ASSERT_NE(first.err.find("DWG_LOCAL_AOT result=compiled"), std::string::npos) << first.err;
    }

    std::string receipt() const { return read_text(cache() / "receipt.txt"); }
    bool temporaries_gone() const { return !fs::exists(cache() / "tools") && !fs::exists(cache() / "pending"); }

    TempFolder scratch_;
    TempFolder app_folder_;
    std::unique_ptr<FakeKit> kit_;
    std::vector<std::uint8_t> rom_;
    std::string identity_;
    dwg::profile::GameProfile profile_;
    fs::path app_;
};

std::vector<std::string> with_flags(std::vector<std::string> head, std::initializer_list<std::string> tail) {
    head.insert(head.end(), tail);
    return head;
}

TEST_F(Preparation, FirstStartRunsEveryToolInOrderAndWritesTheReceipt) {
    kit_->set_sources({"funcs_2.c", "funcs_10.c", "funcs_.c", "funcs_0.c", "other.c", "funcs_1.h", "funcs_3.cpp"});
    rom_confirmed_note = scratch_.path() / "rom-confirmed";
    profile_.rom_confirmed = note_rom_confirmed;
    const Start first = start();
    ASSERT_TRUE(first.result) << first.err;
    EXPECT_EQ(read_text(rom_confirmed_note), "33554432");

    // Stages in order, with the compile counter 0..N-1 of N (N = 4 generated sources + 3 glue).
    std::vector<std::string> stages;
    for (const std::string& s : first.stages) {
        if (stages.empty() || stages.back() != s) stages.push_back(s);
    }
    stages.erase(std::unique(stages.begin(), stages.end(),
                             [](const std::string& a, const std::string& b) {
                                 return a.starts_with("Preparing offline tools") && b.starts_with("Preparing offline tools");
                             }),
                 stages.end());
    EXPECT_EQ(stages, (std::vector<std::string>{
                          "Preparing offline tools 0/0", "Preparing local framebuffer shaders 0/0",
                          "Preparing local overlay metadata 0/0", "Generating local game code 0/0",
                          "Compiling native game code 0/7", "Compiling native game code 1/7",
                          "Compiling native game code 2/7", "Compiling native game code 3/7",
                          "Compiling native game code 4/7", "Compiling native game code 5/7",
                          "Compiling native game code 6/7", "Linking native game code 0/0",
                          "Removing temporary setup files 0/0"}))
        << first.err;
    EXPECT_NE(first.err.find("DWG_LOCAL_AOT result=compiled elapsed_ms="), std::string::npos);
    EXPECT_FALSE(first.opened(kFailureHeader));
    EXPECT_TRUE(first.opened("Preparing native game code"));

    // Every tool's exact command line.
    const std::string tools = (cache() / "tools").string();
    const std::string work = (cache() / "pending").string();
    std::vector<std::vector<std::string>> expected = {
        {"dxc", "-E", "PSMain", "-T", "ps_6_3", "-I", tools + "/shader", "-Fo", work + "/effects.spirv",
         work + "/effects.hlsl", "-spirv", "-fspv-target-env=vulkan1.0", "-fvk-use-dx-layout"},
        {"MipsXlat", "./cpu.toml"},
        {"RspXlat", "./rsp.toml"},
    };
    const std::vector<std::string> sources = {work + "/cpu/funcs_.c", work + "/cpu/funcs_0.c", work + "/cpu/funcs_10.c",
                                              work + "/cpu/funcs_2.c", work + "/imports.c",    work + "/rsp.cpp",
                                              work + "/module.cpp"};
    std::vector<std::string> link = {"zig", "c++", "-target", "x86_64-linux-gnu.2.28", "-o", work + "/game.so",
                                     "-shared", "-O2", "-Wl,--no-undefined"};
    for (size_t i = 0; i < sources.size(); ++i) {
        const bool c = sources[i].ends_with(".c");
        const std::string object = work + "/part-" + std::to_string(i) + ".o";
        expected.push_back(with_flags({"zig", c ? "cc" : "c++", "-target", "x86_64-linux-gnu.2.28", "-I", tools + "/include",
                                       "-I", work + "/cpu", c ? "-std=c17" : "-std=c++20", "-c", sources[i], "-o", object},
                                      {"-O2", "-DNDEBUG", "-fno-strict-aliasing", "-fexceptions", "-funwind-tables",
                                       "-msse4.1", "-frounding-math", "-ffp-contract=off", "-fvisibility=hidden", "-fPIC"}));
        link.push_back(object);
    }
    expected.push_back(link);
    EXPECT_EQ(kit_->runs(), expected);

    // The receipt: kit identity, size and SHA-256 of the installed module, and one line feed.
    const std::string module = (cache() / "game.so").string();
    const auto sum = dwg::test::run_program({"/usr/bin/sha256sum", module});
    const auto size = dwg::test::run_program({"/usr/bin/stat", "-c", "%s", module});
    ASSERT_EQ(sum.status, 0);
    ASSERT_EQ(size.status, 0);
    EXPECT_EQ(receipt(), identity_ + ":" + size.out.substr(0, size.out.size() - 1) + ":" + sum.out.substr(0, 64) + "\n");
    EXPECT_EQ(read_bytes(cache() / "game.so"), read_bytes(cart_dir() / "seed/game.so"));
    EXPECT_TRUE(temporaries_gone());
    EXPECT_TRUE(fs::exists(cache() / "install.lock"));
}

TEST_F(Preparation, SecondStartLoadsTheCachedModuleWithoutPromptOrTool) {
    install();
    const size_t runs = kit_->runs().size();
    const Start second = start();
    EXPECT_TRUE(second.result);
    EXPECT_NE(second.err.find("DWG_LOCAL_AOT result=cached elapsed_ms="), std::string::npos) << second.err;
    EXPECT_TRUE(second.prompts.empty());
    EXPECT_TRUE(second.stages.empty());
    EXPECT_EQ(kit_->runs().size(), runs);
}

// Each damage of the installed cache, and whether the next start still takes the cache.
TEST_F(Preparation, ReceiptAndModuleDecideBetweenHitAndSilentRebuild) {
    install();
    const std::string good = receipt();
    const std::string line = good.substr(0, good.size() - 1);
    const auto fields_of = [&](int which, const std::string& replacement) {
        std::vector<std::string> parts;
        std::istringstream in(line);
        for (std::string part; std::getline(in, part, ':');) parts.push_back(part);
        parts[which] = replacement;
        return parts[0] + ":" + parts[1] + ":" + parts[2] + "\n";
    };
    struct Case {
        const char* name;
        std::function<void()> damage;
        bool hit;
    };
    const fs::path module = cache() / "game.so";
    const auto module_bytes = read_bytes(module);
    const std::vector<Case> cases = {
        {"no final line feed", [&] { write_bytes(cache() / "receipt.txt", {line.begin(), line.end()}); }, true},
        {"a second line", [&] { const std::string t = good + "more\n"; write_bytes(cache() / "receipt.txt", {t.begin(), t.end()}); }, false},
        {"a trailing byte", [&] { const std::string t = good + "x"; write_bytes(cache() / "receipt.txt", {t.begin(), t.end()}); }, false},
        {"257 bytes", [&] { const std::string t = line + std::string(257 - line.size(), '\n'); write_bytes(cache() / "receipt.txt", {t.begin(), t.end()}); }, false},
        {"another kit", [&] { const std::string t = fields_of(0, std::string(64, 'a')); write_bytes(cache() / "receipt.txt", {t.begin(), t.end()}); }, false},
        {"another size", [&] { const std::string t = fields_of(1, "1" + std::string(1, line[65])); write_bytes(cache() / "receipt.txt", {t.begin(), t.end()}); }, false},
        {"another digest", [&] { const std::string t = fields_of(2, std::string(64, '0')); write_bytes(cache() / "receipt.txt", {t.begin(), t.end()}); }, false},
        {"a module over 256 MiB", [&] { fs::resize_file(module, 0x10000001); }, false},
        {"a module failing validation",
         [&] {
             // The receipt names the broken module, so only the loader can turn it down.
             std::vector<std::uint8_t> broken = module_bytes;
             broken[0] = 0;
             write_bytes(module, broken);
             const std::string t = dwg::local_aot::checksum(module, identity_) + "\n";
             write_bytes(cache() / "receipt.txt", {t.begin(), t.end()});
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.damage();
        const size_t runs = kit_->runs().size();
        const Start next = start();
        EXPECT_TRUE(next.result) << next.err;
        EXPECT_FALSE(next.opened(kFailureHeader));
        if (c.hit) {
            EXPECT_NE(next.err.find("result=cached"), std::string::npos) << next.err;
            EXPECT_EQ(kit_->runs().size(), runs);
        } else {
            EXPECT_NE(next.err.find("result=compiled"), std::string::npos) << next.err;
            EXPECT_GT(kit_->runs().size(), runs);
            EXPECT_EQ(receipt(), good);
            EXPECT_EQ(read_bytes(module), module_bytes);
        }
        write_bytes(cache() / "receipt.txt", {good.begin(), good.end()});
    }
}

TEST_F(Preparation, LeftoversGoWithTheirOwnStageEvenOnAHit) {
    install();
    for (const char* leftover : {"tools", "pending"}) {
        SCOPED_TRACE(leftover);
        fs::create_directories(cache() / leftover / "deep");
        write_bytes(cache() / leftover / "deep" / "file", {1, 2, 3});
        const Start next = start();
        EXPECT_TRUE(next.result);
        EXPECT_EQ(next.stages, std::vector<std::string>{"Removing interrupted setup files 0/0"});
        EXPECT_NE(next.err.find("result=cached"), std::string::npos) << next.err;
        EXPECT_TRUE(next.opened("Preparing native game code"));
        EXPECT_EQ(next.closed, 1);
        EXPECT_TRUE(temporaries_gone());
    }
    write_bytes(cache() / "pending", {1});
    const Start refused = start();
    EXPECT_FALSE(refused.result);
    EXPECT_TRUE(refused.failed_with("Invalid local compilation staging directory")) << refused.err;
}

TEST_F(Preparation, LinksAndWrongTypesInTheCacheAreRefused) {
    install();
    const std::string receipt_before = receipt();
    const fs::path elsewhere = scratch_.path() / "elsewhere";
    fs::create_directories(elsewhere);
    struct Case {
        const char* entry;
        const char* message;
    };
    for (const Case& c : {Case{"game.so", "Local compilation cache contains a symbolic link"},
                          Case{"receipt.txt", "Local compilation cache contains a symbolic link"},
                          Case{"tools", "Local compilation cache contains a symbolic link"},
                          Case{"pending", "Local compilation cache contains a symbolic link"},
                          Case{"compiler.log", "Local compilation cache contains a symbolic link"},
                          Case{"install.lock", "Cannot open local compilation lock"}}) {
        SCOPED_TRACE(c.entry);
        const fs::path entry = cache() / c.entry;
        const fs::path kept = scratch_.path() / "kept";
        if (fs::exists(entry)) fs::rename(entry, kept);
        fs::create_symlink(elsewhere / c.entry, entry);
        if (std::string(c.entry) == "compiler.log") {
            // Checked only when a build starts.
            write_bytes(cache() / "receipt.txt", {'x'});
        }
        const Start next = start();
        EXPECT_FALSE(next.result);
        EXPECT_TRUE(next.failed_with(c.message)) << next.err;
        fs::remove(entry);
        if (fs::exists(kept)) fs::rename(kept, entry);
        write_bytes(cache() / "receipt.txt", {receipt_before.begin(), receipt_before.end()});
    }

    // A link anywhere on the way to the cache folder.
    fs::rename(app_ / "cache", scratch_.path() / "real-cache");
    fs::create_directory_symlink(scratch_.path() / "real-cache", app_ / "cache");
    const Start linked = start();
    EXPECT_TRUE(linked.failed_with("Local compilation cache contains a symbolic link")) << linked.err;
    fs::remove(app_ / "cache");
    fs::rename(scratch_.path() / "real-cache", app_ / "cache");

    // A folder where the module belongs, after the progress prompt opened (and closed again).
    fs::rename(cache() / "game.so", scratch_.path() / "game.so");
    fs::create_directory(cache() / "game.so");
    const Start folder = start();
    EXPECT_TRUE(folder.failed_with("The local module cache contains an unexpected file type")) << folder.err;
    EXPECT_TRUE(folder.opened("Preparing native game code"));
    EXPECT_EQ(folder.closed, 1);
}

TEST_F(Preparation, ALockHeldElsewhereAndAChangedRomTouchNothing) {
    install();
    const auto listing = [&] {
        std::vector<std::string> names;
        for (const auto& e : fs::recursive_directory_iterator(app_)) names.push_back(e.path().string());
        std::sort(names.begin(), names.end());
        return names;
    };
    const auto before = listing();
    const auto receipt_before = receipt();
    // A second process: a descriptor of our own, which flock treats as another holder.
    const int held = ::open((cache() / "install.lock").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    fs::remove(cache() / "receipt.txt"); // a start that would otherwise build
    const Start locked = start();
    ::close(held);
    EXPECT_FALSE(locked.result);
    EXPECT_TRUE(locked.failed_with("Another Duskwing instance is preparing this installation")) << locked.err;
    EXPECT_FALSE(locked.opened("Preparing native game code"));
    write_bytes(cache() / "receipt.txt", {receipt_before.begin(), receipt_before.end()});
    EXPECT_EQ(listing(), before);

    // One changed byte of the ROM fails before the application folder gets anything.
    fs::remove_all(app_);
    std::vector<std::uint8_t> changed = rom_;
    changed[0x1234] ^= 1;
    const Start wrong = start(changed);
    EXPECT_FALSE(wrong.result);
    EXPECT_TRUE(wrong.failed_with("The ROM does not match Starmoor North America revision 0")) << wrong.err;
    EXPECT_FALSE(fs::exists(app_));
}

TEST_F(Preparation, AFailingToolLeavesTheInstalledModuleAndShowsTheLogTail) {
    install();
    const std::string receipt_before = receipt();
    fs::remove(cache() / "receipt.txt"); // force a build; an absent receipt stays absent
    const auto module_before = read_bytes(cache() / "game.so");
    kit_->set_failure("compile");
    const Start failed = start();
    EXPECT_FALSE(failed.result);
    ASSERT_FALSE(failed.prompts.empty());
    const std::string body = failed.prompts.back().body;
    const std::string lead = std::string(kFailureLead) + "Offline tool zig exited with status 3\n\n";
    EXPECT_TRUE(body.starts_with(lead)) << body;
    EXPECT_TRUE(body.ends_with("fake compiler: error in the second source\n")) << body;
    EXPECT_TRUE(failed.failed_with(body.substr(std::string(kFailureLead).size())));
    EXPECT_TRUE(temporaries_gone());
    EXPECT_EQ(read_bytes(cache() / "game.so"), module_before);
    EXPECT_FALSE(fs::exists(cache() / "receipt.txt"));
    EXPECT_EQ(failed.stages.back(), "Removing temporary setup files 0/0");

    // With an installed receipt that is merely stale, it too stays as it was.
    // Its last digit changed, whatever the digit was.
    const char last = receipt_before[receipt_before.size() - 2];
    const std::string stale = receipt_before.substr(0, receipt_before.size() - 2) + (last == '0' ? "1\n" : "0\n");
    write_bytes(cache() / "receipt.txt", {stale.begin(), stale.end()});
    EXPECT_FALSE(start().result);
    EXPECT_EQ(receipt(), stale);
    EXPECT_EQ(read_bytes(cache() / "game.so"), module_before);
}

// The log the failing shader compiler leaves: 5,000 zeros and a line feed, then its message.
const std::string kDxcLog = std::string(5000, '0') + "\nshader compiler failed on purpose\n";
const std::string kDxcFailure = "Offline tool dxc exited with status 4\n\n" + kDxcLog.substr(kDxcLog.size() - 4096);

TEST_F(Preparation, ALogTailIsTheLast4KiB) {
    kit_->set_failure("dxc");
    const Start failed = start();
    EXPECT_TRUE(failed.failed_with(kDxcFailure)) << failed.err;
}

TEST_F(Preparation, NoGeneratedSourceFailsAfterBothGenerators) {
    kit_->set_sources({"other.c", "funcs_1.h"});
    const Start failed = start();
    EXPECT_TRUE(failed.failed_with("Recompiler produced no local game code")) << failed.err;
    const auto runs = kit_->runs();
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[1][0], "MipsXlat");
    EXPECT_EQ(runs[2][0], "RspXlat");
    EXPECT_TRUE(temporaries_gone());
}

TEST_F(Preparation, ShaderOutputMustBe20BytesTo1MiB) {
    for (const auto& [size, accepted] : std::vector<std::pair<std::uint64_t, bool>>{
             {19, false}, {20, true}, {0x100000, true}, {0x100001, false}}) {
        SCOPED_TRACE(size);
        fs::remove_all(app_);
        kit_->set_shader_size(size);
        const Start next = start();
        EXPECT_EQ(next.result, accepted) << next.err;
        if (!accepted) {
            EXPECT_TRUE(next.failed_with("Invalid local shader output size")) << next.err;
        }
        EXPECT_TRUE(temporaries_gone());
    }
}

TEST_F(Preparation, CancelAndShutdownStopTheBuildQuietly) {
    const auto at_second_compile = [](std::function<void(SyncServices&)> stop) {
        return [stop](SyncServices& services) {
            services.on_text = [&services, stop](const std::string& text) {
                if (text.starts_with("Compiling native game code: 1 / ")) stop(services);
            };
        };
    };
    for (const auto& [name, stop] : std::vector<std::pair<const char*, std::function<void(SyncServices&)>>>{
             {"Cancel", [](SyncServices& s) { s.press_button(); }},
             {"shutdown", [](SyncServices& s) { s.stop.request_stop(); }}}) {
        SCOPED_TRACE(name);
        fs::remove_all(app_);
        write_bytes(scratch_.path() / "control/runs", {});
        const Start stopped = start(rom_, at_second_compile(stop));
        EXPECT_FALSE(stopped.result);
        EXPECT_NE(stopped.err.find("DWG_LOCAL_AOT result=cancelled\n"), std::string::npos) << stopped.err;
        EXPECT_FALSE(stopped.opened(kFailureHeader));
        EXPECT_EQ(stopped.err.find("Local AOT: "), std::string::npos);
        EXPECT_TRUE(temporaries_gone());
        EXPECT_FALSE(fs::exists(cache() / "game.so"));
        // The second compile never ran: the stop came before it.
        size_t compiles = 0;
        for (const auto& run : kit_->runs()) compiles += run[0] == "zig";
        EXPECT_EQ(compiles, 1u);
    }
}

TEST_F(Preparation, AFailedCleanupAddsItsTwoLines) {
    kit_->set_failure("dxc");
    const Start failed = start(rom_, {}, [](const fs::path& folder, dwg::local_aot::Progress& progress, bool check) {
        if (!check) throw std::runtime_error("disk went away");
        dwg::local_aot::clear_tree(folder, progress, check);
    });
    EXPECT_TRUE(failed.failed_with(kDxcFailure + "\nTemporary setup cleanup failed: disk went away"
                                   "\nCheck free space and write access, then restart to retry cleanup."))
        << failed.err;
}

TEST_F(Preparation, ProductionProfileNamesWhatItLacksBeforeTheCache) {
    profile_ = dwg::profile::production_profile();
    const Start refused = start();
    EXPECT_FALSE(refused.result);
    EXPECT_TRUE(refused.failed_with("Game profile 'production' cannot prepare native game code: it lacks the ROM "
                                    "digest, a compilation kit with the image recipe, the guest function names"))
        << refused.err;
    EXPECT_FALSE(fs::exists(app_));
}

// The cartridge carries the native HUD generator's synthetic game definitions at the game's ROM
// offsets: a preparation with the cartridge's own profile reads them through its ROM-confirmed hook,
// and afterwards get() gives the generator's golden record (before it, nothing was read).
TEST_F(Preparation, ReadsTheCartridgesGameDefinitionsOnceTheRomIsConfirmed) {
    ASSERT_EQ(profile_.rom_confirmed, &cart_rom_confirmed);
    const fs::path record = scratch_.path() / "definitions.txt";
    const auto child = dwg::test::run_in_child([&] {
        std::ofstream out(record);
        try {
            (void)dwg::native_data::get();
            out << "read before the preparation\n";
        } catch (const std::logic_error&) {
        }
        SyncServices services;
        dwg::local_aot::configure_preparation({&profile_, &services, app_, {}, cart_forwarders()});
        if (dwg::local_aot::prepare(rom_)) {
            out << dwg::test::describe_definitions(dwg::native_data::get());
        } else {
            out << "the preparation failed\n";
        }
        out.flush();
        std::fflush(stderr);
        _exit(0);
    });
    ASSERT_TRUE(child.exited && child.status == 0) << child.err;
    EXPECT_EQ(read_text(record), read_text(cart_dir() / "definitions" / "definitions.golden")) << child.err;
}

// The same cartridge with one byte of its Tribal dialogue span changed (and a profile that takes
// that image): the definitions refuse it and the preparation stops before the application folder.
TEST_F(Preparation, AChangedDialogueSpanStopsThePreparationBeforeTheCache) {
    const std::string golden = read_text(cart_dir() / "definitions" / "definitions.golden");
    const std::string lead = "\ntribal_dialogue ";
    const size_t at = golden.find(lead);
    ASSERT_NE(at, std::string::npos);
    std::vector<std::uint8_t> span;
    for (size_t i = at + lead.size(); i + 1 < golden.size() && golden[i] != '\n'; i += 2) {
        span.push_back(static_cast<std::uint8_t>(std::stoul(golden.substr(i, 2), nullptr, 16)));
    }
    ASSERT_EQ(span.size(), 94u);
    // The dialogues lie among the assets, in the first run of the definitions.
    std::istringstream listing(read_text(cart_dir() / "definitions" / "definitions.segments"));
    std::string offset, file;
    ASSERT_TRUE(listing >> offset >> file);
    const auto run = rom_.begin() + static_cast<std::ptrdiff_t>(std::stoul(offset, nullptr, 0));
    const auto run_end = run + static_cast<std::ptrdiff_t>(fs::file_size(cart_dir() / "definitions" / file));
    const auto found = std::search(run, run_end, span.begin(), span.end());
    ASSERT_NE(found, run_end);
    EXPECT_EQ(std::search(found + 1, run_end, span.begin(), span.end()), run_end);
    found[50] ^= 1;
    const std::string changed_digest = dwg::local_aot::digest(rom_);
    profile_.rom_sha256 = changed_digest;

    const Start refused = start();
    EXPECT_FALSE(refused.result);
    EXPECT_TRUE(refused.failed_with("Unsupported native Tribal dialogue span")) << refused.err;
    EXPECT_FALSE(fs::exists(app_));
}

} // namespace
} // namespace cart_test
