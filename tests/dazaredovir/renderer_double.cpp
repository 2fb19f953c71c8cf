#include "renderer_double.hpp"

#include "saved_task.hpp"

#include <cstdio>
#include <mutex>
#include <stdexcept>

namespace renderer_double {

namespace {

// A prepared renderer state: counts its commits.
class PreparedState : public dazaredovir::renderer::PreparedRendererState {
public:
    void commit() override { script().state_commits.fetch_add(1); }
};

using namespace dazaredovir::renderer;

std::mutex log_mutex;
std::vector<std::string> lines; // guarded by log_mutex

std::string hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof(text), "%08X", value);
    return text;
}

class Double : public RendererContext {
public:
    Double(uint8_t* rdram, bool developer_mode) : rdram_(rdram) {
        setup_result = static_cast<RendererSetupResult>(script().setup_result);
        chosen_api = static_cast<GraphicsApi>(script().chosen_api);
        applied_.developer_mode = developer_mode;
        applied_.lighting_option = 7; // what the renderer reports as applied is its own
    }

    bool valid() override { return script().valid; }
    bool update_config(const GraphicsConfig& previous, const GraphicsConfig& current) override {
        if (previous == current) {
            return false;
        }
        applied_ = current;
        log("update_config msaa " + std::to_string(static_cast<int>(previous.msaa_option)) + "->" +
            std::to_string(static_cast<int>(current.msaa_option)));
        script().config_updates.release();
        return true;
    }
    GraphicsConfig get_applied_config() const override { return applied_; }
    void enable_instant_present() override {}
    void enable_cpu_framebuffer_completion() override { ++script().cpu_completion_enables; }
    void install_cpu_framebuffer_shader(std::span<const uint8_t> spirv, std::span<const uint8_t> dxil) override {
        std::string bytes;
        for (uint8_t byte : spirv) {
            bytes += hex(byte).substr(6);
        }
        log("install_shader spirv " + bytes + " dxil " + std::to_string(dxil.size()));
        if (script().refuse_shader.load()) {
            throw std::runtime_error("shader refused");
        }
    }
    void complete_cpu_framebuffer(uint32_t address, std::span<const uint32_t> operands) override {
        log("cpu_framebuffer " + hex(address) + " operands " + std::to_string(operands.size()));
        if (address == 0x1234) {
            throw std::runtime_error("bad image");
        }
    }
    bool cpu_framebuffer_pending() const override {
        script().pending_checks.release();
        return script().cpu_pending.load();
    }
    bool prepare_render_admission(bool argument) override {
        log(std::string("admission ") + (argument ? "1" : "0"));
        if (!argument && refusals_++ > 0) {
            throw std::runtime_error("refused");
        }
        return argument;
    }
    void send_dl(const dazaredovir::OSTask* task, const uint8_t* display_list, uint64_t, uint64_t, uint64_t, uint64_t,
                 uint64_t, uint32_t, uint32_t, uint64_t, uint64_t generation, bool is_frame, uint32_t framebuffer,
                 const GraphicsTaskMetadata& metadata, void (*completion)(void*), void* completion_user) override {
        std::string bytes;
        for (uint32_t i = 0; i < task->data_size * 8; ++i) {
            bytes += hex(display_list[i]).substr(6);
        }
        log("send_dl gen " + std::to_string(generation) + " dl " + hex(task->data_ptr) + " bytes " + bytes +
            " frame " + std::to_string(is_frame) + " fb " + hex(framebuffer) + " meta " +
            std::to_string(metadata.camera_samples_complete) + std::to_string(metadata.matrix_generations_complete));
        if (!metadata.camera_samples.empty()) {
            std::string cameras = "send_dl cameras";
            for (const dazaredovir::renderer::CameraSample& sample : metadata.camera_samples) {
                cameras += " " + hex(sample.matrix_address) + ":" + hex(sample.camera_id) + ":" +
                           std::to_string(sample.generation);
            }
            log(cameras);
        }
        if (!metadata.matrix_generations.empty()) {
            std::string matrices = "send_dl matrices";
            for (const dazaredovir::renderer::MatrixGeneration& entry : metadata.matrix_generations) {
                matrices += " " + hex(entry.address) + ":" + std::to_string(entry.generation);
            }
            log(matrices);
        }
        if (!script().save_tasks_to.empty()) {
            save(*task, display_list, generation, is_frame, framebuffer);
        }
        if (script().hold_send_dl.load()) {
            script().dl_held.release();
            script().dl_gate.acquire();
        }
        if (script().completes_in_send_dl) {
            completion(completion_user);
        }
    }
    void send_dummy_workload(uint32_t framebuffer) override { log("dummy " + hex(framebuffer)); }
    void update_screen(bool redraw) override {
        if (void (*hook)() = script().on_update_screen.exchange(nullptr)) {
            hook();
        }
        if (script().hold_screen_updates.exchange(false)) {
            script().held.release();
            script().gate.acquire();
        }
        log("screen origin " + hex(get_vi_regs()[1]) + (redraw ? " redraw" : ""));
        script().screen_updates.release();
        if (redraw) {
            script().redraws.release();
        }
    }
    void run_state_operation(void (*function)(void*), void* user) override { function(user); }
    std::vector<uint8_t> capture_state() override {
        if (script().refuse_state_capture.load()) {
            throw std::runtime_error(refused_capture_message);
        }
        return state_bytes();
    }
    std::unique_ptr<PreparedRendererState> prepare_state(const std::vector<uint8_t>& state) override {
        if (state != state_bytes()) {
            throw std::runtime_error(refused_state_message);
        }
        return std::make_unique<PreparedState>();
    }
    void shutdown() override {
        log("shutdown");
        if (void (*hook)() = script().on_shutdown.exchange(nullptr)) {
            hook();
        }
    }
    uint32_t get_display_framerate() const override { return 144; }
    float get_resolution_scale() const override { return 2.0f; }

private:
    void save(const dazaredovir::OSTask& task, const uint8_t* display_list, uint64_t generation, bool is_frame,
              uint32_t framebuffer) {
        if (rdram_ == nullptr) {
            throw std::logic_error("A saving renderer double needs the RDRAM image");
        }
        SavedTask saved;
        saved.generation = generation;
        saved.is_frame = is_frame;
        saved.framebuffer = framebuffer;
        saved.task = task;
        saved.display_list.assign(display_list, display_list + size_t{task.data_size} * 8);
        saved.rdram.assign(rdram_, rdram_ + RdramBytes);
        const std::filesystem::path& folder = script().save_tasks_to;
        std::filesystem::create_directories(folder);
        write_saved_task(folder / saved_task_name(generation), saved);
        log("saved task gen " + std::to_string(generation));
    }

    uint8_t* rdram_;
    GraphicsConfig applied_;
    int refusals_ = 0;
};

} // namespace

std::vector<uint8_t> state_bytes() {
    std::vector<uint8_t> bytes(64);
    for (size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<uint8_t>(0xA5 ^ (i * 7));
    }
    return bytes;
}

Script& script() {
    static Script instance;
    return instance;
}

void log(const std::string& line) {
    std::lock_guard lock(log_mutex);
    lines.push_back(line);
}

std::vector<std::string> log_lines() {
    std::lock_guard lock(log_mutex);
    return lines;
}

std::unique_ptr<RendererContext> create(uint8_t* rdram, SDL_Window*, bool developer_mode) {
    log(std::string("create dev ") + (developer_mode ? "1" : "0"));
    return std::make_unique<Double>(rdram, developer_mode);
}

} // namespace renderer_double
