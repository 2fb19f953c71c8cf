// Build-time tool: packs folders into the compilation kit and writes the kit's identity header.
//   dwg_kit_pack <archive.zip> <identity header> <folder> [<folder>...]
// The folders are laid over each other (source files and generated ones); a file may come from
// one folder only. The archive depends only on names and contents: entries sorted by name, fixed
// timestamps, no extra fields. Links and special files are refused, as the kit reader would.

#include <sha256/sha256.hpp>
#include <zipwriter/zip_writer.hpp>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Item {
    std::string name; // "/"-separated, relative to the folder
    fs::path source;
    bool folder = false;
};

std::string lower(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return text;
}

// The three kinds of kit entries that run as programs.
bool is_tool(const std::string& name) {
    return name == "compiler/zig" || name == "shader/bin/dxc" || name.starts_with("generators/");
}

// Adds the folder's entries to `items`, keyed by their lower-cased name.
void collect(const fs::path& root, std::map<std::string, Item>& items) {
    if (!fs::is_directory(fs::symlink_status(root))) {
        throw std::runtime_error("kit folder is not a folder: " + root.string());
    }
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        auto status = it->symlink_status();
        std::string name = it->path().lexically_relative(root).generic_string();
        if (fs::is_symlink(status)) {
            throw std::runtime_error("kit folder holds a link, which the kit may not carry: " + name);
        }
        if (name.find(':') != std::string::npos) {
            throw std::runtime_error("kit entry name holds a colon: " + name);
        }
        Item item{name, it->path(), fs::is_directory(status)};
        if (!item.folder && !fs::is_regular_file(status)) {
            throw std::runtime_error("kit folder holds a special file: " + name);
        }
        auto [place, fresh] = items.emplace(lower(name), item);
        if (fresh || (place->second.folder && item.folder && place->second.name == name)) {
            continue; // a folder present in several roots is one entry
        }
        if (place->second.name != name) {
            throw std::runtime_error("kit entries differ only in letter case: " + place->second.name + " and " + name);
        }
        throw std::runtime_error("kit entry comes from two folders: " + name);
    }
}

std::vector<Item> sorted(const std::map<std::string, Item>& by_lower) {
    std::vector<Item> items;
    for (const auto& [key, item] : by_lower) {
        items.push_back(item);
    }
    std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) { return a.name < b.name; });
    return items;
}

std::string file_sha256(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    RE64::ProfilerDetail::Sha256 sha;
    std::vector<char> block(1 << 20);
    while (in) {
        in.read(block.data(), static_cast<std::streamsize>(block.size()));
        sha.update(block.data(), static_cast<size_t>(in.gcount()));
    }
    if (in.bad()) {
        throw std::runtime_error("cannot read back " + path.string());
    }
    return sha.hex();
}

void write_text(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    fs::path temporary = path;
    temporary += ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out.flush()) {
            throw std::runtime_error("cannot write " + temporary.string());
        }
    }
    fs::rename(temporary, path);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s <archive.zip> <identity header> <folder> [<folder>...]\n", argv[0]);
        return 2;
    }
    try {
        const fs::path archive = argv[1];
        const fs::path header = argv[2];
        std::map<std::string, Item> by_lower;
        for (int i = 3; i < argc; ++i) {
            collect(argv[i], by_lower);
        }
        const std::vector<Item> items = sorted(by_lower);

        fs::create_directories(archive.parent_path());
        fs::path temporary = archive;
        temporary += ".tmp";
        {
            zipwriter::ZipWriter writer(temporary);
            for (const Item& item : items) {
                if (item.folder) {
                    writer.add_directory(item.name);
                } else {
                    writer.add_file_from(item.name, item.source,
                                         is_tool(item.name) ? zipwriter::ZipWriter::kExecutableMode
                                                            : zipwriter::ZipWriter::kFileMode);
                }
            }
            writer.finish();
        }
        const std::string identity = file_sha256(temporary);
        fs::rename(temporary, archive);

        write_text(header, "#pragma once\n"
                           "// Generated by dwg_kit_pack: the SHA-256 of the embedded compilation kit.\n"
                           "#include <string_view>\n"
                           "namespace dwg::local_aot {\n"
                           "inline constexpr std::string_view kKitIdentity{\"" +
                               identity + "\"};\n"
                           "} // namespace dwg::local_aot\n");
        std::printf("%s\n", identity.c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "dwg_kit_pack: %s\n", e.what());
        return 1;
    }
    return 0;
}
