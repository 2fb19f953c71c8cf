#include "test_support/portal_bus.hpp"

#include "test_support/bounded_wait.hpp"
#include "test_support/files.hpp"
#include "test_support/run_program.hpp"

#include <csignal>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace dwg::test {

namespace {

namespace fs = std::filesystem;

void write_text(const fs::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush()) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

} // namespace

struct PortalBus::Folder {
    TempFolder temp{"portal-bus"};
};

PortalBus::PortalBus() : folder_(std::make_unique<Folder>()) {
    const fs::path& root = folder();
    const fs::path services = root / "services";
    fs::create_directory(services);
    write_text(root / "bus.conf",
               "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig>\n"
               "  <type>session</type>\n"
               "  <listen>unix:dir=" + root.string() + "</listen>\n"
               "  <servicedir>" + services.string() + "</servicedir>\n"
               "  <policy context=\"default\">\n"
               "    <allow send_destination=\"*\"/>\n"
               "    <allow receive_sender=\"*\"/>\n"
               "    <allow own=\"*\"/>\n"
               "  </policy>\n"
               "</busconfig>\n");
    // Started by the bus when a client first asks for the portal.
    write_text(services / "portal.service", std::string("[D-BUS Service]\n"
                                                        "Name=org.freedesktop.portal.Desktop\n"
                                                        "Exec=") +
                                                DWG_PYTHON3 + " " + DWG_PORTAL_STANDIN + " " + root.string() + "\n");
    // --fork returns once the bus listens, printing its address and the daemon's pid.
    const ProgramResult daemon = run_program({"dbus-daemon", "--config-file=" + (root / "bus.conf").string(),
                                              "--fork", "--print-address=1", "--print-pid=1"});
    if (!daemon.exited || daemon.status != 0) {
        throw std::runtime_error("dbus-daemon did not start: " + daemon.err);
    }
    std::istringstream lines(daemon.out);
    if (!std::getline(lines, address_) || address_.empty() || !(lines >> daemon_pid_)) {
        throw std::runtime_error("dbus-daemon printed no address and pid: " + daemon.out);
    }
}

PortalBus::~PortalBus() {
    // The stand-in portal ends when the bus goes away. The bus may still be removing its socket
    // while the folder is removed around it, which fails that removal: it is tried again.
    if (daemon_pid_ > 0) {
        kill(daemon_pid_, SIGTERM);
    }
    wait_until(
        [this] {
            std::error_code error;
            fs::remove_all(folder(), error);
            return !error;
        },
        "the portal bus's folder to be removed");
}

const fs::path& PortalBus::folder() const {
    return folder_->temp.path();
}

void PortalBus::set_answer(const std::string& json) const {
    fs::remove(folder() / "request.json");
    write_text(folder() / "answer.json", json);
}

std::string PortalBus::last_request() const {
    const fs::path request = folder() / "request.json";
    return fs::exists(request) ? read_file_text(request) : std::string();
}

void PortalBus::release_held_answer() const {
    const ProgramResult sent =
        run_program({"dbus-send", "--bus=" + address_, "--print-reply", "--dest=org.freedesktop.portal.Desktop",
                     "/org/freedesktop/portal/desktop", "dwg.test.PortalStandIn.Release"});
    if (!sent.exited || sent.status != 0) {
        throw std::runtime_error("dbus-send could not release the held answer: " + sent.err);
    }
}

} // namespace dwg::test
