#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "PLDConnection.h"
#include "PLDReachability.h"
#include "core/PLDNotificationCenter.h"
#include "platform/gtk/DesktopNetworkMonitor.h"
#include "support/PrivateBus.h"

extern char** environ;

namespace pallad::test {
namespace {

// The variable that tells the inner test it runs in the namespace made for it.
constexpr const char* kInsideVariable = "PALLAD_NETWORK_NAMESPACE";
// The child's status when the kernel or the privilege does not allow it.
constexpr int kCannotIsolate = 77;

// The desktop monitor against the machine's own kernel, GIO and files, in a
// network namespace of its own that starts with loopback alone. Without
// NetworkManager (no system bus there), the default route decides.
TEST(NetworkNamespace, TheKernelsDefaultRouteDecidesTheType) {
    if (geteuid() != 0) GTEST_SKIP() << "a network namespace needs root";
    gchar* ip = g_find_program_in_path("ip");
    if (!ip) GTEST_SKIP() << "no ip command (iproute2)";
    g_free(ip);

    // Everything the child needs is made before fork(): after it, only
    // system calls, as other threads may hold locks.
    std::vector<std::string> variables{std::string(kInsideVariable) + "=1",
                                       "DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent/system_bus_socket",
                                       "GIO_USE_NETWORK_MONITOR=netlink"};
    for (char** entry = environ; *entry; ++entry) {
        const std::string variable = *entry;
        if (!variable.starts_with("DBUS_SYSTEM_BUS_ADDRESS=") && !variable.starts_with("GIO_USE_NETWORK_MONITOR=")) {
            variables.push_back(variable);
        }
    }
    std::vector<char*> environment;
    for (std::string& variable : variables) environment.push_back(variable.data());
    environment.push_back(nullptr);
    std::string self = "/proc/self/exe";
    std::string filter = "--gtest_filter=NetworkNamespace.DISABLED_Inside";
    std::string alsoDisabled = "--gtest_also_run_disabled_tests";
    char* arguments[] = {self.data(), filter.data(), alsoDisabled.data(), nullptr};

    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // sysfs shows the network devices of the namespace that mounts it.
        if (unshare(CLONE_NEWNET | CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            mount("sysfs", "/sys", "sysfs", 0, nullptr) != 0) {
            _exit(kCannotIsolate);
        }
        execve(self.c_str(), arguments, environment.data());
        _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the namespace test ended by signal " << WTERMSIG(status);
    if (WEXITSTATUS(status) == kCannotIsolate) GTEST_SKIP() << "the kernel refuses a network namespace here";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the test inside the namespace failed (its output is above)";
}

void run(const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; }

TEST(NetworkNamespace, DISABLED_Inside) {
    ASSERT_TRUE(std::getenv(kInsideVariable)) << "runs only in the namespace the test above makes";
    run("ip link set lo up");

    platform::DesktopNetworkMonitor monitor;
    auto reachability = PLDReachability::reachabilityForInternetConnection(monitor);
    reachability->startNotifier();
    int notices = 0;
    PLDNotificationCenter::defaultCenter().addObserver(&notices, kNetworkReachabilityChangedNotification,
                                                       reachability.get(),
                                                       [&](const PLDNotification&) { ++notices; });
    const auto settlesOn = [&](const std::string& type) {
        return iterateUntil([&] { return PLDConnection::w3cConnectionTypeFor(*reachability) == type; }, 20);
    };
    EXPECT_TRUE(settlesOn("none"));

    run("ip link add veth0 type veth peer name veth1");
    run("ip link set veth1 up");
    run("ip link set veth0 up");
    run("ip address add 198.51.100.1/24 dev veth0");
    run("ip route add default via 198.51.100.2 dev veth0 onlink");
    EXPECT_TRUE(settlesOn("ethernet"));

    run("ip route del default");
    EXPECT_TRUE(settlesOn("none"));
    EXPECT_EQ(notices, 2);
    PLDNotificationCenter::defaultCenter().removeObserver(&notices);
}

}  // namespace
}  // namespace pallad::test
