#include "private_bus.hpp"

#include "test_support/bounded_wait.hpp"
#include "test_support/files.hpp"
#include "test_support/run_program.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>

namespace filedialog_test {

namespace {

namespace fs = std::filesystem;

void write_text(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush()) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

class PrivateBus : public testing::Environment {
public:
    void SetUp() override {
        folder_ = std::make_unique<dwg::test::TempFolder>("filedialog-bus");
        const fs::path services = folder_->path() / "services";
        fs::create_directory(services);
        write_text(folder_->path() / "bus.conf",
                   "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                   " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                   "<busconfig>\n"
                   "  <type>session</type>\n"
                   "  <listen>unix:dir=" + folder_->path().string() + "</listen>\n"
                   "  <servicedir>" + services.string() + "</servicedir>\n"
                   "  <policy context=\"default\">\n"
                   "    <allow send_destination=\"*\"/>\n"
                   "    <allow receive_sender=\"*\"/>\n"
                   "    <allow own=\"*\"/>\n"
                   "  </policy>\n"
                   "</busconfig>\n");
        // Started by the bus when a test first asks for the portal.
        write_text(services / "portal.service", "[D-BUS Service]\n"
                                                "Name=org.freedesktop.portal.Desktop\n"
                                                "Exec=" DWG_PYTHON3 " " + std::string(DWG_PORTAL_STANDIN) + " " +
                                                    folder_->path().string() + "\n");
        // --fork returns once the bus listens, printing its address and the daemon's pid.
        const dwg::test::ProgramResult daemon = dwg::test::run_program(
            {"dbus-daemon", "--config-file=" + (folder_->path() / "bus.conf").string(), "--fork",
             "--print-address=1", "--print-pid=1"});
        ASSERT_TRUE(daemon.exited && daemon.status == 0) << "dbus-daemon: " << daemon.err;
        std::istringstream lines(daemon.out);
        ASSERT_TRUE(std::getline(lines, address_) && !address_.empty()) << daemon.out;
        ASSERT_TRUE(lines >> daemon_pid_) << daemon.out;
        setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
    }

    void TearDown() override {
        // The stand-in portal ends when the bus goes away. The bus may still be removing its socket
        // while the folder is removed around it, which fails that removal: it is tried again.
        if (daemon_pid_ > 0) {
            kill(daemon_pid_, SIGTERM);
        }
        dwg::test::wait_until(
            [this] {
                std::error_code error;
                fs::remove_all(folder_->path(), error);
                return !error;
            },
            "the test bus's folder to be removed");
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
        folder_.reset();
    }

    const fs::path& folder() const { return folder_->path(); }

private:
    std::unique_ptr<dwg::test::TempFolder> folder_;
    std::string address_;
    pid_t daemon_pid_ = 0;
};

PrivateBus* const bus = static_cast<PrivateBus*>(testing::AddGlobalTestEnvironment(new PrivateBus));

} // namespace

const std::filesystem::path& portal_folder() { return bus->folder(); }

void set_portal_answer(const std::string& json) {
    fs::remove(portal_folder() / "request.json");
    write_text(portal_folder() / "answer.json", json);
}

std::string last_portal_request() {
    const fs::path request = portal_folder() / "request.json";
    return fs::exists(request) ? dwg::test::read_file_text(request) : std::string();
}

void release_held_answer() {
    const dwg::test::ProgramResult sent = dwg::test::run_program(
        {"dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.portal.Desktop",
         "/org/freedesktop/portal/desktop", "dwg.test.PortalStandIn.Release"});
    if (!sent.exited || sent.status != 0) {
        throw std::runtime_error("dbus-send could not release the held answer: " + sent.err);
    }
}

} // namespace filedialog_test
