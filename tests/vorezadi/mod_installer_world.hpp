#pragma once

// The mod installer's fixtures: mod files and packages made once per program with the zip writer
// kit (and Python's zipfile for what the kit refuses), a configuration folder at a fixed place in
// the program's temporary tree that every case empties again, holding "mods" and a sibling
// "escape", and a digest of a folder tree to compare before and after.

#include "recomp/config_path.hpp"
#include "test_support/files.hpp"
#include "test_support/run_program.hpp"

#include <zipwriter/zip_writer.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace mod_installer_test {

namespace fs = std::filesystem;
using Entries = std::vector<std::pair<std::string, std::string>>;
// Relative path to "dir", "link:<target>" or "file:<size>:<hash of the bytes>".
using Tree = std::map<std::string, std::string>;

inline dwg::test::TempFolder& program_tree() {
    static dwg::test::TempFolder tree{"mod-installer"};
    return tree;
}

inline fs::path config_folder() { return program_tree().path() / "config"; }

inline std::string read_file(const fs::path& path) { return dwg::test::read_file_text(path); }

inline void write_file(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

inline Tree tree_of(const fs::path& root) {
    Tree tree;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string name = it->path().lexically_relative(root).string();
        if (it->is_symlink()) {
            tree[name] = "link:" + fs::read_symlink(it->path()).string();
        } else if (it->is_directory()) {
            tree[name] = "dir";
        } else {
            const std::string bytes = read_file(it->path());
            tree[name] = "file:" + std::to_string(bytes.size()) + ":" + std::to_string(std::hash<std::string>{}(bytes));
        }
    }
    return tree;
}

inline std::string manifest(const std::string& id, const std::string& name, const std::string& version = "1.0.0") {
    return R"({"game_id": "g", "id": ")" + id + R"(", "display_name": ")" + name + R"(", "version": ")" + version +
           R"(", "authors": ["Tester"], "minimum_recomp_version": "0.1.0"})";
}

// Zip bytes through the kit; names in order.
inline std::string zip_bytes(const fs::path& scratch, const Entries& entries) {
    {
        zipwriter::ZipWriter writer(scratch);
        for (const auto& [name, bytes] : entries) {
            writer.add_file(name, std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
        }
        writer.finish();
    }
    std::string bytes = read_file(scratch);
    fs::remove(scratch);
    return bytes;
}

// Archives written by Python's zipfile, for entry lists the kit refuses (a name twice).
inline void python_zip(const fs::path& path, const Entries& entries) {
    std::string program = "import sys, zipfile, warnings\nwarnings.simplefilter('ignore')\n"
                          "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n";
    std::vector<std::string> argv = {DWG_PYTHON3, "-c", "", path.string()};
    for (size_t i = 0; i < entries.size(); ++i) {
        const std::string data = (program_tree().path() / ("python-entry-" + std::to_string(i))).string();
        write_file(data, entries[i].second);
        // Python's sys.argv starts at "-c": two places behind this list.
        program += "    z.write(sys.argv[" + std::to_string(argv.size() - 2) + "], sys.argv[" +
                   std::to_string(argv.size() - 1) + "])\n";
        argv.push_back(data);
        argv.push_back(entries[i].first);
    }
    argv[2] = program;
    const auto result = dwg::test::run_program(argv);
    if (!result.exited || result.status != 0) {
        throw std::runtime_error("python zipfile failed: " + result.err);
    }
}

// Entry names that would leave the mods folder if followed, with "mods/sub" a link to "escape" and
// "mods/a" a folder; each lands inside the program's tree.
inline std::vector<std::string> unsafe_names() {
    return {"../escape/x.so.1",
            "a/../../escape/b.nrm",
            (config_folder() / "escape" / "abs.nrm").string(),
            std::string(1096, 'n') + ".nrm",
            "sub/x.nrm",
            "..\\escape\\w.nrm"};
}

// Every dropped file the cases use, in "archives" of the program's tree.
class Fixtures {
public:
    Fixtures() {
        fs::create_directories(folder());
        const std::string coolmod = mod("coolmod", "Cool Mod");
        add("coolmod.nrm", coolmod);
        add("COOLMOD.NRM", coolmod);
        write_file(path("nozip.nrm"), "not a zip archive");
        write_file(path("libcool.so"), "\x7f" "ELF");
        write_file(path("libcool.so.1"), "\x7f" "ELF");
        fs::create_directories(path("unpacked"));
        write_file(path("unpacked") / "mod.json", manifest("unpacked", "Unpacked"));
        const std::string plain = zip({{"readme.txt", "no manifest"}});
        add("plain.nrm", plain);
        add("badmanifest.nrm", zip({{"mod.json", "{\"id\": "}}));
        const std::string pack = zip({{"RE64.JSON", "{}"}, {"textures/a.png", "png"}});
        add("pack.rtz", pack);
        package("packs.zip", {{"pack.rtz", pack}});
        package("texpack.zip", {{"re64.json", "{}"}, {"textures/a.png", "png"}});
        package("empty.zip", {});
        package("libraries.zip", {{"libcool.so", "\x7f" "ELF cool"},
                                  {"first.nrm", mod("first", "First")},
                                  {"docs/readme.txt", "ignored"},
                                  {"second.nrm", mod("second", "Second")}});
        package("packlib.zip", {{"libcool.so", "\x7f" "ELF"}, {"inner.rtz", zip({{"re64.json", "{}"}})}});
        package("offline.zip", {{"coolmod.offline.nrm", mod("coolmod_offline", "Cool Offline")},
                                {"coolmod.offline.so", std::string(4096, 'L')}});
        package("invalid.zip", {{"nozip.nrm", "not a zip"}, {"plain.nrm", plain}});
        package("nested.zip", {{"missing/inner.nrm", mod("inner", "Inner")}});
        package("sub.zip", {{"sub/inner.nrm", mod("inner", "Inner")}});
        for (const char* id : {"dep_integrated", "dep_version", "dep_mod", "dep_unknown"}) {
            add(std::string(id) + ".nrm", mod(id, id));
        }
        package("deprecated.zip", {{"dep_mod.nrm", mod("dep_mod", "dep_mod")}, {"coolmod.nrm", coolmod}});
        // A target named twice in one package: the same entry name twice, and a mod whose name holds
        // ".so." (a library name too).
        const std::string dup_first = mod("dup", "Dup First");
        python_zip(path("repeated.zip"), {{"dup.nrm", dup_first}, {"dup.nrm", mod("dup", "Dup Second", "2.0.0")}});
        entries_["repeated.zip"]["dup.nrm"] = dup_first;
        package("soname.zip", {{"a.so.nrm", mod("soname", "So Name")}});
        // For drops onto the window: a package of one mod, and a newer version of that mod alone.
        package("drop.zip", {{"dropmod.nrm", mod("dropmod", "Drop Mod")}});
        add("dropmod.nrm", mod("dropmod", "Drop Mod", "2.0.0"));
        // Each unsafe name beside a good mod.
        const std::vector<std::string> unsafe = unsafe_names();
        for (size_t i = 0; i < unsafe.size(); ++i) {
            package("unsafe" + std::to_string(i) + ".zip", {{unsafe[i], coolmod}, {"coolmod.nrm", coolmod}});
        }
    }

    fs::path folder() const { return program_tree().path() / "archives"; }
    fs::path path(const std::string& name) const { return folder() / name; }
    // The bytes of an entry of a package made here.
    const std::string& entry(const std::string& package, const std::string& name) const {
        return entries_.at(package).at(name);
    }

    std::string zip(const Entries& entries) const { return zip_bytes(folder() / "scratch.zip", entries); }
    std::string mod(const std::string& id, const std::string& name, const std::string& version = "1.0.0") const {
        return zip({{"mod.json", manifest(id, name, version)}, {"content.bin", id + " content"}});
    }
    void add(const std::string& name, const std::string& bytes) { write_file(path(name), bytes); }
    void package(const std::string& name, const Entries& entries) {
        add(name, zip(entries));
        for (const auto& [entry, bytes] : entries) {
            entries_[name][entry] = bytes;
        }
    }

private:
    std::map<std::string, std::map<std::string, std::string>> entries_;
};

inline const Fixtures& fixtures() {
    static Fixtures made;
    return made;
}

// A fresh configuration folder: "mods" and "escape", both empty, registered as the program's.
struct InstallerWorld {
    InstallerWorld() {
        fs::remove_all(config_folder());
        fs::create_directories(config_folder() / "mods");
        fs::create_directories(config_folder() / "escape");
        recomp::register_config_path(config_folder());
    }
};

} // namespace mod_installer_test
