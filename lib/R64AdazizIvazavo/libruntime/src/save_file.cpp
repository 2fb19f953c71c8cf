// The save file: its path, reading it into the save buffer and writing the buffer back through the
// temp-and-backup protocol.
#include "recomp/backup_files.hpp"
#include "recomp/config_path.hpp"
#include "save_context.hpp"

#include "dazaredovir/error_handling.hpp"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>

namespace recomp {

namespace {

using save_detail::save_context;

// The name as given, with control bytes spelled out so that the message shows all of it.
std::string printable(const std::u8string& text) {
    std::string shown;
    for (char8_t c : text) {
        if (c < 0x20 || c == 0x7F) {
            char escaped[5];
            std::snprintf(escaped, sizeof(escaped), "\\x%02X", static_cast<unsigned>(c));
            shown += escaped;
        } else {
            shown += static_cast<char>(c);
        }
    }
    return shown;
}

// One folder or file name: nothing that walks out of the saves folder or into another one.
bool is_plain_component(const std::u8string& text) {
    if (text == u8"." || text == u8"..") {
        return false;
    }
    return std::none_of(text.begin(), text.end(), [](char8_t c) { return c == u8'/' || c == u8'\\' || c == 0; });
}

std::filesystem::path current_save_file_path() {
    auto& context = save_context();
    std::lock_guard lock{context.save_path_mutex};
    return context.save_file_path;
}

// Fills all of `contents` from the stream; false when the stream holds fewer bytes.
bool read_complete(std::istream& stream, std::vector<uint8_t>& contents) {
    stream.read(reinterpret_cast<char*>(contents.data()), static_cast<std::streamsize>(contents.size()));
    return static_cast<size_t>(stream.gcount()) == contents.size();
}

} // namespace

void save_detail::check_save_file_names(const std::u8string& subfolder, const std::u8string& name) {
    if (!subfolder.empty() && !is_plain_component(subfolder)) {
        throw std::invalid_argument("Save file subfolder \"" + printable(subfolder) +
                                    "\" is not a single folder name");
    }
    if (name.empty() || !is_plain_component(name)) {
        throw std::invalid_argument("Save file name \"" + printable(name) +
                                    "\" is not a single file name");
    }
}

void set_save_file_path(const std::u8string& subfolder, const std::u8string& name) {
    save_detail::check_save_file_names(subfolder, name);
    std::filesystem::path path = get_config_path() / "saves";
    if (!subfolder.empty()) {
        path /= subfolder;
    }
    path /= name + u8".bin";
    auto& context = save_context();
    std::lock_guard lock{context.save_path_mutex};
    context.save_file_path = std::move(path);
}

void read_save_file() {
    const std::filesystem::path path = current_save_file_path();
    std::error_code folder_error;
    std::filesystem::create_directories(path.parent_path(), folder_error);
    if (folder_error) {
        std::fprintf(stderr, "[WARN] Could not create the save folder %s: %s\n", path.parent_path().c_str(),
                     folder_error.message().c_str());
    }

    auto& context = save_context();
    std::vector<uint8_t> contents(context.save_buffer.size(), 0);
    // A file shorter than the buffer is a torn write: the backup then holds the last complete save.
    bool complete = false;
    {
        std::ifstream file{path, std::ios_base::binary};
        complete = file.good() && read_complete(file, contents);
    }
    if (!complete) {
        std::ifstream backup = open_input_backup_file(path, std::ios_base::binary);
        complete = backup.good() && read_complete(backup, contents);
    }
    if (!complete) {
        // No complete copy: keep what there is rather than nothing, and never the tail of another save.
        std::fill(contents.begin(), contents.end(), 0);
        std::ifstream partial = open_input_file_with_backup(path, std::ios_base::binary);
        if (partial.good() && !read_complete(partial, contents) && partial.gcount() > 0) {
            std::fprintf(stderr, "[WARN] Save file %s holds %lld of %zu bytes; the rest reads as zeros\n",
                         path.c_str(), static_cast<long long>(partial.gcount()), contents.size());
        }
    }

    // Copied in place: the buffer's storage changes only while every guest thread is stopped.
    std::lock_guard lock{context.save_buffer_mutex};
    std::copy(contents.begin(), contents.end(), context.save_buffer.begin());
}

bool update_save_file() {
    const std::filesystem::path path = current_save_file_path();
    auto& context = save_context();
    size_t size = 0;
    bool written = false;
    std::ofstream output = open_output_file_with_backup(path, std::ios_base::binary);
    if (output.good()) {
        std::lock_guard lock{context.save_buffer_mutex};
        size = context.save_buffer.size();
        output.write(reinterpret_cast<const char*>(context.save_buffer.data()), static_cast<std::streamsize>(size));
        output.flush();
        written = output.good();
    }
    output.close();
    written = written && !output.fail();

    bool committed = written && finalize_output_file_with_backup(path, [size](const std::filesystem::path& current) {
        std::error_code error;
        auto current_size = std::filesystem::file_size(current, error);
        return !error && current_size >= size;
    });
    if (!committed) {
        dazaredovir::error_handling::message_box(
            "Failed to write to the save file. Check your file permissions and whether the save folder has been moved "
            "to Dropbox or similar, as this can cause issues.");
    }
    return committed;
}

} // namespace recomp
