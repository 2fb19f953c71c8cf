#include "guest_world.hpp"

#include <cstdio>
#include <map>
#include <sstream>

#include "recomp/start.hpp"
#include "recomp/thread_function.hpp"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace guest_test {

namespace {

std::map<uint32_t, recomp_func_t*>& functions() {
    static std::map<uint32_t, recomp_func_t*> table;
    return table;
}

std::map<uint32_t, std::string>& names() {
    static std::map<uint32_t, std::string> table;
    return table;
}

std::vector<std::string>& lines() {
    static std::vector<std::string> trace_lines;
    return trace_lines;
}

recomp_func_t* lookup(int32_t vram) {
    auto found = functions().find(static_cast<uint32_t>(vram));
    return found == functions().end() ? nullptr : found->second;
}

std::string field(const std::string& text, const std::string& key) {
    auto at = text.find(key + "=");
    if (at == std::string::npos) {
        return "";
    }
    auto start = at + key.size() + 1;
    return text.substr(start, text.find('\n', start) - start);
}

} // namespace

std::atomic<int> terminated{0};

void register_function(uint32_t address, recomp_func_t* function) {
    functions()[address] = function;
}

void install_function_lookup() {
    recomp::set_thread_function_hooks({lookup, nullptr});
}

void trace(const std::string& line) {
    lines().push_back(line);
}

std::string trace_text() {
    std::string text;
    for (const auto& line : lines()) {
        text += line;
        text += ';';
    }
    return text;
}

void name_thread(uint32_t address, const std::string& name) {
    names()[address] = name;
}

std::string thread_name(uint32_t address) {
    auto found = names().find(address);
    return found == names().end() ? "?" : found->second;
}

std::string list_names(uint8_t* rdram, uint32_t head_address) {
    std::string text;
    for (uint32_t t = *reinterpret_cast<uint32_t*>(dazaredovir::guest_ptr(rdram, head_address)); t != 0;
         t = dazaredovir::thread_record(rdram, t)->next) {
        text += (text.empty() ? "" : " ") + thread_name(t);
    }
    return text;
}

std::string running_queue_names(uint8_t* rdram) {
    std::string text;
    for (uint32_t t = dazaredovir::thread_queue_peek(rdram, dazaredovir::running_queue); t != 0;
         t = dazaredovir::thread_record(rdram, t)->next) {
        text += (text.empty() ? "" : " ") + thread_name(t);
    }
    return text;
}

std::binary_semaphore& done() {
    static std::binary_semaphore semaphore{0};
    return semaphore;
}

std::counting_semaphore<1024>& idle_reached() {
    static std::counting_semaphore<1024> semaphore{0};
    return semaphore;
}

void post_idle_reached(uint8_t*) {
    idle_reached().release();
}

ScenarioResult run_scenario(const std::function<void(GuestMemory&)>& body) {
    ScenarioResult result;
    result.child = dwg::test::run_in_child([&] {
        GuestMemory memory;
        install_function_lookup();
        dazaredovir::set_main_thread();
        dazaredovir::init_thread_cleanup();
        std::string failure;
        try {
            body(memory);
        } catch (const std::exception& error) {
            failure = error.what();
        }
        dazaredovir::quit();
        dazaredovir::request_game_thread_shutdown();
        dazaredovir::join_thread_cleaner_thread();
        std::printf("trace=%s\nremaining=%zu\nterminated=%d\nfailure=%s\n", trace_text().c_str(),
                    dazaredovir::state::thread_bindings().size(), terminated.load(), failure.c_str());
#if defined(__SANITIZE_ADDRESS__)
        if (__lsan_do_recoverable_leak_check() != 0) {
            std::printf("leaks found\n");
        }
#endif
    });
    result.trace = field(result.child.out, "trace");
    std::string remaining = field(result.child.out, "remaining");
    std::string count = field(result.child.out, "terminated");
    result.remaining = remaining.empty() ? -1 : std::stoi(remaining);
    result.terminated = count.empty() ? -1 : std::stoi(count);
    result.failure = field(result.child.out, "failure");
    return result;
}

} // namespace guest_test
