#pragma once

#include "mods_ui_stand_in.hpp"

#include <vorezadi/neighbours.hpp>

#include <string>
#include <vector>

// Installs settings-UI slots and lends a mods UI that record each call (name and arguments, one line
// each) and answer with the values set here; the do-nothing slots and the null mods UI come back
// with the object.
namespace vorezadi_test {

class RecordingNeighbours {
public:
    RecordingNeighbours();
    ~RecordingNeighbours();
    RecordingNeighbours(const RecordingNeighbours&) = delete;
    RecordingNeighbours& operator=(const RecordingNeighbours&) = delete;

    std::vector<std::string> calls;
    bool background_input_mode = false;
    bool debug_mode = false;
    std::string game_mod_id;

private:
    class RecordingModsUi final : public ModsUiStandIn {
    public:
        explicit RecordingModsUi(RecordingNeighbours& owner) : owner_(owner) {}
        void update_mod_list(bool rescan) override;
        void update_game_mod_id(const std::string& id) override;
        std::string get_game_mod_id() override;
        void queue_ui_callback(vorezadi::ResourceId element, const vorezadi::Event& event,
                               const vorezadi::UICallback& callback) override;

    private:
        RecordingNeighbours& owner_;
    };
    RecordingModsUi mods_{*this};
};

} // namespace vorezadi_test
