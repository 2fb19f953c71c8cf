// The configuration saver: gathers save requests until they stop for one period, then writes each
// requested configuration file once and "mods.json" last, from copies taken under the registry's
// locks so that a rescan may free the opened mods meanwhile.
#include "mod_config_queue.hpp"

#include <algorithm>

namespace recomp::mods {

namespace {

struct GatheredRequests {
    std::unordered_set<std::string> mods;
    bool mods_json = false;
    bool end = false;

    void add(const ModConfigQueueItem& item) {
        if (const auto* save_mod = std::get_if<ModConfigQueueSaveMod>(&item)) {
            mods.insert(save_mod->mod_id);
        } else if (std::holds_alternative<ModConfigQueueEnd>(item)) {
            end = true;
        } else {
            mods_json = true; // ModConfigQueueSave, ModConfigSetLatestGamemode
        }
    }
};

} // namespace

void ModRegistry::push_saver_item(ModConfigQueueItem item) {
    mod_configuration_thread_queue_->push(std::move(item));
}

size_t ModRegistry::queued_saver_requests() const {
    return mod_configuration_thread_queue_->size_approx();
}

void ModRegistry::dirty_mod_configuration_thread_process() {
    ModConfigQueue& queue = *mod_configuration_thread_queue_;
    const auto period = saver_timing_.period;
    auto now = [this] { return saver_timing_.now ? saver_timing_.now() : std::chrono::steady_clock::now(); };

    for (;;) {
        GatheredRequests requests;
        ModConfigQueueItem item;
        queue.take(item);
        requests.add(item);

        // Each request restarts the quiet period. The queue's timed wait runs on the wall clock, so
        // it is only a way to sleep; the deadline is checked against the monotonic clock, in waits
        // of at most one period.
        auto deadline = now() + period;
        while (!requests.end) {
            auto current = now();
            if (current >= deadline) {
                break;
            }
            if (queue.take_within(item, std::min(deadline - current, period))) {
                requests.add(item);
                deadline = now() + period;
            }
        }
        if (requests.end) {
            // Another thread's request may have been pushed before the end item yet sit behind it.
            while (queue.take_within(item, std::chrono::steady_clock::duration::zero())) {
                requests.add(item);
            }
        }

        write_saver_batch(requests.mods, requests.mods_json);
        if (requests.end) {
            return;
        }
    }
}

void ModRegistry::write_saver_batch(const std::unordered_set<std::string>& pending_mods, bool save_mods_json) {
    struct DocumentCopy {
        std::shared_ptr<config::Config> config; // kept alive across a rescan until written
        nlohmann::json document;
    };
    std::vector<DocumentCopy> copies;
    if (!pending_mods.empty()) {
        std::lock_guard lock{opened_mods_mutex_};
        for (const std::string& mod_id : pending_mods) {
            size_t index = find_opened(mod_id); // a rescan may have removed it: nothing to write
            if (index == no_index || !opened_mods_[index].config) {
                continue;
            }
            const auto& config = opened_mods_[index].config;
            std::lock_guard storage_lock{mod_config_storage_mutex_};
            try {
                copies.push_back(DocumentCopy{config, config->get_json_config()});
            } catch (const std::exception&) {
                // A value the store cannot encode: that file keeps its previous content.
            }
        }
    }

    std::optional<CarriedModsConfig> mods_json;
    std::string latest_game_mode;
    std::filesystem::path mods_json_path;
    if (save_mods_json) {
        std::lock_guard lock{opened_mods_mutex_};
        // Outside an applied state (before the first scan's load, or inside a rescan) the sets do not
        // stand for the user's choice; the next load asks again.
        if (mods_config_loaded_) {
            mods_json.emplace();
            mods_json->enabled_mods = enabled_mods_;
            for (size_t index : opened_mods_order_) {
                mods_json->mod_order.push_back(opened_mods_.at(index).manifest.mod_id);
            }
            latest_game_mode = latest_game_mode_id_;
            mods_json_path = mods_config_path_;
            mods_config_dirty_ = false;
        }
    }

    if (copies.empty() && !mods_json) {
        return;
    }
    // Failures are not retried: the next request for the same file writes it again.
    std::lock_guard files{config_files_mutex_};
    for (DocumentCopy& copy : copies) {
        try {
            copy.config->save_config_json(std::move(copy.document));
        } catch (const std::exception&) {
        }
    }
    if (mods_json) {
        try {
            save_mods_config(mods_json_path, latest_game_mode, mods_json->enabled_mods, mods_json->mod_order);
        } catch (const std::exception&) {
        }
    }
}

} // namespace recomp::mods
