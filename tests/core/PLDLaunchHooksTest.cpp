/*
 * Checks that launch hooks are chosen by plugin class name and that one failing hook does not keep
 * the later ones from running. Hooks are added first, then run once with a context made up of
 * launch data, settings and the declared classes.
 */
#include "core/PLDLaunchHooks.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/sim/CapturingLogSink.h"

namespace pallad {
namespace {

// Hooks run in order, once each, and only for the plugin classes the
// configuration declares.
TEST(PLDLaunchHooks, RunInOrderOnceEachForTheDeclaredClassesOnly) {
    PLDLaunchHooks hooks;
    std::vector<std::string> ran;
    hooks.add("a", [&](const PLDLaunchContext& context) { ran.push_back("a" + context.settings.value("x", "")); });
    hooks.add("b", [&](const PLDLaunchContext&) { throw std::runtime_error("broken"); });
    hooks.add("a", [&](const PLDLaunchContext&) { ran.push_back("second a"); });
    hooks.add("c", [&](const PLDLaunchContext&) { ran.push_back("c"); });
    hooks.add("undeclared", [&](const PLDLaunchContext&) { ran.push_back("undeclared"); });
    const auto logs = platform::CapturingLogSink::install();
    const std::map<std::string, std::string> classes = {{"featurea", "a"}, {"featureb", "b"}, {"featurec", "c"}};
    // The hook names match the values of the map, not its keys. The result a1 shows that the
    // settings reach the hook, and the second hook added for a is not run.
    hooks.run({Json::object(), Json{{"x", "1"}}, classes});
    EXPECT_EQ(ran, (std::vector<std::string>{"a1", "c"}));
    EXPECT_TRUE(logs->contains("Launch hook b failed: broken"));
}

}  // namespace
}  // namespace pallad
