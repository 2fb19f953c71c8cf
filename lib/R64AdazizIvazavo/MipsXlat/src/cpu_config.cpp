#include "MipsXlat/cpu_config.hpp"

#include "filebytes/read_file.hpp"

#include <toml++/toml.h>

#include <algorithm>
#include <array>
#include <set>
#include <sstream>
#include <string_view>

namespace MipsXlat {
namespace {

// Collects the file name so every message reads "<file>: <record>: <fault>".
class Reader {
public:
    explicit Reader(const std::filesystem::path& path) : path_(path), base_(path.parent_path()) {}

    [[noreturn]] void fail(std::string_view record, std::string_view fault) const {
        std::ostringstream text;
        text << path_.string() << ": " << record << ": " << fault;
        throw ConfigError(text.str());
    }

    void only_keys(const toml::table& table, std::string_view record,
                   std::initializer_list<std::string_view> known) const {
        for (auto&& [key, node] : table) {
            (void)node;
            if (std::find(known.begin(), known.end(), key.str()) == known.end())
                fail(record, "unknown key \"" + std::string(key.str()) + "\"");
        }
    }

    const toml::table& table_at(const toml::table& parent, std::string_view key, std::string_view record) const {
        const toml::node* node = parent.get(key);
        if (node == nullptr) fail(record, "missing");
        if (!node->is_table()) fail(record, "expected a table");
        return *node->as_table();
    }

    std::optional<std::string> optional_string(const toml::table& table, std::string_view key,
                                               std::string_view record) const {
        const toml::node* node = table.get(key);
        if (node == nullptr) return std::nullopt;
        if (!node->is_string()) fail(key_record(record, key), "expected a string");
        return node->as_string()->get();
    }

    std::string string(const toml::table& table, std::string_view key, std::string_view record) const {
        auto value = optional_string(table, key, record);
        if (!value) fail(key_record(record, key), "missing");
        return *value;
    }

    std::optional<uint32_t> optional_u32(const toml::table& table, std::string_view key,
                                         std::string_view record) const {
        const toml::node* node = table.get(key);
        if (node == nullptr) return std::nullopt;
        if (!node->is_integer()) fail(key_record(record, key), "expected an integer");
        int64_t value = node->as_integer()->get();
        if (value < 0 || value > 0xFFFFFFFF) fail(key_record(record, key), "out of the 32-bit range");
        return static_cast<uint32_t>(value);
    }

    uint32_t u32(const toml::table& table, std::string_view key, std::string_view record) const {
        auto value = optional_u32(table, key, record);
        if (!value) fail(key_record(record, key), "missing");
        return *value;
    }

    std::vector<std::string> string_list(const toml::table& table, std::string_view key,
                                         std::string_view record) const {
        std::vector<std::string> out;
        const toml::node* node = table.get(key);
        if (node == nullptr) return out;
        std::string where = key_record(record, key);
        if (!node->is_array()) fail(where, "expected an array of strings");
        for (const toml::node& item : *node->as_array()) {
            if (!item.is_string()) fail(where, "expected an array of strings");
            out.push_back(item.as_string()->get());
        }
        return out;
    }

    // Each element of an array of tables, with its record name "[[patches.<key>]] #<n>".
    template <typename Fn>
    void each_record(const toml::table& table, std::string_view key, Fn&& fn) const {
        const toml::node* node = table.get(key);
        if (node == nullptr) return;
        std::string where = "[[patches." + std::string(key) + "]]";
        if (!node->is_array()) fail(where, "expected an array of tables");
        std::size_t index = 0;
        for (const toml::node& item : *node->as_array()) {
            ++index;
            std::string record = where + " #" + std::to_string(index);
            if (!item.is_table()) fail(record, "expected a table");
            fn(*item.as_table(), record);
        }
    }

    std::filesystem::path resolve(const std::string& text) const { return (base_ / text).lexically_normal(); }

    static std::string key_record(std::string_view record, std::string_view key) {
        return std::string(record) + " " + std::string(key);
    }

private:
    std::filesystem::path path_;
    std::filesystem::path base_;
};

// The whole file as text; a file that cannot be opened or read stops the reader.
std::string read_text(const std::filesystem::path& path, const Reader& reader) {
    filebytes::FileRead read = filebytes::read_file_limited(path);
    if (read.status == filebytes::FileRead::Status::unopenable) reader.fail("file", "cannot be opened");
    if (read.status != filebytes::FileRead::Status::ok) reader.fail("file", "cannot be read");
    return std::string(read.bytes.begin(), read.bytes.end());
}

toml::table parse(const std::filesystem::path& path, const Reader& reader) {
    std::string text = read_text(path, reader);
    try {
        return toml::parse(text, path.string());
    } catch (const toml::parse_error& error) {
        std::string fault(error.description());
        std::replace(fault.begin(), fault.end(), '\n', ' ');
        reader.fail("line " + std::to_string(error.source().begin.line), fault);
    }
}

void read_input(const toml::table& root, const Reader& reader, CpuConfig& config) {
    const toml::table& input = reader.table_at(root, "input", "[input]");
    reader.only_keys(input, "[input]",
                     {"entrypoint", "elf_path", "rom_file_path", "output_func_path", "relocatable_sections_path",
                      "functions_per_output_file", "uses_mips3_float_mode", "recomp_include"});
    config.entrypoint = reader.u32(input, "entrypoint", "[input]");
    config.elf_path = reader.resolve(reader.string(input, "elf_path", "[input]"));
    config.rom_file_path = reader.resolve(reader.string(input, "rom_file_path", "[input]"));
    config.output_func_path = reader.resolve(reader.string(input, "output_func_path", "[input]"));
    if (auto sections = reader.optional_string(input, "relocatable_sections_path", "[input]"))
        config.relocatable_sections_path = reader.resolve(*sections);
    config.functions_per_output_file = reader.u32(input, "functions_per_output_file", "[input]");
    if (config.functions_per_output_file == 0)
        reader.fail("[input] functions_per_output_file", "must be at least 1");
    if (const toml::node* mode = input.get("uses_mips3_float_mode")) {
        if (!mode->is_boolean()) reader.fail("[input] uses_mips3_float_mode", "expected a boolean");
        config.uses_mips3_float_mode = mode->as_boolean()->get();
    }
    config.recomp_include = reader.optional_string(input, "recomp_include", "[input]").value_or("");
}

void read_patches(const toml::table& root, const Reader& reader, CpuConfig& config) {
    const toml::node* node = root.get("patches");
    if (node == nullptr) return;
    if (!node->is_table()) reader.fail("[patches]", "expected a table");
    const toml::table& patches = *node->as_table();
    reader.only_keys(patches, "[patches]",
                     {"separate_context", "reimplemented", "renamed", "instruction", "fallthrough", "hook"});
    config.separate_context = reader.string_list(patches, "separate_context", "[patches]");
    config.reimplemented = reader.string_list(patches, "reimplemented", "[patches]");
    config.renamed = reader.string_list(patches, "renamed", "[patches]");

    reader.each_record(patches, "instruction", [&](const toml::table& record, const std::string& where) {
        reader.only_keys(record, where, {"func", "vram", "value"});
        config.instruction_patches.push_back(
            {reader.string(record, "func", where), reader.u32(record, "vram", where), reader.u32(record, "value", where)});
        if (config.instruction_patches.back().vram % 4 != 0) reader.fail(where + " vram", "not a word address");
    });
    reader.each_record(patches, "fallthrough", [&](const toml::table& record, const std::string& where) {
        reader.only_keys(record, where, {"func", "target"});
        config.fallthroughs.push_back({reader.string(record, "func", where), reader.string(record, "target", where)});
    });
    reader.each_record(patches, "hook", [&](const toml::table& record, const std::string& where) {
        reader.only_keys(record, where, {"func", "text", "before_vram", "after_store_vram"});
        HookInsertion hook;
        hook.func = reader.string(record, "func", where);
        hook.text = reader.string(record, "text", where);
        auto before = reader.optional_u32(record, "before_vram", where);
        auto after = reader.optional_u32(record, "after_store_vram", where);
        if (before && after) reader.fail(where, "both before_vram and after_store_vram are given");
        if (before) {
            hook.position = HookPosition::BeforeVram;
            hook.vram = *before;
        } else if (after) {
            hook.position = HookPosition::AfterStore;
            hook.vram = *after;
        }
        if (hook.vram % 4 != 0) reader.fail(where, "not a word address");
        config.hooks.push_back(std::move(hook));
    });
}

} // namespace

CpuConfig read_cpu_config(const std::filesystem::path& path) {
    Reader reader(path);
    toml::table root = parse(path, reader);
    reader.only_keys(root, "top level", {"input", "patches"});
    CpuConfig config;
    read_input(root, reader, config);
    read_patches(root, reader, config);
    return config;
}

std::vector<std::string> read_section_list(const std::filesystem::path& path) {
    Reader reader(path);
    std::istringstream in(read_text(path, reader));
    std::vector<std::string> names;
    std::set<std::string> seen;
    std::string line;
    std::size_t number = 0;
    while (std::getline(in, line)) {
        ++number;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
        std::size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos) continue;
        line.erase(0, start);
        if (!seen.insert(line).second) reader.fail("line " + std::to_string(number), "repeats section \"" + line + "\"");
        names.push_back(line);
    }
    return names;
}

} // namespace MipsXlat
