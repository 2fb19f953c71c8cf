#include "game_world.hpp"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "dazaredovir/dazaredovir.hpp"
#include "dazaredovir/message_queues.hpp"
#include "recomp/base_exports.hpp"
#include "recomp/config_path.hpp"
#include "recomp/flash.h"
#include "recomp/game_status.hpp"
#include "recomp/heap.hpp"
#include "recomp/mods.hpp"
#include "recomp/os_entry_points.h"
#include "recomp/overlays.hpp"
#include "recomp/pi.h"
#include "recomp/rom.hpp"
#include "recomp/thread_function.hpp"
#include "recomp/start.hpp"

#include "mod_registry_double.hpp"
#include "renderer_double.hpp"
#include "rom_fixtures.hpp"
#include "test_support/bounded_wait.hpp"

namespace game_world {

namespace {

namespace rd = renderer_double;

constexpr size_t rom_size = 0x102000;

// Guest memory of the game.
constexpr uint32_t worker_thread = 0x80010080;
constexpr uint32_t idle_entry = 0x80000500, main_entry = 0x80000600, worker_entry = 0x80000700;
constexpr uint32_t idle_stack = 0x80028000, main_stack = 0x80030000 - 0x100, worker_stack = 0x80024000;
constexpr uint32_t vi_queue = 0x80030000, timer_queue = 0x80030020, dma_queue = 0x80030040;
constexpr uint32_t si_queue = 0x80030060, periodic_queue = 0x80030080, block_queue = 0x800300A0;
constexpr uint32_t never_queue = 0x800300C0, flash_queue = 0x800300E0;
constexpr uint32_t received = 0x80030400;
constexpr uint32_t one_shot_timer = 0x80031000, periodic_timer = 0x80031040;
constexpr uint32_t dma_target = 0x80100000, flash_out = 0x80110000, flash_in = 0x80110100;
constexpr uint32_t audio_buffer = 0x80120000, pads = 0x80130000, cont_status = 0x80130100;
constexpr uint32_t cont_pattern = 0x80130203;
constexpr uint32_t ticks_per_ms = 46875;

std::mutex print_mutex;
Options options;
std::vector<uint8_t> rom_image;
std::atomic<size_t> prepare_index{0};
std::atomic<size_t> samples_queued{0};
std::vector<std::string> trace_lines; // appended by the one running guest thread
std::thread driver;                   // started and joined by the child's main thread
std::atomic<bool> update_seen{false};

std::string hex(uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof(text), "%llX", static_cast<unsigned long long>(value));
    return text;
}

void trace(const std::string& line) {
    trace_lines.push_back(line);
}

uint32_t& word(uint8_t* rdram, uint32_t address) {
    return *reinterpret_cast<uint32_t*>(rdram + (address & 0x1FFFFFFFu));
}

uint8_t& byte(uint8_t* rdram, uint32_t address) {
    return rdram[(address & 0x1FFFFFFFu) ^ 3u];
}

gpr sign_extend(uint32_t value) {
    return static_cast<gpr>(static_cast<int64_t>(static_cast<int32_t>(value)));
}

// Calls an entry point as compiled guest code does: arguments in r4..r7 and on the caller's stack.
class Caller {
public:
    Caller(uint8_t* rdram, const recomp_context* frame) : rdram_(rdram), sp_(frame->r29 - 0x100) {}

    gpr operator()(recomp_func_t* function, std::vector<uint32_t> registers, std::vector<uint32_t> stack = {}) {
        recomp_context ctx;
        recomp::initialize_context(ctx);
        ctx.r29 = sp_;
        gpr* argument_registers[] = {&ctx.r4, &ctx.r5, &ctx.r6, &ctx.r7};
        for (size_t i = 0; i < registers.size(); ++i) {
            *argument_registers[i] = sign_extend(registers[i]);
        }
        for (size_t i = 0; i < stack.size(); ++i) {
            word(rdram_, static_cast<uint32_t>(sp_) + 16 + 4 * static_cast<uint32_t>(i)) = stack[i];
        }
        function(rdram_, &ctx);
        return ctx.r2;
    }

    uint32_t receive(uint32_t queue) {
        (*this)(osRecvMesg_recomp, {queue, received, 1});
        return word(rdram_, received);
    }

    void create_queue(uint32_t queue, uint32_t count) {
        (*this)(osCreateMesgQueue_recomp, {queue, queue + 0x200, count});
    }

private:
    uint8_t* rdram_;
    gpr sp_;
};

// Logged when a guest thread's entry function unwinds, so the order against the renderer's
// shutdown shows.
struct EndMarker {
    const char* name;
    ~EndMarker() { rd::log(std::string("guest end ") + name); }
};

void worker(uint8_t* rdram, recomp_context* ctx) {
    EndMarker marker{"worker"};
    Caller call(rdram, ctx);
    call.create_queue(block_queue, 1);
    trace("worker waits");
    call.receive(block_queue);
    trace("worker woke");
}

void main_thread_body(uint8_t* rdram, recomp_context* ctx) {
    EndMarker marker{"main"};
    if (options.main_body) {
        options.main_body(rdram, ctx);
        return;
    }
    Caller call(rdram, ctx);
    trace("main runs");

    recomp_context alloc_ctx{};
    alloc_ctx.r4 = 64;
    recomp_alloc(rdram, &alloc_ctx);
    trace("heap block " + hex(static_cast<uint32_t>(alloc_ctx.r2)));

    call.create_queue(vi_queue, 8);
    call(osViSetEvent_recomp, {vi_queue, 0x11, 1});
    std::string vi = "vi";
    for (int i = 0; i < 3; ++i) {
        vi += " " + hex(call.receive(vi_queue));
    }
    trace(vi);

    call.create_queue(timer_queue, 4);
    call(osSetTimer_recomp, {one_shot_timer, 0, 0, ticks_per_ms}, {0, 0, timer_queue, 0x22});
    trace("timer " + hex(call.receive(timer_queue)));

    uint32_t handle = static_cast<uint32_t>(call(osCartRomInit_recomp, {}));
    call.create_queue(dma_queue, 2);
    call(osPiStartDma_recomp, {0, 0, 0, 0x2000}, {dma_target, 0x100, dma_queue});
    uint32_t dma_message = call.receive(dma_queue);
    bool dma_matches = true;
    for (uint32_t k = 0; k < 0x100; ++k) {
        dma_matches = dma_matches && byte(rdram, dma_target + k) == rom_image[0x2000 + k];
    }
    trace("dma handle " + hex(handle) + " message " + hex(dma_message) + (dma_matches ? " matches" : " differs"));

    uint32_t flash = static_cast<uint32_t>(call(osFlashInit_recomp, {}));
    call.create_queue(flash_queue, 2);
    for (uint32_t k = 0; k < 128; ++k) {
        byte(rdram, flash_out + k) = static_cast<uint8_t>(k * 3 + 1);
    }
    call(osFlashWriteBuffer_recomp, {0, 0, flash_out, flash_queue});
    call.receive(flash_queue);
    call(osFlashWriteArray_recomp, {3});
    call(osFlashReadArray_recomp, {0, 0, 3, flash_in}, {1, flash_queue});
    call.receive(flash_queue);
    bool flash_matches = true;
    for (uint32_t k = 0; k < 128; ++k) {
        flash_matches = flash_matches && byte(rdram, flash_in + k) == static_cast<uint8_t>(k * 3 + 1);
    }
    trace("flash handle " + hex(flash) + (flash_matches ? " page matches" : " page differs"));

    const size_t audio_frames = std::min<size_t>(options.audio_frames.size(), max_audio_frames);
    for (size_t k = 0; k < audio_frames; ++k) {
        word(rdram, audio_buffer + 4 * static_cast<uint32_t>(k)) = options.audio_frames[k];
    }
    uint64_t frequency = call(osAiSetFrequency_recomp, {32000});
    call(osAiSetNextBuffer_recomp, {audio_buffer, std::max<uint32_t>(0x100, 4 * static_cast<uint32_t>(audio_frames))});
    trace("audio " + std::to_string(frequency) + " queued " + std::to_string(samples_queued.load()));

    call.create_queue(si_queue, 2);
    call(osSetEventMesg_recomp, {5, si_queue, 0x33});
    call(osContInit_recomp, {si_queue, cont_pattern, cont_status});
    call(osContStartReadData_recomp, {si_queue});
    uint32_t si_message = call.receive(si_queue);
    call(osContGetReadData_recomp, {pads});
    trace("controller pattern " + hex(byte(rdram, cont_pattern)) + " si " + hex(si_message) + " button " +
          hex(*reinterpret_cast<uint16_t*>(rdram + ((pads & 0x1FFFFFFFu) ^ 2u))));

    if (options.leave_work_behind) {
        call(osCreateThread_recomp, {worker_thread, 4, worker_entry, 0}, {worker_stack, 20});
        call(osStartThread_recomp, {worker_thread});
        call.create_queue(periodic_queue, 8);
        uint32_t period = 10 * ticks_per_ms;
        call(osSetTimer_recomp, {periodic_timer, 0, 0, period}, {0, period, periodic_queue, 0x44});
        trace("main priority " + hex(static_cast<uint32_t>(call(osGetThreadPri_recomp, {0}))));
    }
    trace("main done");
    game_done().release();
    call.create_queue(never_queue, 1);
    call.receive(never_queue);
    trace("main woke");
}

void idle(uint8_t* rdram, recomp_context* ctx) {
    EndMarker marker{"idle"};
    Caller call(rdram, ctx);
    trace("idle runs");
    call(osCreateThread_recomp, {main_thread, 3, main_entry, 0}, {main_stack, 10});
    call(osStartThread_recomp, {main_thread});
    trace("idle pauses");
    pause_self(rdram);
}

// The entry: the boot words, then the idle thread, which the game-start thread releases and leaves.
void boot(uint8_t* rdram, recomp_context* ctx) {
    trace("boot words " + hex(word(rdram, 0x80000300)) + " " + hex(word(rdram, 0x80000308)) + " " +
          hex(word(rdram, 0x8000030C)) + " " + hex(word(rdram, 0x80000318)) + " sp " + hex(ctx->r29) + " fodd " +
          (ctx->f_odd == &ctx->f0.u32h ? "f0h" : "other"));
    rd::log("entry called");
    Caller call(rdram, ctx);
    call(osInitialize_recomp, {});
    call(osCreateThread_recomp, {idle_thread, 1, idle_entry, 0}, {idle_stack, 1});
    call(osStartThread_recomp, {idle_thread});
}

void on_init(uint8_t* rdram, recomp_context*) {
    print_line("on_init rom at entry " + std::string(byte(rdram, entry_address) == rom_image[0x1000] &&
                                                             byte(rdram, entry_address + 0xFFFFF) == rom_image[0x100FFF]
                                                         ? "copied"
                                                         : "missing"));
}

bool prepare() {
    prepare_calls().release();
    if (options.on_prepare) {
        options.on_prepare();
    }
    size_t call = prepare_index.fetch_add(1);
    bool answer = call < options.prepare_answers.size() ? options.prepare_answers[call] : true;
    print_line("prepare " + std::string(answer ? "true" : "false"));
    return answer;
}

template <size_t I>
void scenario_function(uint8_t* rdram, recomp_context* ctx) {
    options.functions.at(I)(rdram, ctx);
}

constexpr uint32_t first_scenario_function = 0x400;

FuncEntry boot_functions[] = {
    {boot, 0x000, 0x100},
    {idle, 0x100, 0x100},
    {main_thread_body, 0x200, 0x100},
    {worker, 0x300, 0x100},
    {scenario_function<0>, first_scenario_function, 0x100},
    {scenario_function<1>, first_scenario_function + 0x100, 0x100},
    {scenario_function<2>, first_scenario_function + 0x200, 0x100},
    {scenario_function<3>, first_scenario_function + 0x300, 0x100},
};
SectionTableEntry sections[] = {{0x1000, entry_address, 0x1000, boot_functions, 8, nullptr, 0, 0}};

// Threads of this process that carry a name of their own: every thread the runtime and the console
// OS layer start names itself, while a sanitizer's helper threads keep the program's name.
int named_threads() {
    auto name_of = [](const std::string& task) {
        std::ifstream comm("/proc/self/task/" + task + "/comm");
        std::string line;
        std::getline(comm, line);
        return line;
    };
    std::string program = name_of(std::to_string(getpid()));
    int count = 0;
    DIR* tasks = opendir("/proc/self/task");
    while (dirent* entry = readdir(tasks)) {
        if (entry->d_name[0] != '.' && name_of(entry->d_name) != program) {
            ++count;
        }
    }
    closedir(tasks);
    return count;
}

void write_text(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path) << text;
}

void child_body(const std::filesystem::path& folder, uint64_t digest) {
    recomp::register_config_path(folder / "config");
    std::filesystem::create_directories(folder / "config" / "mods");
    if (options.install_mods) {
        options.install_mods();
    } else {
        mod_double::install();
    }
    for (const auto& [name, contents] : options.mod_files) {
        write_text(folder / "config" / "mods" / name, contents);
    }
    if (!options.mods_json.empty()) {
        write_text(folder / "config" / "mods.json", options.mods_json);
    }

    recomp::GameEntry entry;
    entry.rom_digest = digest;
    entry.internal_name = "DWG TEST GAME";
    entry.display_name = "Test Game";
    entry.game_id = game_id;
    entry.mod_game_id = options.mod_game_id;
    entry.save_type = recomp::SaveType::Flashram;
    entry.entrypoint_address = sign_extend(entry_address);
    entry.entrypoint = boot;
    entry.on_init_hook = on_init;
    entry.game_prepare_hook = prepare;
    recomp::register_game(entry);
    print_line("select " + std::to_string(static_cast<int>(recomp::select_rom(folder / "rom.z64", game_id))));

    recomp::overlays::register_patches(nullptr, 0, nullptr, 0);
    static int overlay_ids[] = {0};
    recomp::overlays::register_overlays({sections, 1, 1}, {overlay_ids, 0});


    recomp::Version version{0, 3, 176, ""};
    recomp::rsp::callbacks_t rsp{};
    dazaredovir::renderer::callbacks_t renderer{rd::create, nullptr};
    dazaredovir::audio_callbacks_t audio{};
    audio.queue_samples = [](int16_t*, size_t count) { samples_queued += count; };
    audio.set_audio_activity = [](dazaredovir::AudioActivity activity) {
        rd::log("audio activity " + std::to_string(static_cast<int>(activity)));
    };
    audio.shutdown_audio = [] { rd::log("audio shutdown"); };
    dazaredovir::input::callbacks_t input{};
    input.connected_device = [](int channel) {
        return dazaredovir::input::connected_device_info_t{channel == 0 ? 1u : 0u, 0};
    };
    input.get_input = [](int, uint16_t* buttons, float* x, float* y) {
        *buttons = 0x8000;
        *x = 0;
        *y = 0;
        return true;
    };
    dazaredovir::gfx_callbacks_t gfx{};
    // The driver starts once the tables are installed, as any caller of quit or start_game would.
    gfx.create_gfx = []() -> void* {
        print_line("create_gfx");
        driver = std::thread(options.driver ? options.driver : [] {
            game_done().acquire();
            dazaredovir::quit();
        });
        return &options;
    };
    gfx.create_window = [](void* data) -> SDL_Window* {
        print_line(std::string("create_window ") + (data == &options ? "with gfx data" : "without gfx data"));
        return nullptr;
    };
    dazaredovir::events::callbacks_t events{};
    events.on_vi = [] {
        if (options.start_from_vi && recomp::game_status.load() == 0) {
            recomp::start_game(game_id, "");
        }
    };
    dazaredovir::error_handling::callbacks_t errors{[](const char* text) {
        print_line(std::string("box ") + text);
        boxes_shown().release();
    }};
    dazaredovir::threads::callbacks_t threads{};

    gfx.update_gfx = [](void* data) {
        if (data == &options && !update_seen.exchange(true)) {
            print_line("update_gfx with gfx data");
        }
    };
    if (options.before_start) {
        options.before_start();
    }
    static int window_token = 0;
    SDL_Window* window = options.pass_window ? reinterpret_cast<SDL_Window*>(&window_token) : nullptr;
    if (options.gfx) {
        driver = std::thread(options.driver ? options.driver : [] {
            game_done().acquire();
            dazaredovir::quit();
        });
    }
    recomp::start(version, window, options.rsp.value_or(rsp), options.renderer.value_or(renderer),
                  options.audio.value_or(audio), options.input.value_or(input), options.gfx.value_or(gfx),
                  options.events.value_or(events), options.errors.value_or(errors), options.threads.value_or(threads));
    driver.join();
    if (options.after_start) {
        options.after_start();
    }
    print_line("start returned, threads left " + std::to_string(named_threads()));
    print_line("latest game mode [" + recomp::mods::get_latest_game_mode_id() + "]");
    for (const auto& line : trace_lines) {
        print_line("trace " + line);
    }
    for (const auto& line : rd::log_lines()) {
        if (line.rfind("screen", 0) != 0 && line.rfind("dummy", 0) != 0) {
            print_line("log " + line);
        }
    }
}

std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        lines.push_back(line);
    }
    return lines;
}

} // namespace

uint32_t function_address(size_t index) {
    return entry_address + first_scenario_function + 0x100 * static_cast<uint32_t>(index);
}

std::binary_semaphore& game_done() {
    static std::binary_semaphore semaphore{0};
    return semaphore;
}

std::counting_semaphore<64>& boxes_shown() {
    static std::counting_semaphore<64> semaphore{0};
    return semaphore;
}

std::counting_semaphore<64>& prepare_calls() {
    static std::counting_semaphore<64> semaphore{0};
    return semaphore;
}

void wait_for_status(int32_t status) {
    dwg::test::wait_until([status] { return recomp::game_status.load() == status; },
                          "game status " + std::to_string(status));
}

void print_line(const std::string& line) {
    std::lock_guard lock(print_mutex);
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

bool Result::has(const std::string& line) const {
    return index_of(line) >= 0;
}

int Result::index_of(const std::string& line) const {
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i] == line) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

std::vector<std::string> Result::starting_with(const std::string& prefix) const {
    std::vector<std::string> found;
    for (const auto& line : lines) {
        if (line.rfind(prefix, 0) == 0) {
            found.push_back(line);
        }
    }
    return found;
}

Result run(const Options& scenario) {
    rom_fixtures::TempFolder folder;
    rom_image = rom_fixtures::make_image(rom_size, "DWG TEST GAME", 12);
    rom_fixtures::write_bytes(folder / "rom.z64", rom_image);
    uint64_t digest = rom_fixtures::xxhsum_digest(folder / "rom.z64");
    options = scenario;
    Result result;
    result.child = dwg::test::run_in_child([&] { child_body(folder.path(), digest); });
    result.lines = split_lines(result.child.out);
    return result;
}

} // namespace game_world
