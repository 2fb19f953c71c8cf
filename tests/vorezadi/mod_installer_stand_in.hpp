#pragma once

#include <vorezadi/links/mod_installer_link.hpp>

#include <filesystem>
#include <list>
#include <string>
#include <vector>

// A mod installer for tests: every call does what the null does until a test overrides it. The test
// lends it with vorezadi::lend and takes it back with vorezadi::lend_null before it goes.
namespace vorezadi_test {

class ModInstallerStandIn : public vorezadi::ModInstallerLink {
public:
    void start_mod_installation(const std::list<std::filesystem::path>&, vorezadi::ModInstaller::ProgressCallback,
                                vorezadi::ModInstaller::Result&) override {}
    std::vector<std::string> finish_mod_installation(const vorezadi::ModInstaller::Result&) override { return {}; }
    std::vector<std::string> cancel_mod_installation(const vorezadi::ModInstaller::Result&) override { return {}; }
};

} // namespace vorezadi_test
