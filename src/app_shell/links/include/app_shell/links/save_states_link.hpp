#pragma once

#include "app_shell/links/lent.hpp"

#include <cstdint>
#include <filesystem>
#include <string>

namespace dwg::app {

class NoSaveStates;

// The save states: the scripted requests of the VI callback, the main loop's shortcuts and the
// notices they leave. Slots and actions keep the save states' numbers (slot 0 manual; action 1
// save). Threads: initialize on the start-up's, before the game starts; save, restore and request
// on the VI thread and the main loop's, possibly at once; take_notification on the main loop's. The
// shell holds no lock: an implementation is safe to call from both threads at once.
class SaveStatesLink {
public:
    using Null = NoSaveStates;
    virtual ~SaveStatesLink() = default;
    // Asks for a save into, or a restore from, a slot; false when refused.
    virtual bool save(std::uint32_t slot) = 0;
    virtual bool restore(std::uint32_t slot) = 0;
    // Arms the rendezvous of the game's root threads with an action; false when not armed.
    virtual bool request(std::uint32_t action) = 0;
    // Hands out the pending notice; false (outputs untouched) when there is none.
    virtual bool take_notification(std::string& title, std::string& message) = 0;
    // Sets up the slot files under the application folder and the real save transaction.
    virtual void initialize(const std::filesystem::path& app_folder) = 0;
};

// Refuses every request, has no notice and sets up nothing.
class NoSaveStates final : public SaveStatesLink {
public:
    bool save(std::uint32_t) override { return false; }
    bool restore(std::uint32_t) override { return false; }
    bool request(std::uint32_t) override { return false; }
    bool take_notification(std::string&, std::string&) override { return false; }
    void initialize(const std::filesystem::path&) override {}
};

} // namespace dwg::app
