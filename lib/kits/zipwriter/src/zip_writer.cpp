#include "zipwriter/zip_writer.hpp"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <stdexcept>

namespace zipwriter {

namespace {

constexpr uint32_t kLocalSignature = 0x04034b50;
constexpr uint32_t kCentralSignature = 0x02014b50;
constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint32_t kZip64EndSignature = 0x06064b50;
constexpr uint32_t kZip64LocatorSignature = 0x07064b50;
constexpr uint16_t kZip64ExtraId = 0x0001;
constexpr uint16_t kVersionClassic = 20;
constexpr uint16_t kVersionZip64 = 45;
constexpr uint16_t kMadeByUnix = 3 << 8;
constexpr uint16_t kFlagUtf8Name = 1 << 11;
constexpr uint16_t kMethodStored = 0;
constexpr uint16_t kMethodDeflated = 8;
// MS-DOS date of 1980-01-01; time 00:00:00 is zero.
constexpr uint16_t kFixedDate = (0 << 9) | (1 << 5) | 1;
constexpr uint32_t kMax32 = 0xFFFFFFFF;
constexpr uint16_t kMax16 = 0xFFFF;
constexpr size_t kChunk = 1 << 20;

class Bytes {
public:
    void u16(uint16_t v) {
        data.push_back(static_cast<uint8_t>(v));
        data.push_back(static_cast<uint8_t>(v >> 8));
    }
    void u32(uint32_t v) {
        u16(static_cast<uint16_t>(v));
        u16(static_cast<uint16_t>(v >> 16));
    }
    void u64(uint64_t v) {
        u32(static_cast<uint32_t>(v));
        u32(static_cast<uint32_t>(v >> 32));
    }
    void text(std::string_view s) { data.insert(data.end(), s.begin(), s.end()); }
    void raw(const Bytes& other) { data.insert(data.end(), other.data.begin(), other.data.end()); }

    std::vector<uint8_t> data;
};

// The classic field holds the value, or the ZIP64 sentinel when it does not fit.
uint32_t field32(uint64_t value) { return value >= kMax32 ? kMax32 : static_cast<uint32_t>(value); }

bool has_non_ascii(std::string_view name) {
    return std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

void check_name(std::string_view name) {
    if (name.empty() || name == "/") {
        throw std::invalid_argument("zip entry name is empty");
    }
    if (name.size() > kMax16) {
        throw std::invalid_argument("zip entry name is too long: " + std::string(name.substr(0, 64)) + "...");
    }
}

} // namespace

// Raw deflate (no zlib header), as the zip format stores it.
class ZipWriter::Deflater {
public:
    explicit Deflater(int level) {
        if (deflateInit2(&stream_, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
            throw std::runtime_error("Cannot start zlib deflate");
        }
    }
    ~Deflater() { deflateEnd(&stream_); }

    // Starts a new entry; a reset stream compresses exactly as a new one would.
    void reset() {
        if (deflateReset(&stream_) != Z_OK) {
            throw std::runtime_error("Cannot restart zlib deflate");
        }
        crc_ = crc32_z(0, nullptr, 0);
        size_ = 0;
        out_.clear();
    }

    void feed(std::span<const uint8_t> input, bool last) {
        crc_ = crc32_z(crc_, input.data(), input.size());
        size_ += input.size();
        stream_.next_in = const_cast<Bytef*>(input.data());
        stream_.avail_in = static_cast<uInt>(input.size());
        int flush = last ? Z_FINISH : Z_NO_FLUSH;
        for (;;) {
            uint8_t chunk[65536];
            stream_.next_out = chunk;
            stream_.avail_out = sizeof(chunk);
            int result = deflate(&stream_, flush);
            if (result == Z_STREAM_ERROR) {
                throw std::runtime_error("zlib deflate failed");
            }
            out_.insert(out_.end(), chunk, chunk + (sizeof(chunk) - stream_.avail_out));
            if (last ? result == Z_STREAM_END : (stream_.avail_in == 0 && stream_.avail_out != 0)) {
                return;
            }
        }
    }

    uint32_t crc() const { return static_cast<uint32_t>(crc_); }
    uint64_t size() const { return size_; }
    const std::vector<uint8_t>& output() const { return out_; }

private:
    z_stream stream_{};
    uLong crc_ = crc32_z(0, nullptr, 0);
    uint64_t size_ = 0;
    std::vector<uint8_t> out_;
};

ZipWriter::ZipWriter(const std::filesystem::path& output, int level) : output_path_(output), level_(level) {
    if (level < 1 || level > 9) {
        throw std::invalid_argument("zip deflate level must be 1 to 9");
    }
    file_ = std::fopen(output.c_str(), "wb");
    if (file_ == nullptr) {
        throw std::runtime_error("Cannot create zip archive " + output.string() + ": " + std::strerror(errno));
    }
}

ZipWriter::ZipWriter(std::FILE* output, int level) : output_path_("stream"), level_(level), owns_file_(false) {
    if (level < 1 || level > 9) {
        throw std::invalid_argument("zip deflate level must be 1 to 9");
    }
    if (output == nullptr) {
        throw std::invalid_argument("zip archive stream is null");
    }
    file_ = output;
}

ZipWriter::ZipWriter(std::vector<uint8_t>& output, int level)
    : output_path_("memory"), level_(level), owns_file_(false) {
    if (level < 1 || level > 9) {
        throw std::invalid_argument("zip deflate level must be 1 to 9");
    }
    memory_ = &output;
}

ZipWriter::Deflater& ZipWriter::fresh_deflater() {
    if (!deflater_) {
        deflater_ = std::make_unique<Deflater>(level_);
    } else {
        deflater_->reset();
    }
    return *deflater_;
}

ZipWriter::~ZipWriter() {
    if (file_ != nullptr && owns_file_) {
        std::fclose(file_);
    }
}

bool ZipWriter::open() const { return file_ != nullptr || memory_ != nullptr; }

void ZipWriter::claim_name(const std::string& name) {
    if (!open()) {
        throw std::logic_error("zip archive is already finished");
    }
    if (!names_.insert(name).second) {
        throw std::invalid_argument("zip entry name repeated: " + name);
    }
}

void ZipWriter::add_directory(std::string_view name, uint32_t unix_mode) {
    check_name(name);
    std::string full(name);
    if (full.back() != '/') {
        full.push_back('/');
    }
    claim_name(full);
    Entry entry;
    entry.name = std::move(full);
    entry.method = kMethodStored;
    entry.unix_mode = unix_mode;
    write_entry(std::move(entry), {});
}

void ZipWriter::add_file(std::string_view name, std::span<const uint8_t> data, uint32_t unix_mode) {
    check_name(name);
    claim_name(std::string(name));
    Deflater& deflater = fresh_deflater();
    // zlib counts input in 32-bit units; hand it at most a chunk at a time.
    do {
        size_t take = std::min(data.size(), kChunk);
        deflater.feed(data.first(take), take == data.size());
        data = data.subspan(take);
    } while (!data.empty());
    write_deflated_entry(name, unix_mode);
}

void ZipWriter::add_file_from(std::string_view name, const std::filesystem::path& source, uint32_t unix_mode) {
    check_name(name);
    std::FILE* in = std::fopen(source.c_str(), "rb");
    if (in == nullptr) {
        throw std::runtime_error("Cannot read " + source.string() + ": " + std::strerror(errno));
    }
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> guard(in, std::fclose);
    claim_name(std::string(name));
    Deflater& deflater = fresh_deflater();
    std::vector<uint8_t> buffer(kChunk);
    for (;;) {
        size_t n = std::fread(buffer.data(), 1, buffer.size(), in);
        if (n < buffer.size() && std::ferror(in)) {
            throw std::runtime_error("Cannot read " + source.string());
        }
        bool last = n < buffer.size();
        deflater.feed(std::span<const uint8_t>(buffer.data(), n), last);
        if (last) {
            break;
        }
    }
    write_deflated_entry(name, unix_mode);
}

// The entry the deflater has just compressed, and its data.
void ZipWriter::write_deflated_entry(std::string_view name, uint32_t unix_mode) {
    Entry entry;
    entry.name = std::string(name);
    entry.crc = deflater_->crc();
    entry.uncompressed_size = deflater_->size();
    entry.compressed_size = deflater_->output().size();
    entry.method = kMethodDeflated;
    entry.unix_mode = unix_mode;
    write_entry(std::move(entry), deflater_->output());
}

void ZipWriter::write_entry(Entry entry, const std::vector<uint8_t>& payload) {
    entry.local_offset = offset_;
    // The local header's ZIP64 record must carry both sizes whenever either needs it.
    bool zip64 = entry.uncompressed_size >= kMax32 || entry.compressed_size >= kMax32;
    Bytes header;
    header.u32(kLocalSignature);
    header.u16(zip64 ? kVersionZip64 : kVersionClassic);
    header.u16(has_non_ascii(entry.name) ? kFlagUtf8Name : 0);
    header.u16(entry.method);
    header.u16(0);
    header.u16(kFixedDate);
    header.u32(entry.crc);
    header.u32(zip64 ? kMax32 : static_cast<uint32_t>(entry.compressed_size));
    header.u32(zip64 ? kMax32 : static_cast<uint32_t>(entry.uncompressed_size));
    header.u16(static_cast<uint16_t>(entry.name.size()));
    header.u16(zip64 ? 20 : 0);
    header.text(entry.name);
    if (zip64) {
        header.u16(kZip64ExtraId);
        header.u16(16);
        header.u64(entry.uncompressed_size);
        header.u64(entry.compressed_size);
    }
    write_bytes(header.data.data(), header.data.size());
    write_bytes(payload.data(), payload.size());
    entries_.push_back(std::move(entry));
}

void ZipWriter::write_bytes(const void* data, size_t size) {
    if (memory_ != nullptr) {
        const auto* bytes = static_cast<const uint8_t*>(data);
        memory_->insert(memory_->end(), bytes, bytes + size);
    } else if (size > 0 && std::fwrite(data, 1, size, file_) != size) {
        throw std::runtime_error("Cannot write zip archive " + output_path_.string() + ": " + std::strerror(errno));
    }
    offset_ += size;
}

void ZipWriter::write_central_directory() {
    const uint64_t directory_offset = offset_;
    for (const Entry& entry : entries_) {
        // Only the fields that overflow go into the central ZIP64 record, in this fixed order.
        Bytes extra;
        if (entry.uncompressed_size >= kMax32) {
            extra.u64(entry.uncompressed_size);
        }
        if (entry.compressed_size >= kMax32) {
            extra.u64(entry.compressed_size);
        }
        if (entry.local_offset >= kMax32) {
            extra.u64(entry.local_offset);
        }
        bool zip64 = !extra.data.empty() || entry.uncompressed_size >= kMax32 || entry.compressed_size >= kMax32;
        uint16_t version = zip64 ? kVersionZip64 : kVersionClassic;
        Bytes header;
        header.u32(kCentralSignature);
        header.u16(kMadeByUnix | version);
        header.u16(version);
        header.u16(has_non_ascii(entry.name) ? kFlagUtf8Name : 0);
        header.u16(entry.method);
        header.u16(0);
        header.u16(kFixedDate);
        header.u32(entry.crc);
        header.u32(field32(entry.compressed_size));
        header.u32(field32(entry.uncompressed_size));
        header.u16(static_cast<uint16_t>(entry.name.size()));
        header.u16(static_cast<uint16_t>(extra.data.empty() ? 0 : extra.data.size() + 4));
        header.u16(0); // comment length
        header.u16(0); // disk number
        header.u16(0); // internal attributes
        header.u32(entry.unix_mode << 16);
        header.u32(field32(entry.local_offset));
        header.text(entry.name);
        if (!extra.data.empty()) {
            header.u16(kZip64ExtraId);
            header.u16(static_cast<uint16_t>(extra.data.size()));
            header.raw(extra);
        }
        write_bytes(header.data.data(), header.data.size());
    }
    const uint64_t directory_size = offset_ - directory_offset;
    const uint64_t count = entries_.size();
    Bytes end;
    if (count >= kMax16 || directory_size >= kMax32 || directory_offset >= kMax32) {
        const uint64_t record_offset = offset_;
        end.u32(kZip64EndSignature);
        end.u64(44); // size of the rest of this record
        end.u16(kMadeByUnix | kVersionZip64);
        end.u16(kVersionZip64);
        end.u32(0);
        end.u32(0);
        end.u64(count);
        end.u64(count);
        end.u64(directory_size);
        end.u64(directory_offset);
        end.u32(kZip64LocatorSignature);
        end.u32(0);
        end.u64(record_offset);
        end.u32(1);
    }
    const uint16_t count16 = count >= kMax16 ? kMax16 : static_cast<uint16_t>(count);
    end.u32(kEndSignature);
    end.u16(0);
    end.u16(0);
    end.u16(count16);
    end.u16(count16);
    end.u32(field32(directory_size));
    end.u32(field32(directory_offset));
    end.u16(0); // comment length
    write_bytes(end.data.data(), end.data.size());
}

void ZipWriter::finish() {
    if (!open()) {
        throw std::logic_error("zip archive is already finished");
    }
    write_central_directory();
    std::FILE* file = file_;
    file_ = nullptr;
    memory_ = nullptr;
    if (file == nullptr) {
        return;
    }
    if (owns_file_ && std::fclose(file) != 0) {
        throw std::runtime_error("Cannot write zip archive " + output_path_.string() + ": " + std::strerror(errno));
    }
}

} // namespace zipwriter
