#include "re64/state/state.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>

namespace RE64 {

void State::dumpRDRAM(const std::filesystem::path& path) const {
    const RDRAM image = checkedRDRAM();
    const uint64_t size = std::min<uint64_t>(image.size(), RDRAM::DefaultSize);
    if (size == 0) {
        throw std::runtime_error("No RDRAM image to dump to " + path.string());
    }
    struct Closer {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    std::unique_ptr<std::FILE, Closer> file(std::fopen(path.c_str(), "wb"));
    if (file == nullptr) {
        throw std::runtime_error("Cannot open " + path.string() + " to dump RDRAM: " + std::strerror(errno));
    }
    const size_t written = std::fwrite(image.base(), 1, size, file.get());
    const int flushed = std::fflush(file.get());
    const int closed = std::fclose(file.release());
    if (written != size || flushed != 0 || closed != 0) {
        throw std::runtime_error("Cannot write the RDRAM dump to " + path.string());
    }
}

} // namespace RE64
