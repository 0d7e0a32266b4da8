#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "platform/sim/CapturingLogSink.h"
#include "support/PrivateBus.h"

namespace pallad::test {

// A test against a desktop service on a private bus, where `peer` is the
// test's own connection for playing the services it talks to. Skipped where
// no dbus-daemon can run; the log is captured.
class PrivateBusPeer : public ::testing::Test {
protected:
    void SetUp() override {
        if (!bus.running()) GTEST_SKIP() << "no dbus-daemon here to run a private bus";
        peer = bus.connect();
        ASSERT_NE(peer, nullptr);
    }
    ~PrivateBusPeer() override {
        if (peer) {
            g_dbus_connection_close_sync(peer, nullptr, nullptr);
            g_object_unref(peer);
        }
        platform::CapturingLogSink::uninstall();
    }

    std::shared_ptr<platform::CapturingLogSink> logs = platform::CapturingLogSink::install();
    PrivateBus bus;
    GDBusConnection* peer = nullptr;
};

}  // namespace pallad::test
