#include <zipwriter/zip_writer.hpp>
#include "test_support/files.hpp"

#include <zip.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using zipwriter::ZipWriter;

class ZipWriterTest : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "zipwriter_test_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override { fs::remove_all(dir); }

    fs::path dir;
};

std::string read_file(const fs::path& path) { return dwg::test::read_file_text(path); }

std::span<const uint8_t> bytes(const std::string& text) {
    return {reinterpret_cast<const uint8_t*>(text.data()), text.size()};
}

// Output and exit status of a real command.
std::pair<std::string, int> run(const std::string& command) {
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    std::string out;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), pipe)) > 0) {
        out.append(buffer, n);
    }
    int status = pclose(pipe);
    return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

struct ZipCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};
using Archive = std::unique_ptr<zip_t, ZipCloser>;

Archive open_archive(const fs::path& path) {
    int error = 0;
    Archive archive(zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error));
    EXPECT_TRUE(archive) << "libzip error " << error;
    return archive;
}

std::string entry_data(zip_t* archive, zip_uint64_t index) {
    zip_file_t* file = zip_fopen_index(archive, index, 0);
    EXPECT_NE(file, nullptr);
    std::string data;
    char buffer[65536];
    zip_int64_t n;
    while ((n = zip_fread(file, buffer, sizeof(buffer))) > 0) {
        data.append(buffer, static_cast<size_t>(n));
    }
    EXPECT_EQ(n, 0) << "read error (CRC or inflate)";
    zip_fclose(file);
    return data;
}

struct Item {
    std::string name;
    std::string data;
    uint32_t mode;
    bool folder;
};

std::vector<Item> sample_items() {
    std::mt19937 random(7);
    std::string noise(300000, '\0');
    for (char& c : noise) {
        c = static_cast<char>(random());
    }
    std::string text;
    for (int i = 0; i < 50000; ++i) {
        text += "line " + std::to_string(i % 97) + "\n";
    }
    return {
        {"bin", "", ZipWriter::kDirectoryMode, true},
        {"bin/tool", "#!/bin/sh\necho tool\n", ZipWriter::kExecutableMode, false},
        {"data/empty", "", ZipWriter::kFileMode, false},
        {"data/noise.bin", noise, ZipWriter::kFileMode, false},
        {"data/text.txt", text, ZipWriter::kFileMode, false},
        {"data/\xc3\xa9t\xc3\xa9.txt", "summer", ZipWriter::kFileMode, false},
    };
}

void add_items(ZipWriter& writer, const std::vector<Item>& items) {
    for (const Item& item : items) {
        if (item.folder) {
            writer.add_directory(item.name);
        } else {
            writer.add_file(item.name, bytes(item.data), item.mode);
        }
    }
}

void write_items(const fs::path& path, const std::vector<Item>& items) {
    ZipWriter writer(path);
    add_items(writer, items);
    writer.finish();
}

TEST_F(ZipWriterTest, ReadersSeeEveryEntryWithItsDataAndMode) {
    const auto items = sample_items();
    write_items(dir / "out.zip", items);

    Archive archive = open_archive(dir / "out.zip");
    ASSERT_TRUE(archive);
    ASSERT_EQ(zip_get_num_entries(archive.get(), 0), static_cast<zip_int64_t>(items.size()));
    for (size_t i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(items[i].name);
        zip_stat_t stat;
        ASSERT_EQ(zip_stat_index(archive.get(), i, 0, &stat), 0);
        EXPECT_EQ(stat.name, items[i].folder ? items[i].name + "/" : items[i].name);
        EXPECT_EQ(stat.size, items[i].data.size());
        EXPECT_EQ(entry_data(archive.get(), i), items[i].data);
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        ASSERT_EQ(zip_file_get_external_attributes(archive.get(), i, 0, &system, &attributes), 0);
        EXPECT_EQ(system, ZIP_OPSYS_UNIX);
        EXPECT_EQ(attributes >> 16, items[i].mode);
    }
    // Two independent readers agree: Info-ZIP's test and Python's zipfile.
    auto [unzip_out, unzip_status] = run("unzip -tq '" + (dir / "out.zip").string() + "'");
    EXPECT_EQ(unzip_status, 0) << unzip_out;
    auto [python_out, python_status] =
        run("'" DWG_PYTHON3 "' -c \"import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); "
            "assert z.testzip() is None; "
            "print(sorted({(i.date_time, i.extra, i.compress_type) for i in z.infolist()}))\" '" +
            (dir / "out.zip").string() + "'");
    EXPECT_EQ(python_status, 0) << python_out;
    // Every entry has the fixed timestamp and no extra field; files deflated, folders stored.
    EXPECT_EQ(python_out, "[((1980, 1, 1, 0, 0, 0), b'', 0), ((1980, 1, 1, 0, 0, 0), b'', 8)]\n");
}

TEST_F(ZipWriterTest, SameEntriesGiveTheSameBytes) {
    auto items = sample_items();
    write_items(dir / "one.zip", items);
    write_items(dir / "two.zip", items);
    EXPECT_EQ(read_file(dir / "one.zip"), read_file(dir / "two.zip"));
    std::swap(items[1], items[2]);
    write_items(dir / "three.zip", items);
    EXPECT_NE(read_file(dir / "one.zip"), read_file(dir / "three.zip"));
}

TEST_F(ZipWriterTest, FileFromDiskEqualsTheSameBytesFromMemory) {
    auto items = sample_items();
    std::ofstream(dir / "text.txt", std::ios::binary) << items[4].data;
    {
        ZipWriter writer(dir / "disk.zip");
        writer.add_file_from("text.txt", dir / "text.txt");
        writer.finish();
    }
    {
        ZipWriter writer(dir / "memory.zip");
        writer.add_file("text.txt", bytes(items[4].data));
        writer.finish();
    }
    EXPECT_EQ(read_file(dir / "disk.zip"), read_file(dir / "memory.zip"));
}

// The stream form writes the path form's bytes from the stream's position on, and leaves the stream
// to its owner: still open, its buffer not flushed.
TEST_F(ZipWriterTest, CallersStreamGetsThePathFormsBytesAfterItsPosition) {
    const auto items = sample_items();
    write_items(dir / "path.zip", items);
    const std::string expected = read_file(dir / "path.zip");
    const std::string prefix = "data before the archive\n";
    FILE* stream = std::fopen((dir / "stream.zip").c_str(), "wb");
    ASSERT_NE(stream, nullptr);
    std::vector<char> buffer(expected.size() + prefix.size() + 4096);
    ASSERT_EQ(std::setvbuf(stream, buffer.data(), _IOFBF, buffer.size()), 0);
    ASSERT_EQ(std::fwrite(prefix.data(), 1, prefix.size(), stream), prefix.size());
    {
        ZipWriter writer(stream);
        add_items(writer, items);
        writer.finish();
    }
    EXPECT_EQ(fs::file_size(dir / "stream.zip"), 0u) << "the writer flushed the caller's stream";
    ASSERT_GE(std::fputs("after", stream), 0) << "the stream was closed";
    ASSERT_EQ(std::fclose(stream), 0);
    EXPECT_EQ(read_file(dir / "stream.zip"), prefix + expected + "after");
}

// The byte-vector form appends the path form's bytes (at any level) after what the vector held, and
// is finished like the others.
TEST_F(ZipWriterTest, AByteVectorGetsThePathFormsBytesAfterItsContent) {
    const auto items = sample_items();
    for (int level : {6, 9}) {
        SCOPED_TRACE(level);
        {
            ZipWriter writer(dir / "path.zip", level);
            add_items(writer, items);
            writer.finish();
        }
        const std::string prefix = "data before the archive\n";
        std::vector<uint8_t> memory(prefix.begin(), prefix.end());
        ZipWriter writer(memory, level);
        add_items(writer, items);
        writer.finish();
        EXPECT_EQ(std::string(memory.begin(), memory.end()), prefix + read_file(dir / "path.zip"));
        EXPECT_THROW(writer.finish(), std::logic_error);
        EXPECT_THROW(writer.add_file("late", bytes("3")), std::logic_error);
    }
    std::vector<uint8_t> memory;
    EXPECT_THROW(ZipWriter(memory, 0), std::invalid_argument);
}

TEST_F(ZipWriterTest, From65535EntriesOnZip64EndRecordsCarryTheCount) {
    constexpr int kCount = 65535; // the first count that no longer fits the classic field
    {
        ZipWriter writer(dir / "many.zip");
        for (int i = 0; i < kCount; ++i) {
            writer.add_file("e" + std::to_string(i), bytes(std::to_string(i)));
        }
        writer.finish();
    }
    const std::string data = read_file(dir / "many.zip");
    EXPECT_NE(data.find(std::string("PK\x06\x06", 4)), std::string::npos);
    EXPECT_NE(data.find(std::string("PK\x06\x07", 4)), std::string::npos);
    Archive archive = open_archive(dir / "many.zip");
    ASSERT_TRUE(archive);
    ASSERT_EQ(zip_get_num_entries(archive.get(), 0), kCount);
    EXPECT_EQ(entry_data(archive.get(), kCount - 1), std::to_string(kCount - 1));
    auto [out, status] = run("'" DWG_PYTHON3 "' -c \"import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); "
                             "print(len(z.infolist()), z.read('e65534'))\" '" +
                             (dir / "many.zip").string() + "'");
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(out, "65535 b'65534'\n");
}

TEST_F(ZipWriterTest, EntryOver4GiBUsesZip64Sizes) {
    // 4 GiB and 5 zero bytes streamed by a real child process through a named pipe, so that
    // neither the disk nor the page cache holds them.
    constexpr uint64_t kSize = 0x100000005;
    ASSERT_EQ(mkfifo((dir / "zeros").c_str(), 0600), 0);
    FILE* feeder = popen(("head -c " + std::to_string(kSize) + " /dev/zero > '" + (dir / "zeros").string() + "'").c_str(), "r");
    ASSERT_NE(feeder, nullptr);
    {
        ZipWriter writer(dir / "big.zip", 1); // the fastest level keeps 4 GiB of zeros quick
        writer.add_file("small-before", bytes("before"));
        writer.add_file_from("zeros", dir / "zeros");
        writer.add_file("small-after", bytes("after"));
        writer.finish();
    }
    ASSERT_EQ(pclose(feeder), 0);
    Archive archive = open_archive(dir / "big.zip");
    ASSERT_TRUE(archive);
    zip_stat_t stat;
    ASSERT_EQ(zip_stat_index(archive.get(), 1, 0, &stat), 0);
    EXPECT_EQ(stat.size, kSize);
    EXPECT_EQ(entry_data(archive.get(), 2), "after");
    // ZIP_CHECKCONS above made libzip compare every local header (with its ZIP64 sizes) to the
    // central directory; Python reads the central ZIP64 fields and the entry after the big one.
    auto [out, status] = run("'" DWG_PYTHON3 "' -c \"import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); "
                             "print(z.getinfo('zeros').file_size, z.read('small-after'))\" '" +
                             (dir / "big.zip").string() + "'");
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(out, std::to_string(kSize) + " b'after'\n");
}

TEST_F(ZipWriterTest, RefusesEmptyAndRepeatedNamesAndUseAfterFinish) {
    ZipWriter writer(dir / "out.zip");
    writer.add_file("a", bytes("1"));
    EXPECT_THROW(writer.add_file("a", bytes("2")), std::invalid_argument);
    EXPECT_THROW(writer.add_file("", bytes("2")), std::invalid_argument);
    writer.add_directory("d");
    EXPECT_THROW(writer.add_directory("d/"), std::invalid_argument);
    EXPECT_THROW(writer.add_file_from("b", dir / "missing"), std::runtime_error);
    writer.finish();
    EXPECT_THROW(writer.finish(), std::logic_error);
    EXPECT_THROW(writer.add_file("c", bytes("3")), std::logic_error);
    Archive archive = open_archive(dir / "out.zip");
    ASSERT_TRUE(archive);
    EXPECT_EQ(zip_get_num_entries(archive.get(), 0), 2);
    EXPECT_THROW(ZipWriter(dir / "no/such/folder/out.zip"), std::runtime_error);
}

} // namespace
