#include "private_bus.hpp"

#include "test_support/portal_bus.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace filedialog_test {

namespace {

class PrivateBus : public testing::Environment {
public:
    void SetUp() override {
        bus_ = std::make_unique<dwg::test::PortalBus>();
        setenv("DBUS_SESSION_BUS_ADDRESS", bus_->address().c_str(), 1);
    }

    void TearDown() override {
        bus_.reset();
        unsetenv("DBUS_SESSION_BUS_ADDRESS");
    }

    const dwg::test::PortalBus& bus() const { return *bus_; }

private:
    std::unique_ptr<dwg::test::PortalBus> bus_;
};

PrivateBus* const environment = static_cast<PrivateBus*>(testing::AddGlobalTestEnvironment(new PrivateBus));

} // namespace

const std::filesystem::path& portal_folder() { return environment->bus().folder(); }

void set_portal_answer(const std::string& json) { environment->bus().set_answer(json); }

std::string last_portal_request() { return environment->bus().last_request(); }

void release_held_answer() { environment->bus().release_held_answer(); }

} // namespace filedialog_test
