#pragma once

#include <gio/gio.h>

#include <functional>
#include <string>

namespace pallad::test {

// A message bus of the test's own (a dbus-daemon GIO starts and stops), for
// the desktop services and the small fake peers a test owns. Null address
// when the daemon cannot run here.
class PrivateBus {
public:
    PrivateBus();
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    bool running() const { return !address_.empty(); }
    const std::string& address() const { return address_; }
    // A new connection of the test's own; closed and released by the caller.
    GDBusConnection* connect() const;

private:
    GTestDBus* bus_ = nullptr;
    std::string address_;
};

// Runs GLib's main context until `done` holds or about `seconds` pass (a
// bound against hanging, not a measurement); whether it holds.
bool iterateUntil(const std::function<bool()>& done, double seconds = 10);

}  // namespace pallad::test
