#include "health_output.hpp"

#include <sstream>
#include <stdexcept>

namespace re64_test {

namespace {

const char* const Stages[] = {
    "display_list",   "producer_slot",  "workload",        "frame_match",   "render_frame",
    "gpu_fence_wait", "shader_compile", "raster_pipeline", "present_batch", "frame_latency_wait",
    "driver_present", "presented",      "present_failed",
};

} // namespace

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    std::string line;
    while (std::getline(stream, line)) {
        lines.push_back(line);
    }
    return lines;
}

HealthFields parseHealthLine(const std::string& line) {
    std::istringstream stream(line);
    std::string word;
    stream >> word;
    if (word != "RE64_HEALTH") {
        throw std::runtime_error("not a health line: " + line);
    }
    HealthFields fields;
    while (stream >> word) {
        size_t equals = word.find('=');
        if (equals == std::string::npos) {
            throw std::runtime_error("no key=value: " + word);
        }
        fields.emplace_back(word.substr(0, equals), word.substr(equals + 1));
    }
    return fields;
}

std::string field(const HealthFields& fields, const std::string& key) {
    for (const auto& [name, value] : fields) {
        if (name == key) {
            return value;
        }
    }
    throw std::runtime_error("no field " + key);
}

std::vector<std::string> reportKeys() {
    std::vector<std::string> keys = {"elapsed_s",    "interval_s",    "final",          "target_hz",
                                     "display_hz",   "output_width",  "output_height",  "shader_pending",
                                     "shader_ready"};
    for (const char* stage : Stages) {
        for (const char* suffix : {"_n", "_hz", "_ms", "_active", "_available"}) {
            keys.push_back(std::string(stage) + suffix);
        }
    }
    return keys;
}

uint64_t sumOfSamples(const std::string& text) {
    uint64_t sum = 0;
    for (const std::string& line : splitLines(text)) {
        HealthFields fields = parseHealthLine(line);
        if (fields.empty() || fields[0].first != "elapsed_s") {
            continue;
        }
        for (const char* stage : Stages) {
            sum += std::stoull(field(fields, std::string(stage) + "_n"));
        }
    }
    return sum;
}

} // namespace re64_test
