#include "tmem_hash_support.hpp"

#include "test_support/files.hpp"
#include "test_support/run_program.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace tmem_hash_test {

std::vector<uint64_t> modelHashes(const std::vector<ModelCase>& cases) {
    dwg::test::TempFolder folder("re64-tmem-model");
    const std::string corpus = (folder.path() / "corpus.bin").string();
    {
        std::ofstream file(corpus, std::ios::binary);
        for (const ModelCase& c : cases) {
            uint8_t record[20] = {};
            record[0] = c.tile.fmt;
            record[1] = c.tile.siz;
            std::memcpy(record + 2, &c.tile.line, 2);
            std::memcpy(record + 4, &c.tile.tmem, 2);
            record[6] = c.tile.palette;
            std::memcpy(record + 8, &c.width, 2);
            std::memcpy(record + 10, &c.height, 2);
            std::memcpy(record + 12, &c.tlut, 4);
            std::memcpy(record + 16, &c.version, 4);
            file.write(reinterpret_cast<const char*>(c.image.data()), 4096);
            file.write(reinterpret_cast<const char*>(record), sizeof(record));
        }
    }
    const dwg::test::ProgramResult result = dwg::test::run_program({DWG_PYTHON3, RE64_TMEM_HASH_MODEL, corpus});
    EXPECT_TRUE(result.exited && result.status == 0) << result.err;
    std::vector<uint64_t> hashes;
    std::istringstream lines(result.out);
    std::string line;
    while (std::getline(lines, line)) {
        hashes.push_back(std::stoull(line, nullptr, 16));
    }
    return hashes;
}

std::vector<uint64_t> xxhsumDigests(const std::vector<std::vector<uint8_t>>& streams) {
    dwg::test::TempFolder folder("re64-tmem-hash");
    std::vector<std::string> argv = {"xxhsum", "-H3"};
    for (size_t i = 0; i < streams.size(); i++) {
        const std::string path = (folder.path() / ("stream" + std::to_string(i))).string();
        std::ofstream file(path, std::ios::binary);
        file.write(reinterpret_cast<const char*>(streams[i].data()), std::streamsize(streams[i].size()));
        EXPECT_TRUE(file.good()) << path;
        argv.push_back(path);
    }
    const dwg::test::ProgramResult result = dwg::test::run_program(argv);
    EXPECT_TRUE(result.exited && result.status == 0) << result.err;
    // One line per file, in argument order: "XXH3 (<path>) = <16 hex digits>".
    std::vector<uint64_t> digests;
    std::istringstream lines(result.out);
    std::string line;
    while (std::getline(lines, line)) {
        const size_t at = line.rfind("= ");
        if (at == std::string::npos) {
            ADD_FAILURE() << "xxhsum printed: " << line;
            continue;
        }
        digests.push_back(std::stoull(line.substr(at + 2), nullptr, 16));
    }
    EXPECT_EQ(digests.size(), streams.size()) << result.out;
    return digests;
}

} // namespace tmem_hash_test
