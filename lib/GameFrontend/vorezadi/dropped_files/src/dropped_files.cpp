#include "vorezadi/dropped_files.hpp"

#include "vorezadi/links/mod_installer_link.hpp"
#include "vorezadi/links/mods_ui_link.hpp"
#include "vorezadi/links/settings_modal_link.hpp"
#include "vorezadi/prompt.hpp"
#include "vorezadi/ui_context.hpp"
#include "vorezadi/ui_state_calls.hpp"

#include "recomp/game_status.hpp"
#include "recomp/mods.hpp"

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace vorezadi {

namespace {

// The settings menu's tab of mods.
constexpr const char* mods_tab_id = "mods";

std::string join_lines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        if (!text.empty()) {
            text += '\n';
        }
        text += line;
    }
    return text;
}

void show_errors(const std::vector<std::string>& errors) {
    open_info_prompt("Error Installing Mods", join_lines(errors), "OK", {}, ButtonStyle(2));
}

// Moves the staged files into place and rescans the mod list with the calling thread's context set
// aside. A file that could not be moved is reported after the rescan: the user must not believe
// that mod installed.
void finish_and_rescan(const ModInstaller::Result& result) {
    const std::vector<std::string> errors = linked<ModInstallerLink>().finish_mod_installation(result);
    const ContextId remembered = try_close_current_context();
    linked<ModsUiLink>().update_mod_list(true);
    if (remembered != no_context) {
        remembered.open();
    }
    if (!errors.empty()) {
        show_errors(errors);
    }
}

// What a cancel could not undo. A cancel that runs because another prompt displaced the question
// must not displace that prompt in turn: then its errors go to standard error.
void report_cancel_errors(const std::vector<std::string>& errors) {
    if (errors.empty()) {
        return;
    }
    if (is_prompt_open()) {
        for (const std::string& error : errors) {
            std::fprintf(stderr, "Error Installing Mods: %s\n", error.c_str());
        }
        return;
    }
    show_errors(errors);
}

ModInstaller::Confirmation confirmation_for(const ModInstaller::Installation& installation) {
    ModInstaller::Confirmation confirmation;
    const std::string old_id = recomp::mods::get_mod_id_from_filename(installation.mod_file.filename());
    std::optional<recomp::mods::ModDetails> details;
    if (!old_id.empty()) {
        details = recomp::mods::get_details_for_mod(old_id);
    }
    if (details) {
        confirmation.old_display_name = details->display_name;
        confirmation.old_mod_id = details->mod_id;
        confirmation.old_version = details->version;
    } else {
        confirmation.old_display_name = "?";
    }
    confirmation.new_display_name = installation.display_name;
    confirmation.new_mod_id = installation.mod_id;
    confirmation.new_version = installation.mod_version;
    return confirmation;
}

} // namespace

std::string confirmation_line(const ModInstaller::Confirmation& c) {
    if (c.old_display_name == c.new_display_name) {
        return c.old_display_name + " (" + c.old_version.to_string() + " -> " + c.new_version.to_string() + ")";
    }
    return c.old_display_name + " (" + c.old_version.to_string() + ") -> " + c.new_display_name + " (" +
           c.new_version.to_string() + ")";
}

void drop_files(const std::list<std::filesystem::path>& file_list) {
    if (dazaredovir::is_game_started()) {
        return;
    }
    // Hiding contexts and opening prompts wait for the UI state's lock, never awaited with a context open.
    const OpenContextSetAside set_aside;
    linked<SettingsModalLink>().set_tab(mods_tab_id);
    hide_all_contexts();
    linked<SettingsModalLink>().open();

    open_notification("Installing Mods", "Please Wait");
    ModInstaller::Result result;
    linked<ModInstallerLink>().start_mod_installation(file_list, {}, result);
    close_prompt();

    if (!result.error_messages.empty()) {
        // What the cancel could not undo is shown with the refusals.
        std::vector<std::string> errors = result.error_messages;
        const std::vector<std::string> cancel_errors = linked<ModInstallerLink>().cancel_mod_installation(result);
        errors.insert(errors.end(), cancel_errors.begin(), cancel_errors.end());
        show_errors(errors);
        return;
    }

    std::vector<std::string> lines;
    for (const ModInstaller::Installation& installation : result.pending_installations) {
        if (installation.needs_overwrite_confirmation) {
            lines.push_back(confirmation_line(confirmation_for(installation)));
        }
    }
    if (lines.empty()) {
        finish_and_rescan(result);
        return;
    }

    // Each action owns its copy of the plan; exactly one of them runs, when the user answers or when
    // another prompt replaces the question.
    auto confirm = [result] {
        recomp::mods::close_mods();
        finish_and_rescan(result);
    };
    auto cancel = [result] { report_cancel_errors(linked<ModInstallerLink>().cancel_mod_installation(result)); };
    open_choice_prompt("Overwrite Mods?", join_lines(lines), "Overwrite", "Cancel", std::move(confirm),
                       std::move(cancel), ButtonStyle::Success, ButtonStyle::Danger, true);
}

} // namespace vorezadi
