#include "saved_task.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

namespace renderer_double {

namespace {

constexpr char magic[8] = {'R', '6', '4', 'T', 'A', 'S', 'K', '1'};
constexpr const char* extension = ".r64task";

void put(std::vector<uint8_t>& out, uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
}

class Reader {
public:
    Reader(const std::vector<uint8_t>& bytes, const std::filesystem::path& file) : bytes_(bytes), file_(file) {}

    uint64_t number(int bytes) {
        const uint8_t* at = take(static_cast<size_t>(bytes));
        uint64_t value = 0;
        for (int i = 0; i < bytes; ++i) {
            value |= uint64_t{at[i]} << (8 * i);
        }
        return value;
    }
    std::vector<uint8_t> block() {
        const size_t size = static_cast<size_t>(number(4));
        const uint8_t* at = take(size);
        return {at, at + size};
    }
    const uint8_t* take(size_t size) {
        if (bytes_.size() - at_ < size) {
            fail("cut short");
        }
        const uint8_t* here = bytes_.data() + at_;
        at_ += size;
        return here;
    }
    bool done() const { return at_ == bytes_.size(); }
    [[noreturn]] void fail(const std::string& why) const {
        throw std::runtime_error("Saved graphics task " + file_.string() + ": " + why);
    }

private:
    const std::vector<uint8_t>& bytes_;
    const std::filesystem::path& file_;
    size_t at_ = 0;
};

} // namespace

void write_saved_task(const std::filesystem::path& file, const SavedTask& task) {
    std::vector<uint8_t> out(std::begin(magic), std::end(magic));
    put(out, task.generation, 8);
    put(out, task.is_frame ? 1 : 0, 4);
    put(out, task.framebuffer, 4);
    uint32_t fields[sizeof(dazaredovir::OSTask) / 4];
    std::memcpy(fields, &task.task, sizeof fields);
    for (uint32_t field : fields) {
        put(out, field, 4);
    }
    put(out, task.display_list.size(), 4);
    out.insert(out.end(), task.display_list.begin(), task.display_list.end());
    put(out, task.rdram.size(), 4);
    out.insert(out.end(), task.rdram.begin(), task.rdram.end());

    std::filesystem::path temp = file;
    temp += ".temp";
    {
        std::ofstream stream(temp, std::ios::binary | std::ios::trunc);
        stream.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
        if (!stream.flush()) {
            throw std::runtime_error("Cannot write saved graphics task " + temp.string());
        }
    }
    std::error_code error;
    std::filesystem::rename(temp, file, error);
    if (error) {
        throw std::runtime_error("Cannot write saved graphics task " + file.string() + ": " + error.message());
    }
}

SavedTask load_saved_task(const std::filesystem::path& file) {
    std::ifstream stream(file, std::ios::binary | std::ios::ate);
    std::vector<uint8_t> bytes;
    if (stream) {
        bytes.resize(static_cast<size_t>(stream.tellg()));
        stream.seekg(0);
        stream.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    if (!stream) {
        throw std::runtime_error("Saved graphics task " + file.string() + ": cannot be read");
    }
    Reader in(bytes, file);
    if (std::memcmp(in.take(sizeof magic), magic, sizeof magic) != 0) {
        in.fail("not a saved graphics task");
    }
    SavedTask task;
    task.generation = in.number(8);
    const uint64_t is_frame = in.number(4);
    if (is_frame > 1) {
        in.fail("bad frame flag");
    }
    task.is_frame = is_frame == 1;
    task.framebuffer = static_cast<uint32_t>(in.number(4));
    uint32_t fields[sizeof(dazaredovir::OSTask) / 4];
    for (uint32_t& field : fields) {
        field = static_cast<uint32_t>(in.number(4));
    }
    std::memcpy(&task.task, fields, sizeof fields);
    task.display_list = in.block();
    task.rdram = in.block();
    if (!in.done()) {
        in.fail("bytes after the end");
    }
    if (task.display_list.size() != uint64_t{task.task.data_size} * 8) {
        in.fail("the list is not data_size commands long");
    }
    return task;
}

std::filesystem::path saved_task_name(uint64_t generation) {
    char name[48];
    std::snprintf(name, sizeof name, "task-%020llu%s", static_cast<unsigned long long>(generation), extension);
    return name;
}

std::vector<std::filesystem::path> saved_task_files(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (it->path().extension() == extension) {
            files.push_back(it->path());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

} // namespace renderer_double
