#include "tmem_hash_support.hpp"

#include "test_support/files.hpp"
#include "test_support/run_program.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace tmem_hash_test {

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
