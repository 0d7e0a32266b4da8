/*
 * Calls the page's UI delegate directly to raise alert, confirm and prompt dialogs, then answers
 * them through the simulated alerts. Callback results are collected in a counter and in vectors,
 * so a missing or repeated answer changes the outcome. Each dialog is answered before the next one
 * is raised.
 */
#include <gtest/gtest.h>

#include "support/AppFixture.h"
#include "support/ScopedEnvironment.h"

namespace pallad::test {
namespace {

using Dialogs = AppFixture;

TEST_F(Dialogs, AlertsConfirmsAndPromptsAnswerThePageOnce) {
    makeBundle("", "<key>CFBundleDisplayName</key><string>Demo App</string>",
               {{"www/index.html", ""},
                {"de.lproj/Localizable.plist",
                 TempBundle::infoPlist("<key>OK</key><string>Gut</string><key>Cancel</key><string>Abbrechen</string>")}});
    // Selects the strings in de.lproj, so OK reads "Gut" and Cancel reads "Abbrechen". It has to
    // be in place before the app launches and lasts until the test ends.
    const ScopedEnvironment language("LC_ALL", "de_DE.UTF-8");
    launch();
    auto* delegate = page().uiDelegate();
    ASSERT_TRUE(delegate);
    auto& alerts = sim.alerts();

    int alerted = 0;
    delegate->runAlert("Hello", [&] { ++alerted; });
    ASSERT_TRUE(alerts.hasPending());
    EXPECT_EQ(alerts.current().title, "Demo App");
    EXPECT_EQ(alerts.current().message, "Hello");
    ASSERT_EQ(alerts.current().buttons.size(), 1u);
    EXPECT_EQ(alerts.current().buttons[0].label, "Gut");
    alerts.answer(0);
    EXPECT_EQ(alerted, 1);

    std::vector<bool> confirmed;
    delegate->runConfirm("Sure?", [&](bool yes) { confirmed.push_back(yes); });
    EXPECT_EQ(alerts.current().buttons[1].label, "Abbrechen");
    EXPECT_TRUE(alerts.current().buttons[1].cancel);
    // Button 1 is Cancel and yields false; button 0 in the second round yields true, giving
    // {false, true}.
    alerts.answer(1);
    delegate->runConfirm("Sure?", [&](bool yes) { confirmed.push_back(yes); });
    alerts.answer(0);
    EXPECT_EQ(confirmed, (std::vector<bool>{false, true}));

    std::vector<std::optional<std::string>> prompted;
    delegate->runPrompt("Name?", "Ada", [&](std::optional<std::string> text) { prompted.push_back(text); });
    EXPECT_EQ(alerts.current().textField, "Ada");
    alerts.answer(0, "");  // OK with the field emptied: empty text, not absent
    delegate->runPrompt("Name?", "Ada", [&](std::optional<std::string> text) { prompted.push_back(text); });
    // Text passed along with Cancel is dropped, and the page gets an absent value.
    alerts.answer(1, "ignored");
    EXPECT_EQ(prompted, (std::vector<std::optional<std::string>>{std::string(), std::nullopt}));
    EXPECT_FALSE(alerts.hasPending());
}

}  // namespace
}  // namespace pallad::test
