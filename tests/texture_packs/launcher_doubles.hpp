#pragma once

// Doubles of the texture launcher's neighbours that behave as the real ones do: a pause whose future
// the test answers (or a refusal with the real texts), a renderer whose answer the test sets, the
// graphics tab's availability and the failure prompts recorded, and pack operations scripted to
// succeed, fail or wait for their stop.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <vector>

#include "texture_launcher/launcher.hpp"

namespace launcher_test {

namespace fs = std::filesystem;
namespace tex = dwg::textures;

// The launcher's status texts that tests wait for.
constexpr const char* installed_text = "Enhanced textures installed. Choose On or Off in Graphics.";
constexpr const char* original_text = "Original textures are ready to play. Enhanced textures are optional.";
constexpr const char* publishing_text = "Publishing installed textures to the renderer...";
constexpr const char* releasing_text = "Releasing enhanced textures before removing the generated pack...";
constexpr const char* cancelling_text = "Cancelling installation and cleaning up unfinished work...";
constexpr const char* cancelled_text = "Installation cancelled. Original textures are ready to play.";

class FakeServices final : public tex::LauncherServices {
public:
    // Present thread.
    bool game_started = false;
    std::string pause_refusal; // non-empty: request_pause throws it
    std::optional<std::promise<void>> pause;
    std::vector<fs::path> renderer_paths;
    std::optional<std::promise<bool>> renderer;
    std::vector<bool> availability;
    std::vector<std::string> prompts;
    bool no_game = false;
    bool rom_valid = true;

    std::atomic<int> pause_requests{0};
    std::atomic<int> pause_releases{0};
    std::stop_source shutdown;

    bool is_game_started() override { return game_started; }
    std::future<void> request_pause() override {
        if (!pause_refusal.empty()) {
            throw std::runtime_error(pause_refusal);
        }
        ++pause_requests;
        pause.emplace();
        return pause->get_future();
    }
    void release_pause() override { ++pause_releases; }
    std::future<bool> set_builtin_texture_pack_path(fs::path path) override {
        renderer_paths.push_back(std::move(path));
        renderer.emplace();
        return renderer->get_future();
    }
    void set_enhanced_textures_available(bool available) override { availability.push_back(available); }
    void open_failure_prompt(const std::string& header, const std::string& body, const std::string& button) override {
        prompts.push_back(header + "|" + body + "|" + button);
    }
    bool is_rom_valid() override { return rom_valid; }
    fs::path stored_rom_filename() override {
        if (no_game) {
            throw std::out_of_range("no supported game");
        }
        return "game.z64";
    }
    std::stop_token shutdown_token() override { return shutdown.get_token(); }

    // Forgets every call and answer: a fresh double for the next launcher.
    void reset() {
        game_started = false;
        pause_refusal.clear();
        pause.reset();
        renderer_paths.clear();
        renderer.reset();
        availability.clear();
        prompts.clear();
        no_game = false;
        rom_valid = true;
        pause_requests = 0;
        pause_releases = 0;
        shutdown = {};
    }

    void hold_game() { pause->set_value(); }
    void answer_renderer(bool loaded) { renderer->set_value(loaded); }
};

// What the scripted preparation does when it runs.
enum class Script { Succeed, Fail, WaitForStop };

// Pack operations driven by a script; `installed` answers from `installed_path`.
class ScriptedPack {
public:
    // Present thread, between operations.
    Script prepare_script = Script::Succeed;
    Script remove_script = Script::Succeed;
    fs::path installed_path;
    std::vector<tex::PreparationProgress> reports; // sent by prepare before its script

    std::atomic<int> prepares{0};
    std::atomic<int> removes{0};
    std::atomic<bool> waiting{false}; // a scripted operation waits for its stop
    // Present thread, before the operation: a stopped operation then ends only once released, so a
    // test can look at the views while the stop is still being carried out.
    bool hold_after_stop = false;

    void release_stopped() {
        {
            std::lock_guard lock(release_mutex);
            released = true;
        }
        released_changed.notify_all();
    }

    tex::PackOperations operations() {
        return {
            .installed = [this](const dwg::profile::GameProfile&, const fs::path&) { return installed_path; },
            .prepare =
                [this](const dwg::profile::GameProfile&, std::span<const uint8_t>, const fs::path&, std::stop_token stop,
                       const tex::ProgressCallback& progress) {
                    ++prepares;
                    for (const tex::PreparationProgress& report : reports) {
                        progress(report);
                    }
                    run(prepare_script, stop, "The pack could not be written");
                },
            .remove =
                [this](const fs::path&) {
                    ++removes;
                    run(remove_script, {}, "The pack could not be removed");
                },
        };
    }

private:
    void run(Script script, std::stop_token stop, const char* failure) {
        if (script == Script::Fail) {
            throw std::runtime_error(failure);
        }
        if (script == Script::WaitForStop) {
            std::mutex mutex;
            std::condition_variable_any stopped;
            std::unique_lock lock(mutex);
            waiting = true;
            stopped.wait(lock, stop, [] { return false; });
            if (hold_after_stop) {
                std::unique_lock held(release_mutex);
                released_changed.wait_for(held, std::chrono::seconds(30), [this] { return released; });
            }
            throw tex::PreparationCancelled();
        }
    }

    std::mutex release_mutex;
    std::condition_variable released_changed;
    bool released = false;
};

} // namespace launcher_test
