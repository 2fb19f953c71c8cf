#pragma once

#include "mods_ui_stand_in.hpp"
#include "settings_stand_ins.hpp"

#include <functional>
#include <string>
#include <vector>

// Lends a settings modal, general options, a graphics tab and a mods UI that record each call (name
// and arguments, one line each) and answer with the values set here; the nulls come back with the
// object.
namespace vorezadi_test {

class RecordingLinks {
public:
    RecordingLinks();
    ~RecordingLinks();
    RecordingLinks(const RecordingLinks&) = delete;
    RecordingLinks& operator=(const RecordingLinks&) = delete;

    std::vector<std::string> calls;
    // Runs instead of recording the modal's building, when set.
    std::function<void()> on_init_modal;
    // What the modal answers for its context (not recorded).
    vorezadi::ContextId config_context = vorezadi::no_context;
    bool background_input_mode = false;
    bool debug_mode = false;
    std::string game_mod_id;

private:
    class RecordingModal final : public SettingsModalStandIn {
    public:
        explicit RecordingModal(RecordingLinks& owner) : owner_(owner) {}
        void init_modal() override;
        void open() override;
        vorezadi::ContextId config_context_id() override { return owner_.config_context; }
        void set_tab(const std::string& tab_id) override;

    private:
        RecordingLinks& owner_;
    };
    class RecordingGeneralOptions final : public GeneralOptionsStandIn {
    public:
        explicit RecordingGeneralOptions(RecordingLinks& owner) : owner_(owner) {}
        bool background_input_mode_enabled() override;
        bool debug_mode_enabled() override;

    private:
        RecordingLinks& owner_;
    };
    class RecordingGraphics final : public GraphicsSettingsStandIn {
    public:
        explicit RecordingGraphics(RecordingLinks& owner) : owner_(owner) {}
        void update_msaa_supported(bool sample_positions_supported) override;
        void update_refresh_rate(uint32_t refresh_rate) override;
        void report_texture_activation_failure(uint64_t generation, dazaredovir::renderer::TextureMode mode,
                                               const std::string& message) override;

    private:
        RecordingLinks& owner_;
    };
    class RecordingModsUi final : public ModsUiStandIn {
    public:
        explicit RecordingModsUi(RecordingLinks& owner) : owner_(owner) {}
        void update_mod_list(bool rescan) override;
        void update_game_mod_id(const std::string& id) override;
        std::string get_game_mod_id() override;
        void queue_ui_callback(vorezadi::ResourceId element, const vorezadi::Event& event,
                               const vorezadi::UICallback& callback) override;

    private:
        RecordingLinks& owner_;
    };
    RecordingModal modal_{*this};
    RecordingGeneralOptions general_{*this};
    RecordingGraphics graphics_{*this};
    RecordingModsUi mods_{*this};
};

} // namespace vorezadi_test
