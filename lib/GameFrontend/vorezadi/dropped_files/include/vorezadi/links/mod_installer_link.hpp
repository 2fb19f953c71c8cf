#pragma once

#include "vorezadi/links/lent.hpp"
#include "vorezadi/mod_installer.hpp"

#include <filesystem>
#include <list>
#include <string>
#include <vector>

namespace vorezadi {

class NoModInstaller;

// The mod installer as the drop of files onto the window reaches it: planning with staged copies,
// finishing and cancelling. Threads: the UI thread that handles the drop calls all three; a cancel
// also runs on the thread that opens a prompt displacing the overwrite question. The drop flow holds
// no lock around the calls, and the calls keep no state between them (the result is the state), so
// an implementation bears two calls at once on different results.
class ModInstallerLink {
public:
    using Null = NoModInstaller;
    virtual ~ModInstallerLink() = default;
    // Checks and stages the files, filling `result` with the plan or the refusals.
    virtual void start_mod_installation(const std::list<std::filesystem::path>& file_paths,
                                        ModInstaller::ProgressCallback progress, ModInstaller::Result& result) = 0;
    // Moves the staged files into place; returns what could not be moved.
    virtual std::vector<std::string> finish_mod_installation(const ModInstaller::Result& result) = 0;
    // Removes the staged files; returns what could not be removed.
    virtual std::vector<std::string> cancel_mod_installation(const ModInstaller::Result& result) = 0;
};

// Plans nothing (the result stays as it was) and reports no errors.
class NoModInstaller final : public ModInstallerLink {
public:
    void start_mod_installation(const std::list<std::filesystem::path>&, ModInstaller::ProgressCallback,
                                ModInstaller::Result&) override {}
    std::vector<std::string> finish_mod_installation(const ModInstaller::Result&) override { return {}; }
    std::vector<std::string> cancel_mod_installation(const ModInstaller::Result&) override { return {}; }
};

} // namespace vorezadi
