#include "filebytes/map_file.hpp"

#include "test_support/files.hpp"

#include <gtest/gtest.h>

#include <sys/mman.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Status = filebytes::FileMap::Status;

void write_bytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

std::vector<uint8_t> pattern(size_t size, uint8_t seed) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + seed + (i >> 12));
    return bytes;
}

// Whether any page of the range is still mapped in this process: msync refuses unmapped memory.
bool mapped(std::span<const uint8_t> range) {
    void* page = reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(range.data()) & ~uintptr_t{0xFFF});
    return ::msync(page, range.size(), MS_ASYNC) == 0;
}

// Every outcome next to read_file_limited's for the same file and limit: the two agree on the
// status, the size and the bytes.
TEST(MapFile, AgreesWithTheWholeFileReadOnEveryOutcome) {
    dwg::test::TempFolder folder("filebytes-map");
    const std::vector<uint8_t> bytes = pattern(3 * 4096 + 5, 1);
    write_bytes(folder.path() / "file.bin", bytes);
    write_bytes(folder.path() / "empty.bin", {});
    fs::create_directory(folder.path() / "folder");
    fs::create_symlink(folder.path() / "file.bin", folder.path() / "link.bin");

    struct Case {
        const char* name;
        uint64_t limit;
        Status status;
        uint64_t size;
    };
    const Case cases[] = {
        {"file.bin", bytes.size(), Status::ok, bytes.size()},
        {"file.bin", UINT64_MAX, Status::ok, bytes.size()},
        {"file.bin", bytes.size() - 1, Status::too_large, bytes.size()},
        {"link.bin", UINT64_MAX, Status::ok, bytes.size()},
        {"empty.bin", 0, Status::ok, 0},
        {"absent.bin", UINT64_MAX, Status::unopenable, 0},
        {"folder", UINT64_MAX, Status::unopenable, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " limit " + std::to_string(c.limit));
        const filebytes::FileMap map = filebytes::map_file_limited(folder.path() / c.name, c.limit);
        const filebytes::FileRead read = filebytes::read_file_limited(folder.path() / c.name, c.limit);
        EXPECT_EQ(map.status, c.status);
        EXPECT_EQ(read.status, c.status);
        EXPECT_EQ(map.size, c.size);
        EXPECT_EQ(read.size, c.size);
        const std::vector<uint8_t> seen(map.mapping.bytes().begin(), map.mapping.bytes().end());
        EXPECT_EQ(seen, read.bytes);
        if (c.status == Status::ok && c.size != 0) EXPECT_EQ(seen, bytes);
    }
}

// The mapping shows the inode it was made from: a file replaced by a rename, or removed, leaves
// the mapped bytes as they were.
TEST(MapFile, KeepsTheMappedContentsWhenTheFileIsReplacedOrRemoved) {
    dwg::test::TempFolder folder("filebytes-map-replaced");
    const fs::path path = folder.path() / "image.bin";
    const std::vector<uint8_t> first = pattern(64 * 1024, 3);
    write_bytes(path, first);
    filebytes::FileMap map = filebytes::map_file_limited(path);
    ASSERT_EQ(map.status, Status::ok);

    write_bytes(folder.path() / "next.bin", pattern(64 * 1024, 9));
    fs::rename(folder.path() / "next.bin", path);
    EXPECT_EQ(std::vector<uint8_t>(map.mapping.bytes().begin(), map.mapping.bytes().end()), first);
    fs::remove(path);
    EXPECT_EQ(std::vector<uint8_t>(map.mapping.bytes().begin(), map.mapping.bytes().end()), first);
}

// A move hands the mapping over; the destructor and an assignment over a mapping unmap it.
TEST(MapFile, MovesHandTheMappingOverAndTheLastOwnerUnmapsIt) {
    dwg::test::TempFolder folder("filebytes-map-moves");
    write_bytes(folder.path() / "a.bin", pattern(8192, 5));
    write_bytes(folder.path() / "b.bin", pattern(4096, 6));
    std::span<const uint8_t> a_range;
    std::span<const uint8_t> b_range;
    {
        filebytes::FileMapping a = std::move(filebytes::map_file_limited(folder.path() / "a.bin").mapping);
        a_range = a.bytes();
        ASSERT_EQ(a_range.size(), 8192u);
        EXPECT_TRUE(mapped(a_range));

        filebytes::FileMapping moved(std::move(a));
        EXPECT_TRUE(a.bytes().empty());
        EXPECT_EQ(moved.bytes().data(), a_range.data());
        EXPECT_TRUE(mapped(a_range));

        filebytes::FileMapping b = std::move(filebytes::map_file_limited(folder.path() / "b.bin").mapping);
        b_range = b.bytes();
        moved = std::move(b); // a's mapping goes, b's moves over
        EXPECT_FALSE(mapped(a_range));
        EXPECT_EQ(moved.bytes().data(), b_range.data());
        EXPECT_TRUE(mapped(b_range));
    }
    EXPECT_FALSE(mapped(b_range));
}

} // namespace
