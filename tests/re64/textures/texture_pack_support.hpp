#pragma once

// Texture packs made on disk for the texture cache's replacement tests: PNG images (stored deflate
// blocks, written here from the PNG and zlib formats), RGBA8 DDS images, "re64.json" databases, and
// packs loaded into a cache by its pack loader, and the 8 x 8 loads the replacement tests upload.

#include "re64/textures/replacement_files.hpp"
#include "re64/textures/texture_cache.hpp"

#include "texture_cache_support.hpp"
#include "texture_decoding_support.hpp"

#include <array>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace texture_pack_test {

namespace fs = std::filesystem;

inline uint32_t crc32Of(const uint8_t* bytes, size_t size, uint32_t crc = 0) {
    crc = ~crc;
    for (size_t i = 0; i < size; i++) {
        crc ^= bytes[i];
        for (int k = 0; k < 8; k++) {
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

inline void appendBigEndian(std::vector<uint8_t>& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(uint8_t(value >> shift));
    }
}

inline void appendChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
    appendBigEndian(out, uint32_t(data.size()));
    std::vector<uint8_t> typed(type, type + 4);
    typed.insert(typed.end(), data.begin(), data.end());
    out.insert(out.end(), typed.begin(), typed.end());
    appendBigEndian(out, crc32Of(typed.data(), typed.size()));
}

// The texel (x, y) of the images below: distinct per image seed, alpha 255.
inline std::array<uint8_t, 4> texelOf(uint32_t seed, uint32_t x, uint32_t y) {
    return {uint8_t(seed * 40 + x), uint8_t(seed * 7 + y), uint8_t(x * 3 + y * 5), 255};
}

// An 8-bit RGBA PNG of `width` x `height` texels; its zlib stream holds stored blocks.
inline std::vector<uint8_t> pngImage(uint32_t width, uint32_t height, uint32_t seed) {
    std::vector<uint8_t> raw;
    for (uint32_t y = 0; y < height; y++) {
        raw.push_back(0); // no filter
        for (uint32_t x = 0; x < width; x++) {
            const auto texel = texelOf(seed, x, y);
            raw.insert(raw.end(), texel.begin(), texel.end());
        }
    }
    std::vector<uint8_t> zlib = {0x78, 0x01};
    for (size_t at = 0; at < raw.size() || at == 0;) {
        const size_t size = std::min<size_t>(raw.size() - at, 65535);
        const bool last = at + size == raw.size();
        zlib.push_back(last ? 1 : 0);
        zlib.push_back(uint8_t(size));
        zlib.push_back(uint8_t(size >> 8));
        zlib.push_back(uint8_t(~size));
        zlib.push_back(uint8_t(~size >> 8));
        zlib.insert(zlib.end(), raw.begin() + ptrdiff_t(at), raw.begin() + ptrdiff_t(at + size));
        at += size;
        if (last) {
            break;
        }
    }
    uint32_t a = 1, b = 0;
    for (uint8_t byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    appendBigEndian(zlib, (b << 16) | a);

    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    appendBigEndian(header, width);
    appendBigEndian(header, height);
    header.insert(header.end(), {8, 6, 0, 0, 0}); // 8-bit RGBA, deflate, no filter method, no interlace
    appendChunk(png, "IHDR", header);
    appendChunk(png, "IDAT", zlib);
    appendChunk(png, "IEND", {});
    return png;
}

// A one-level R8G8B8A8_UNORM DDS of `width` x `height` texels holding `texelOf(seed, ...)`.
inline std::vector<uint8_t> ddsImage(uint32_t width, uint32_t height, uint32_t seed) {
    std::vector<uint8_t> bytes = re64_test::dx10File(width, height, 1, 28, size_t(width) * height * 4);
    for (uint32_t y = 0; y < height; y++) {
        for (uint32_t x = 0; x < width; x++) {
            const auto texel = texelOf(seed, x, y);
            std::copy(texel.begin(), texel.end(), bytes.begin() + 148 + (size_t(y) * width + x) * 4);
        }
    }
    return bytes;
}

inline void writeFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!file.good()) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

// One database entry: the load's hash (hash version 6, the load's own key), the image path without
// its extension, the operation ("stream", "stall", "preload") and the atlas cell width.
struct Entry {
    uint64_t hash;
    std::string path;
    std::string operation;
    uint32_t cellWidth = 0;
    std::string shift = "none";
};

// `hashVersion` is the pack's: its entries' hashes are of that version.
inline std::string databaseText(const std::vector<Entry>& entries, uint32_t hashVersion = 6) {
    std::string text = R"({"configuration": {"autoPath": "re64", "configurationVersion": 3, "hashVersion": )" +
                       std::to_string(hashVersion) +
                       R"(, "defaultOperation": "stream", "defaultShift": "none"}, "textures": [)";
    for (size_t i = 0; i < entries.size(); i++) {
        char hash[17];
        std::snprintf(hash, sizeof(hash), "%016llx", static_cast<unsigned long long>(entries[i].hash));
        text += std::string(i == 0 ? "" : ", ") + R"({"hashes": {"re64": ")" + hash + R"("}, "path": ")" +
                entries[i].path + R"(", "operation": ")" + entries[i].operation + R"(", "shift": ")" +
                entries[i].shift + R"(", "horizontalCellWidth": )" + std::to_string(entries[i].cellWidth) + "}";
    }
    return text + "]}";
}

inline void writeDatabase(const fs::path& pack, const std::vector<Entry>& entries, uint32_t hashVersion = 6) {
    const std::string text = databaseText(entries, hashVersion);
    writeFile(pack / std::string(RE64::ReplacementDatabaseFilename), std::vector<uint8_t>(text.begin(), text.end()));
}

// Loads `directories` as the cache's pack set with its loader; a set it refuses fails the test's
// set-up with the loader's reason.
inline void installPacks(RE64::TextureCache& cache, const std::vector<RE64::ReplacementDirectory>& directories) {
    if (!cache.loadReplacementDirectories(directories)) {
        throw std::runtime_error("the pack set was refused: " + cache.replacementLoadError());
    }
}

// The 8 x 8 load the replacement tests upload for `hash`: its TMEM bytes follow from the hash.
inline RE64::TextureUpload loadOf(uint64_t hash, bool decode = true) {
    RE64::TextureUpload upload;
    upload.hash = hash;
    upload.creationFrame = 1;
    upload.width = 8;
    upload.height = 8;
    upload.loadTile.siz = 2;
    upload.loadTile.line = 2;
    upload.bytesTMEM.assign(RE64::TextureCache::TMEMBytes, uint8_t(hash));
    upload.decodeTMEM = decode;
    return upload;
}

// Queues the loads of `hashes` in one intake and waits until they are published and the upload
// thread is idle.
inline void uploadLoads(RE64::TextureCache& cache, const std::vector<uint64_t>& hashes) {
    std::vector<RE64::TextureUpload> loads;
    for (uint64_t hash : hashes) {
        loads.push_back(loadOf(hash));
    }
    cache.queueGPUUploads(std::move(loads));
    texture_cache_test::waitForUploads(cache);
    texture_cache_test::waitForIdle(cache);
}

// The upload thread takes nothing while held, as during a pack change.
inline void holdUploadThread(RE64::TextureCache& cache, bool held) {
    if (held) {
        cache.holdUploadIntake();
    } else {
        cache.releaseUploadIntake();
    }
}

// The width and height of the replacement in the slot of `hash`; 0 x 0 for none or no slot.
inline std::pair<uint32_t, uint32_t> replacementSize(RE64::TextureCache& cache, uint64_t hash) {
    const auto slot = cache.findTextureSlot(hash);
    if (!slot || slot->replacement == nullptr) {
        return {0, 0};
    }
    return {slot->replacement->width, slot->replacement->height};
}

} // namespace texture_pack_test
