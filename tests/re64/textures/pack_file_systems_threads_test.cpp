// Stream threads read one pack at once without a lock of theirs: concurrent loads from a folder and
// from an archive (one libzip handle behind the file system) all get the whole files.

#include "re64/textures/replacement_pack.hpp"

#include "test_support/files.hpp"
#include "test_support/run_program.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(PackFileSystemsThreads, ConcurrentLoadsGetWholeFiles) {
    dwg::test::TempFolder folder("re64-pack-threads");
    const std::filesystem::path pack = folder.path() / "pack";
    std::vector<std::string> contents;
    std::filesystem::create_directories(pack);
    {
        std::ofstream(pack / "re64.json") << R"({"configuration":{}})";
    }
    for (int i = 0; i < 8; i++) {
        std::string bytes(2000 + i * 97, char('a' + i));
        std::ofstream(pack / ("t" + std::to_string(i) + ".dds"), std::ios::binary) << bytes;
        contents.push_back(bytes);
    }
    const std::string archive = (folder.path() / "pack.rtz").string();
    const dwg::test::ProgramResult made =
        dwg::test::run_program({DWG_PYTHON3, RE64_MAKE_PACK_ZIP, pack.string(), archive, "deflated"});
    ASSERT_TRUE(made.exited && made.status == 0) << made.err;

    for (const std::string& path : {pack.string(), archive}) {
        SCOPED_TRACE(path);
        RE64::ReplacementDirectory directory;
        directory.path = path;
        const RE64::ReplacementPack loaded = RE64::loadReplacementPack(directory, 0);
        std::atomic<int> wrong{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; t++) {
            threads.emplace_back([&, t] {
                for (int round = 0; round < 40; round++) {
                    const int i = (round + t) % 8;
                    const std::string name = "t" + std::to_string(i) + ".dds";
                    std::vector<uint8_t> bytes(loaded.fileSystem->getSize(name));
                    if (!loaded.fileSystem->load(name, bytes.data(), bytes.size()) ||
                        std::string(bytes.begin(), bytes.end()) != contents[size_t(i)]) {
                        wrong++;
                    }
                }
            });
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
        EXPECT_EQ(wrong.load(), 0);
    }
}

} // namespace
