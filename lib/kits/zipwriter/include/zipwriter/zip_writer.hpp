#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Writes zip archives whose bytes depend only on what is added and in which order: every entry
// carries the same timestamp (1980-01-01 00:00), no extra fields unless ZIP64 needs them, a Unix
// mode in its external attributes, and files are deflated (level 9 unless asked otherwise). ZIP64 records appear only
// when a size, an offset or the entry count does not fit the classic fields.
namespace zipwriter {

class ZipWriter {
public:
    static constexpr uint32_t kFileMode = 0100644;
    static constexpr uint32_t kExecutableMode = 0100755;
    static constexpr uint32_t kDirectoryMode = 040755;

    // Creates or truncates the output file. Throws std::runtime_error. The deflate level (1 to 9)
    // is part of what makes the bytes; the kit always uses the default.
    explicit ZipWriter(const std::filesystem::path& output, int level = 9);
    // Writes into a stream the caller opened and keeps: the archive starts at the stream's current
    // position (its offsets count from there), and the writer never flushes, seeks or closes it.
    // Gives the same bytes as the path form.
    explicit ZipWriter(std::FILE* output, int level = 9);
    // Appends the archive to a byte vector the caller keeps (and may have reserved): its offsets count
    // from the vector's size at construction. Gives the same bytes as the other forms.
    explicit ZipWriter(std::vector<uint8_t>& output, int level = 9);
    // Without finish() the output is left incomplete (not a valid archive); a caller's stream stays
    // open.
    ~ZipWriter();

    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    // Names use "/" as separator; a folder name gets its trailing "/" added here. An empty or
    // repeated name throws std::invalid_argument; write failures throw std::runtime_error.
    void add_directory(std::string_view name, uint32_t unix_mode = kDirectoryMode);
    void add_file(std::string_view name, std::span<const uint8_t> data, uint32_t unix_mode = kFileMode);
    void add_file_from(std::string_view name, const std::filesystem::path& source, uint32_t unix_mode = kFileMode);

    // Writes the central directory and closes the file (a caller's stream is left open, unflushed;
    // a caller's vector holds the whole archive).
    void finish();

private:
    struct Entry {
        std::string name;
        uint32_t crc = 0;
        uint64_t compressed_size = 0;
        uint64_t uncompressed_size = 0;
        uint64_t local_offset = 0;
        uint16_t method = 0;
        uint32_t unix_mode = 0;
    };
    class Deflater;

    bool open() const;
    Deflater& fresh_deflater();
    void claim_name(const std::string& name);
    void write_entry(Entry entry, const std::vector<uint8_t>& payload);
    void write_deflated_entry(std::string_view name, uint32_t unix_mode);
    void write_bytes(const void* data, size_t size);
    void write_central_directory();

    std::filesystem::path output_path_;
    int level_;
    std::FILE* file_ = nullptr;              // null once finished, and in the byte-vector form
    std::vector<uint8_t>* memory_ = nullptr; // the byte-vector form's output; null once finished
    bool owns_file_ = true;
    uint64_t offset_ = 0;
    std::vector<Entry> entries_;
    std::set<std::string> names_;
    std::unique_ptr<Deflater> deflater_; // one zlib state, reset for every entry
};

} // namespace zipwriter
