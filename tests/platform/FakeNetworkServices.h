#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/gtk/GlibHandles.h"

namespace pallad::test {

// A GIO network monitor whose availability and connectivity the test sets;
// it starts available with full connectivity.
class FakeGioMonitor {
public:
    FakeGioMonitor();
    GNetworkMonitor* get() const { return monitor_.get(); }
    // Changes both and emits GIO's change signals.
    void set(bool available, GNetworkConnectivity connectivity);

private:
    platform::GObjectRef<GNetworkMonitor> monitor_;
};

// A service of the test's own on a bus connection: objects exported with
// properties, a well-known name it takes and gives up.
class FakeBusService {
public:
    FakeBusService(GDBusConnection* bus, std::string name, const char* introspection);
    virtual ~FakeBusService();
    FakeBusService(const FakeBusService&) = delete;
    FakeBusService& operator=(const FakeBusService&) = delete;

    void own();
    void disown();
    // Property reads and method calls served so far.
    int requests() const { return requests_; }

protected:
    // Exports an interface of the introspection data at `path`.
    void exportObject(const std::string& path, const char* interface);
    void unexportObject(const std::string& path);
    void emit(const std::string& path, const char* interface, const char* signal, GVariant* parameters);
    void emitPropertyChange(const std::string& path, const char* interface, const char* property, GVariant* value);

    // A property's current value (a new reference or a floating one).
    virtual GVariant* property(const std::string& path, const std::string& name) = 0;
    // Answers a method call; the default knows none.
    virtual GVariant* call(const std::string& path, const std::string& method);

    platform::GObjectRef<GDBusConnection> bus_;

private:
    std::string name_;
    GDBusNodeInfo* introspection_;
    std::map<std::string, guint> objects_;
    int requests_ = 0;
};

// NetworkManager as the monitor reads it: the primary connection of the
// manager, and the Type of each active connection.
class FakeNetworkManager final : public FakeBusService {
public:
    explicit FakeNetworkManager(GDBusConnection* bus);

    // Activates a connection of `type` ("802-3-ethernet", ...) and makes it
    // the primary one, or makes none primary with an empty type.
    void setPrimaryConnection(const std::string& type);

private:
    GVariant* property(const std::string& path, const std::string& name) override;

    std::string primary_ = "/";
    std::map<std::string, std::string> typeByPath_;
};

// ModemManager's object manager and modems with their access technologies.
class FakeModemManager final : public FakeBusService {
public:
    explicit FakeModemManager(GDBusConnection* bus);

    // A new modem, announced; its index.
    std::size_t addModem(std::uint32_t accessTechnologies);
    void setAccessTechnologies(std::size_t modem, std::uint32_t accessTechnologies);
    void removeModem(std::size_t modem);

private:
    GVariant* property(const std::string& path, const std::string& name) override;
    GVariant* call(const std::string& path, const std::string& method) override;
    static std::string modemPath(std::size_t modem);
    GVariant* modemInterfaces(std::size_t modem) const;

    // Access technologies by modem index; removed modems are erased.
    std::map<std::size_t, std::uint32_t> modems_;
    std::size_t next_ = 0;
};

}  // namespace pallad::test
