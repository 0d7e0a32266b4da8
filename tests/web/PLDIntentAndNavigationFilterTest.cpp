/*
 * Checks how a navigation is sorted into loading in the page, opening outside the app, or being
 * refused with a log line. The first test hands ready verdicts to the filter's static decision
 * function and so covers the decision apart from any configuration. The others go the whole way:
 * entries in the configuration, the filter plugin built from them at launch, and navigations
 * started by the page. The simulated application records what was opened externally, and that
 * record and the log are cleared between cases where leftovers would count.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include "support/AppFixture.h"
#include "web/PLDIntentAndNavigationFilter.h"

namespace pallad::test {
namespace {

using platform::NavigationType;

// Must match the filter's log text character for character; logged() puts the URL in place of the
// braces.
constexpr const char* kInternal = "ERROR Internal navigation rejected - <allow-navigation> not set for url='{}'";
constexpr const char* kExternal = "ERROR External navigation rejected - <allow-intent> not set for url='{}'";

class NavigationFilter : public AppFixture {
protected:
    // Works only after launching a bundle that contains kNavigationFilterFeature, because the
    // looked-up instance is dereferenced unchecked.
    PLDIntentAndNavigationFilter& filter() {
        return dynamic_cast<PLDIntentAndNavigationFilter&>(
            *controller().getCommandInstance("IntentAndNavigationFilter"));
    }
    std::string fileURL(const std::string& name) { return URL::fileURL(bundle->path() / "www" / name).absoluteString(); }
    // The format arrives as a run-time argument, so fmt::runtime is needed to pass it without the
    // compile-time format check.
    std::string logged(const char* format, const std::string& url) { return fmt::format(fmt::runtime(format), url); }
};

TEST_F(NavigationFilter, TheDecisionTable) {
    // No filter feature is needed here, since the static function is given its verdict as an
    // argument.
    makeBundle("");
    launch();
    const std::string url = "https://shop.example.com/item";
    // With the intent verdict a clicked link opens outside. A navigation of type Other does so
    // only when its main document is the requested URL itself; with app.example.com as the main
    // document nothing is opened. A form submission is neither loaded nor opened, and nothing is
    // logged for it. Without a verdict the internal refusal is logged for both types, the external
    // one just for the click.
    const struct {
        PLDNavigationFilterVerdict verdict;
        NavigationType type;
        const char* mainDocument;
        bool opened, internalLogged, externalLogged;
        bool loads = false;
    } cases[] = {
        {PLDVerdictNavigation, NavigationType::FormSubmitted, nullptr, false, false, false, true},
        {PLDVerdictIntent, NavigationType::LinkActivated, nullptr, true, false, false},
        {PLDVerdictIntent, NavigationType::Other, "https://shop.example.com/item", true, false, false},
        {PLDVerdictIntent, NavigationType::Other, "https://app.example.com/", false, false, false},
        {PLDVerdictIntent, NavigationType::FormSubmitted, "https://shop.example.com/item", false, false, false},
        {PLDVerdictNone, NavigationType::LinkActivated, nullptr, false, true, true},
        {PLDVerdictNone, NavigationType::Other, nullptr, false, true, false},
    };
    for (const auto& c : cases) {
        // All rows use the same URL, so a line or an opened address left over from the row before
        // would be taken for this row's result.
        logs->clear();
        sim.application().openedExternally.clear();
        PLDURLRequest request{URL::parse(url), 60, c.mainDocument ? URL::parse(c.mainDocument) : std::nullopt};
        EXPECT_EQ(PLDIntentAndNavigationFilter::shouldOverrideLoadWithRequest(request, c.type, c.verdict), c.loads);
        EXPECT_EQ(!sim.application().openedExternally.empty(), c.opened) << c.verdict << static_cast<int>(c.type);
        EXPECT_EQ(logs->contains(logged(kInternal, url)), c.internalLogged);
        EXPECT_EQ(logs->contains(logged(kExternal, url)), c.externalLogged);
    }
}

TEST_F(NavigationFilter, TheConfigurationDecidesWhatLoadsWhatOpensAndWhatIsRefused) {
    makeBundle(std::string(kNavigationFilterFeature) + R"(<preference name="scheme" value="app"/>
        <allow-navigation href="https://*.example.org/*"/>
        <allow-intent href="https://*.example.org/*"/>
        <allow-intent href="https://shop.example.com/*"/>
        <allow-intent href="tel:*"/>)");
    launch();
    EXPECT_EQ(page().url(), "app://localhost/index.html");
    // The entries for file URLs and for the app's scheme come ahead of the configured one,
    // although the bundle does not list them.
    EXPECT_EQ(filter().allowNavigations(),
              (std::vector<std::string>{"file://", "app://", "https://*.example.org/*"}));
    // A reference to the simulator's own record, so clearing it in the loop resets what the next
    // navigation is measured against.
    auto& opened = sim.application().openedExternally;
    // An address in both lists loads and is not opened, so the navigation list wins over the
    // intent list. The same cart address opens on a click but does nothing as a form submission,
    // and the last address is in neither list.
    const struct {
        const char* url;
        NavigationType type;
        bool loads;
        bool opens;
    } cases[] = {
        {"app://localhost/other.html", NavigationType::LinkActivated, true, false},
        {"https://news.example.org/today", NavigationType::LinkActivated, true, false},  // in both lists
        {"https://shop.example.com/cart", NavigationType::LinkActivated, false, true},
        {"https://shop.example.com/cart", NavigationType::FormSubmitted, false, false},
        {"tel:+15551234", NavigationType::Other, false, true},  // the page setting its location
        {"https://evil.example.net/", NavigationType::LinkActivated, false, false},
    };
    for (const auto& c : cases) {
        opened.clear();
        EXPECT_EQ(page().navigateFromPage(c.url, c.type), c.loads) << c.url;
        // Compares the whole record, so a second or an altered address fails as well.
        EXPECT_EQ(opened, c.opens ? std::vector<std::string>{c.url} : std::vector<std::string>{}) << c.url;
    }
    EXPECT_TRUE(page().navigateFromPage(fileURL("index.html"), NavigationType::Reload));
}

TEST_F(NavigationFilter, WithoutEntriesOnlyTheAppsOwnPagesLoad) {
    makeBundle(std::string(kNavigationFilterFeature) + R"(<preference name="scheme" value="app"/>)");
    launch();
    EXPECT_EQ(page().loads().size(), 1u);
    EXPECT_TRUE(page().navigateFromPage("app://localhost/settings", NavigationType::LinkActivated));
    EXPECT_TRUE(page().navigateFromPage(fileURL("index.html"), NavigationType::Other));
    EXPECT_FALSE(page().navigateFromPage("https://example.org/", NavigationType::LinkActivated));
    // The external refusal is logged because a link was clicked; the decision table expects none
    // for type Other.
    EXPECT_TRUE(logs->contains(logged(kExternal, "https://example.org/")));

    app.reset();
    makeBundle(std::string(kNavigationFilterFeature) + R"(<allow-navigation href="*"/>)");
    launch();
    EXPECT_TRUE(page().navigateFromPage("https://anything.example/", NavigationType::LinkActivated));
    // The star also covers schemes that no entry names, so the address loads instead of being
    // opened outside.
    EXPECT_TRUE(page().navigateFromPage("weird:thing", NavigationType::Other));
}

}  // namespace
}  // namespace pallad::test
