/*
 * Checks DesktopNotifications against a notification server that the test plays on a private bus.
 * Showing a notification leads to a question for the server's capabilities and then a Notify call;
 * the id in the answer is what later replacements, close requests and click signals refer to.
 * Everything is asynchronous, so the tests iterate the loop until the fake has recorded a call or
 * a callback has run. Holding back answers opens the gap between Notify and its id. To show that
 * something did not happen, a test sends a later signal with a visible effect and relies on the
 * bus keeping the order.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "base/CBoundary.h"
#include "platform/gtk/DesktopNotifications.h"
#include "support/PrivateBusPeer.h"
#include "support/ScopedEnvironment.h"

namespace pallad::test {
namespace {

using platform::DesktopBus;
using platform::DesktopNotifications;
using platform::PresentedNotification;

using DesktopNotificationsTest = PrivateBusPeer;

// Serves as the bus name and, in emit(), as the interface name too, since the two are spelled
// alike.
constexpr const char* kServerName = "org.freedesktop.Notifications";
constexpr const char* kServerPath = "/org/freedesktop/Notifications";

// GLib turns away calls whose method or argument types do not match this description, so answer()
// can unpack parameters without checking them. A signature changed here must be changed in the
// format strings there as well.
constexpr const char* kServerInterface = R"(<node><interface name="org.freedesktop.Notifications">
  <method name="GetCapabilities"><arg direction="out" type="as" name="capabilities"/></method>
  <method name="Notify">
    <arg direction="in" type="s" name="app_name"/><arg direction="in" type="u" name="replaces_id"/>
    <arg direction="in" type="s" name="app_icon"/><arg direction="in" type="s" name="summary"/>
    <arg direction="in" type="s" name="body"/><arg direction="in" type="as" name="actions"/>
    <arg direction="in" type="a{sv}" name="hints"/><arg direction="in" type="i" name="expire_timeout"/>
    <arg direction="out" type="u" name="id"/>
  </method>
  <method name="CloseNotification"><arg direction="in" type="u" name="id"/></method>
  <method name="GetServerInformation">
    <arg direction="out" type="s" name="name"/><arg direction="out" type="s" name="vendor"/>
    <arg direction="out" type="s" name="version"/><arg direction="out" type="s" name="spec_version"/>
  </method>
  <signal name="NotificationClosed"><arg type="u" name="id"/><arg type="u" name="reason"/></signal>
  <signal name="ActionInvoked"><arg type="u" name="id"/><arg type="s" name="action_key"/></signal>
</interface></node>)";

// One Notify call as the server received it. The strings are copies, because the originals belong
// to the message and go with it.
struct NotifyCall {
    std::string appName;
    guint32 replacesId = 0;
    std::string appIcon;
    std::string summary;
    std::string body;
    // A flat list in which keys and labels alternate: {"default", "Open"} is one action, not two.
    std::vector<std::string> actions;
    gsize hintCount = 0;
    gint32 expireTimeout = 0;
    // What the server answers.
    guint32 id = 0;
};

// A notification server of the test's own on the peer connection, recording
// what it is asked. Its ids count up from 1; while `holdAnswers` is set, the
// answers to Notify wait for answerHeld().
class FakeNotificationServer {
public:
    // When the constructor returns, it is settled whether the name is owned, because RequestName
    // is called synchronously. The object is registered first, so no call can reach the name
    // without finding it.
    FakeNotificationServer(GDBusConnection* peer, std::vector<std::string> offered)
        : capabilities(std::move(offered)), peer_(peer) {
        node_ = g_dbus_node_info_new_for_xml(kServerInterface, nullptr);
        static const GDBusInterfaceVTable vtable = {&FakeNotificationServer::called, nullptr, nullptr, {}};
        object_ = g_dbus_connection_register_object(peer, kServerPath, node_->interfaces[0], &vtable, this, nullptr,
                                                    nullptr);
        GVariant* owned = g_dbus_connection_call_sync(
            peer, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
            g_variant_new("(su)", kServerName, 0u), G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
            nullptr);
        // A failed call gives null and leaves owning_ false, which the tests assert on before they
        // go further.
        if (owned) {
            guint32 reply = 0;
            g_variant_get(owned, "(u)", &reply);
            owning_ = reply == 1;  // the primary owner
            g_variant_unref(owned);
        }
    }
    // Held calls are answered first, since an invocation is released only by answering it.
    // Unregistering the object then keeps later calls from reaching a server that is gone.
    ~FakeNotificationServer() {
        answerHeld();
        g_dbus_connection_unregister_object(peer_, object_);
        g_dbus_node_info_unref(node_);
    }
    // The registration holds a raw `this`, and the destructor releases the node and the object, so
    // a copy would release them twice.
    FakeNotificationServer(const FakeNotificationServer&) = delete;
    FakeNotificationServer& operator=(const FakeNotificationServer&) = delete;

    bool owning() const { return owning_; }

    void answerHeld() {
        // Answering hands the invocation back to GLib. The list is cleared afterwards so that the
        // destructor's call does not answer the same one again.
        for (auto& [invocation, id] : held_) g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", id));
        held_.clear();
    }
    std::size_t heldCount() const { return held_.size(); }
    // The id of the latest notification of that summary.
    guint32 idOf(const std::string& summary) const {
        // Searched from the newest, so a summary used twice gives the later id. 0 means not found
        // and cannot be mistaken for an id, as the count starts at 1.
        for (auto call = notified.rbegin(); call != notified.rend(); ++call)
            if (call->summary == summary) return call->id;
        return 0;
    }

    // Sent for whatever id is given, known or not, so that tests can also click on notifications
    // that do not exist or are already closed.
    void emitActionInvoked(guint32 id, const char* action) const {
        emit("ActionInvoked", g_variant_new("(us)", id, action));
    }
    void emitNotificationClosed(guint32 id, guint32 reason) const {
        emit("NotificationClosed", g_variant_new("(uu)", id, reason));
    }

    // Read afresh for each GetCapabilities call, so a test can change it between presenters
    // without making a new server.
    std::vector<std::string> capabilities;
    bool holdAnswers = false;
    std::vector<NotifyCall> notified;
    std::vector<guint32> closeRequests;
    int capabilityQuestions = 0;

private:
    // GLib's C callback gets back to the object through `data`, the `this` given at registration.
    // It is noexcept because an exception must not travel through GLib's C frames.
    static void called(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                       GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) noexcept {
        guardCallback("fake notification server call",
                      [&] { static_cast<FakeNotificationServer*>(data)->answer(method, parameters, invocation); });
    }

    void answer(const std::string& method, GVariant* parameters, GDBusMethodInvocation* invocation) {
        if (method == "GetCapabilities") {
            ++capabilityQuestions;
            GVariantBuilder names;
            // The type is given up front so that a server with no capabilities still answers with
            // a valid empty array.
            g_variant_builder_init(&names, G_VARIANT_TYPE("as"));
            for (const std::string& name : capabilities) g_variant_builder_add(&names, "s", name.c_str());
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(as)", &names));
        } else if (method == "Notify") {
            NotifyCall call;
            const gchar *app = nullptr, *icon = nullptr, *summary = nullptr, *body = nullptr;
            GVariantIter* actions = nullptr;
            GVariant* hints = nullptr;
            // The "&s" strings are borrowed from the parameters and need no freeing, while the
            // iterator and the hints are the caller's to release, as done below.
            g_variant_get(parameters, "(&su&s&s&sas@a{sv}i)", &app, &call.replacesId, &icon, &summary, &body,
                          &actions, &hints, &call.expireTimeout);
            call.appName = app;
            call.appIcon = icon;
            call.summary = summary;
            call.body = body;
            const gchar* action = nullptr;
            while (g_variant_iter_loop(actions, "&s", &action)) call.actions.emplace_back(action);
            g_variant_iter_free(actions);
            call.hintCount = g_variant_n_children(hints);
            g_variant_unref(hints);
            // A replacement keeps the id it replaces; otherwise the next number is taken. Two new
            // notifications get 1 and 2, and a third that replaces 1 is answered with 1 again.
            call.id = call.replacesId != 0 ? call.replacesId : nextId_++;
            // Recorded before it is answered, so a held call already counts in `notified` although
            // the presenter does not know its id yet.
            notified.push_back(call);
            if (holdAnswers) held_.emplace_back(invocation, call.id);
            else g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", call.id));
        } else if (method == "CloseNotification") {
            guint32 id = 0;
            g_variant_get(parameters, "(u)", &id);
            closeRequests.push_back(id);
            g_dbus_method_invocation_return_value(invocation, nullptr);
        } else {
            // Only GetServerInformation is left, since GLib does not pass on methods the interface
            // lacks.
            g_dbus_method_invocation_return_value(invocation,
                                                  g_variant_new("(ssss)", "fake", "Pallad tests", "1", "1.2"));
        }
    }

    void emit(const char* signal, GVariant* parameters) const {
        g_dbus_connection_emit_signal(peer_, nullptr, kServerPath, kServerName, signal, parameters, nullptr);
    }

    GDBusConnection* peer_;
    GDBusNodeInfo* node_ = nullptr;
    guint object_ = 0;
    bool owning_ = false;
    // Never 0, because a replaces_id of 0 means that nothing is replaced.
    guint32 nextId_ = 1;
    // Calls not yet answered, each with the id it was given on arrival, in the order they came.
    std::vector<std::pair<GDBusMethodInvocation*, guint32>> held_;
};

// The title arrives as the summary, which is what idOf() searches by, so tests give notifications
// distinct titles when they need their ids.
PresentedNotification note(std::string title, std::string body = "body") {
    return {"Notes", std::move(title), std::move(body)};
}

TEST_F(DesktopNotificationsTest, TheServerGetsTheTextAsGivenWithTheBodyEscapedWhereItReadsMarkup) {
    // The body holds all five characters that markup escapes: &, <, >, and both quotes. The title
    // has some of them too and must arrive untouched.
    const PresentedNotification notification{"Notes & Co", "Sale: 5 < 6 & <b>all</b>",
                                             "Tom & Jerry <i>say</i> \"hi\" at 'noon'"};
    const std::string escapedBody = "Tom &amp; Jerry &lt;i&gt;say&lt;/i&gt; &quot;hi&quot; at &apos;noon&apos;";
    const std::vector<std::string> clickAction{"default", "Open"};
    struct Case {
        std::vector<std::string> capabilities;
        std::string body;
        std::vector<std::string> actions;
    };
    // The two capabilities act independently: "body-markup" decides whether the body is escaped,
    // "actions" whether a click action is offered. With neither, the last row expects the raw body
    // and no action.
    const std::vector<Case> cases = {
        {{"actions", "body", "body-markup"}, escapedBody, clickAction},
        {{"body", "body-markup"}, escapedBody, {}},
        {{"body", "actions", "persistence"}, notification.body, clickAction},
        {{}, notification.body, {}},
    };
    FakeNotificationServer server(peer, {});
    ASSERT_TRUE(server.owning());
    for (const Case& row : cases) {
        SCOPED_TRACE(::testing::PrintToString(row.capabilities));
        server.capabilities = row.capabilities;
        server.notified.clear();
        server.capabilityQuestions = 0;
        // A new presenter for each row, because one presenter asks for the capabilities once and
        // would go on using the first row's.
        DesktopNotifications presenter(DesktopBus::forAddress(bus.address()));
        presenter.show("a", notification, [] {});
        presenter.show("b", notification, [] {});
        ASSERT_TRUE(iterateUntil([&] { return server.notified.size() == 2; }));
        // The capabilities are asked once, before anything is shown.
        EXPECT_EQ(server.capabilityQuestions, 1);
        for (const NotifyCall& call : server.notified) {
            EXPECT_EQ(call.appName, "Notes & Co");
            EXPECT_EQ(call.replacesId, 0u);
            EXPECT_EQ(call.appIcon, "");
            // A summary is plain text to every server.
            EXPECT_EQ(call.summary, notification.title);
            EXPECT_EQ(call.body, row.body);
            EXPECT_EQ(call.actions, row.actions);
            EXPECT_EQ(call.hintCount, 0u);
            EXPECT_EQ(call.expireTimeout, -1);
        }
        // Different keys are different notifications, so the second must not replace the first.
        EXPECT_NE(server.notified[0].id, server.notified[1].id);
    }
    EXPECT_FALSE(logs->contains("Notifications"));
}

TEST_F(DesktopNotificationsTest, TextThatIsNotUtf8IsShownWithReplacementCharacters) {
    FakeNotificationServer server(peer, {"body", "body-markup"});
    ASSERT_TRUE(server.owning());
    DesktopNotifications presenter(DesktopBus::forAddress(bus.address()));
    // D-Bus strings must be UTF-8. 0xff and 0xfe never occur in it, and 0xc3 lacks the byte that
    // should follow it; each becomes one U+FFFD. The body is escaped as well, so its & arrives as
    // &amp;.
    presenter.show("a", {"App\xff", "Caf\xc3", "a \xfe & b"}, [] {});
    ASSERT_TRUE(iterateUntil([&] { return server.notified.size() == 1; }));
    EXPECT_EQ(server.notified[0].appName, "App\uFFFD");
    EXPECT_EQ(server.notified[0].summary, "Caf\uFFFD");
    EXPECT_EQ(server.notified[0].body, "a \uFFFD &amp; b");
}

TEST_F(DesktopNotificationsTest, AClickOnTheNotificationRunsItsCallbackOnce) {
    FakeNotificationServer server(peer, {"body", "actions"});
    ASSERT_TRUE(server.owning());
    DesktopNotifications presenter(DesktopBus::forAddress(bus.address()));
    std::vector<std::string> clicks;
    for (const char* key : {"a", "b", "c"}) presenter.show(key, note(key), [&clicks, key] { clicks.emplace_back(key); });
    ASSERT_TRUE(iterateUntil([&] { return server.notified.size() == 3; }));

    // The three Notify answers went out before these signals on the same connection, so the
    // presenter knows the ids by the time it hears of the clicks.
    server.emitActionInvoked(server.idOf("a"), "reply");  // another action than a click
    server.emitActionInvoked(1000, "default");            // no notification of ours
    server.emitActionInvoked(server.idOf("b"), "default");
    server.emitActionInvoked(server.idOf("b"), "default");
    // Signals arrive in the order they were sent: once C's click is seen,
    // every signal before it has been too.
    server.emitActionInvoked(server.idOf("c"), "default");
    // Had the repeated click on "b" counted, the first two entries would be "b" and "b", and the
    // comparison below would fail.
    ASSERT_TRUE(iterateUntil([&] { return clicks.size() == 2; }));
    EXPECT_EQ(clicks, (std::vector<std::string>{"b", "c"}));

    // The "reply" action must not have used up the callback of "a": a real click still runs it.
    server.emitActionInvoked(server.idOf("a"), "default");
    ASSERT_TRUE(iterateUntil([&] { return clicks.size() == 3; }));
    EXPECT_EQ(clicks.back(), "a");
}

TEST_F(DesktopNotificationsTest, AKeyShownAgainReplacesItsNotificationUntilTheServerClosesIt) {
    FakeNotificationServer server(peer, {"body", "actions"});
    ASSERT_TRUE(server.owning());
    DesktopNotifications presenter(DesktopBus::forAddress(bus.address()));
    // Each callback adds its own power of ten, so the sum tells which ones ran: 10 is the second
    // alone, 11 would be the first as well.
    int clicks = 0;
    server.holdAnswers = true;
    presenter.show("a", note("1 new message"), [&] { clicks += 1; });
    ASSERT_TRUE(iterateUntil([&] { return server.heldCount() == 1; }));
    // Shown again before the server has answered: the replacement waits
    // for the id rather than showing a second notification.
    presenter.show("a", note("2 new messages"), [&] { clicks += 10; });
    // Cleared before the held answer goes out, so that the Notify call for the replacement is
    // answered at once.
    server.holdAnswers = false;
    server.answerHeld();
    ASSERT_TRUE(iterateUntil([&] { return server.notified.size() == 2; }));
    const guint32 first = server.notified[0].id;
    EXPECT_EQ(server.notified[1].replacesId, first);
    EXPECT_EQ(server.notified[1].summary, "2 new messages");

    // The click is the replacement's.
    server.emitActionInvoked(first, "default");
    ASSERT_TRUE(iterateUntil([&] { return clicks != 0; }));
    EXPECT_EQ(clicks, 10);

    presenter.show("a", note("3 new messages"), [&] { clicks += 100; });
    ASSERT_TRUE(iterateUntil([&] { return server.notified.size() == 3; }));
    EXPECT_EQ(server.notified[2].replacesId, first);

    // Once the server has closed it, the key shows a new one.
    server.emitNotificationClosed(first, 2);
    presenter.show("b", note("other"), [&] { clicks += 1000; });
    ASSERT_TRUE(iterateUntil([&] { return server.notified.size() == 4; }));
    // This click was sent after the close signal, so once it is seen the close has been too. 1010
    // is the earlier 10 plus this 1000; the 100 of the closed notification never ran.
    server.emitActionInvoked(server.notified[3].id, "default");
    ASSERT_TRUE(iterateUntil([&] { return clicks == 1010; }));
    presenter.show("a", note("4 new messages"), [] {});
    ASSERT_TRUE(iterateUntil([&] { return server.notified.size() == 5; }));
    // The first three calls for "a" all had id 1 and "b" took 2, so this one replaces nothing and
    // gets 3.
    EXPECT_EQ(server.notified[4].replacesId, 0u);
    EXPECT_NE(server.notified[4].id, first);
}

TEST_F(DesktopNotificationsTest, CloseAsksTheServerToCloseTheOneShownUnderTheKey) {
    FakeNotificationServer server(peer, {"body", "actions"});
    ASSERT_TRUE(server.owning());
    DesktopNotifications presenter(DesktopBus::forAddress(bus.address()));
    int clicks = 0;
    presenter.show("shown", note("shown"), [&] { ++clicks; });
    ASSERT_TRUE(iterateUntil([&] { return server.notified.size() == 1; }));
    const guint32 shown = server.notified[0].id;
    // The click tells that the presenter knows the id.
    server.emitActionInvoked(shown, "default");
    ASSERT_TRUE(iterateUntil([&] { return clicks == 1; }));

    // A key without a notification must send nothing. A request for it would have arrived ahead of
    // the one for "shown" and failed the check on the first entry.
    presenter.close("never shown");
    // The click has already run its callback, yet the presenter must still know the id in order to
    // close the notification.
    presenter.close("shown");
    ASSERT_TRUE(iterateUntil([&] { return server.closeRequests.size() == 1; }));
    EXPECT_EQ(server.closeRequests[0], shown);

    // Closed while the server has not yet given its id: closed once it has.
    server.holdAnswers = true;
    presenter.show("waiting", note("waiting"), [&] { ++clicks; });
    // The server has the notification but the presenter has no id for it, so the close that
    // follows cannot be sent until the answer arrives.
    ASSERT_TRUE(iterateUntil([&] { return server.heldCount() == 1; }));
    presenter.close("waiting");
    server.answerHeld();
    ASSERT_TRUE(iterateUntil([&] { return server.closeRequests.size() == 2; }));
    EXPECT_EQ(server.closeRequests[1], server.notified[1].id);
    // A closed one's click is no longer reported.
    server.emitActionInvoked(server.notified[1].id, "default");
    server.holdAnswers = false;
    presenter.show("last", note("last"), [&] { clicks += 10; });
    ASSERT_TRUE(iterateUntil([&] { return server.notified.size() == 3; }));
    server.emitActionInvoked(server.notified[2].id, "default");
    ASSERT_TRUE(iterateUntil([&] { return clicks > 1; }));
    // One click on "shown" and ten from "last" make 11. If the click on "waiting" had been
    // reported, the wait would have ended at 2 or 12.
    EXPECT_EQ(clicks, 11);
    EXPECT_EQ(server.notified.size(), 3u);
}

// A server that keeps every notification: past the limit the oldest are
// withdrawn, and their clicks are no longer held.
TEST_F(DesktopNotificationsTest, ShowingMoreThanTheLimitWithdrawsTheOldest) {
    FakeNotificationServer server(peer, {"body", "actions"});
    ASSERT_TRUE(server.owning());
    DesktopNotifications presenter(DesktopBus::forAddress(bus.address()));
    constexpr std::size_t kLimit = DesktopNotifications::kShownNotificationLimit;
    constexpr std::size_t kExtra = 3;
    std::vector<std::string> clicks;
    const auto show = [&](std::size_t i) {
        const std::string key = "n" + std::to_string(i);
        // The key is captured by value, because the local string is gone long before a click can
        // arrive.
        presenter.show(key, note(key), [&clicks, key] { clicks.push_back(key); });
    };
    for (std::size_t i = 0; i < kLimit; ++i) show(i);
    ASSERT_TRUE(iterateUntil([&] { return server.notified.size() == kLimit; }));
    // Exactly at the limit nothing is withdrawn yet; only the next one shown pushes the oldest
    // out.
    EXPECT_TRUE(server.closeRequests.empty());
    for (std::size_t i = kLimit; i < kLimit + kExtra; ++i) show(i);
    ASSERT_TRUE(iterateUntil([&] { return server.closeRequests.size() == kExtra; }));
    std::vector<guint32> oldest;
    // Three over the limit push out n0, n1 and n2, and the close requests must come in that order.
    for (std::size_t i = 0; i < kExtra; ++i) oldest.push_back(server.idOf("n" + std::to_string(i)));
    EXPECT_EQ(server.closeRequests, oldest);

    server.emitActionInvoked(server.idOf("n0"), "default");
    // n3 is now the oldest one kept. Its click is sent after the one on n0, so seeing n3 alone
    // shows that the callback of n0 was dropped.
    server.emitActionInvoked(server.idOf("n" + std::to_string(kExtra)), "default");
    ASSERT_TRUE(iterateUntil([&] { return !clicks.empty(); }));
    EXPECT_EQ(clicks, std::vector<std::string>{"n" + std::to_string(kExtra)});
}

TEST_F(DesktopNotificationsTest, WithoutAServerOneLineSaysSoAndTheNotificationIsDropped) {
    DesktopNotifications presenter(DesktopBus::forAddress(bus.address()));
    presenter.show("a", note("private words"), [] {});
    presenter.show("b", note("more private words"), [] {});
    ASSERT_TRUE(iterateUntil([&] { return logs->contains("Notifications cannot be shown: "); }));

    // A server that comes later is asked again and shows what follows.
    FakeNotificationServer server(peer, {"body"});
    ASSERT_TRUE(server.owning());
    presenter.show("c", note("later"), [] {});
    ASSERT_TRUE(iterateUntil([&] { return server.notified.size() == 1; }));
    // The first call to arrive is "later", so the two dropped notifications were not kept back for
    // the new server.
    EXPECT_EQ(server.notified[0].summary, "later");
    // Two notifications were lost but only one line was logged, and it must not repeat their text,
    // which is why both contain the word "private".
    ASSERT_EQ(logs->lines().size(), 1u);
    EXPECT_EQ(logs->lines()[0].find("private"), std::string::npos);
}

TEST_F(DesktopNotificationsTest, WithoutABusOneLineSaysSo) {
    // GLib takes the session bus address from this variable, so it has to be set before the bus is
    // asked for.
    const ScopedEnvironment nowhere("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/pallad-test-bus");
    const auto sessionBus = DesktopBus::forBus(G_BUS_TYPE_SESSION);
    DesktopNotifications presenter(sessionBus);
    // The bus's users are told in turn: a later one hears after the presenter.
    const auto settled = [&] {
        bool told = false;
        sessionBus->withConnection([&](GDBusConnection*, const std::string&) { told = true; });
        return iterateUntil([&] { return told; });
    };
    presenter.show("a", note("private words"), [] {});
    ASSERT_TRUE(settled());
    EXPECT_TRUE(logs->contains("Notifications cannot be shown: "));
    // A further show and a close must both pass quietly: the failure has been reported and is not
    // logged again.
    presenter.show("b", note("private words"), [] {});
    presenter.close("b");
    ASSERT_TRUE(settled());
    EXPECT_EQ(logs->lines().size(), 1u);
}

TEST_F(DesktopNotificationsTest, APresenterGoneWhileTheServerAnswersHearsNothing) {
    FakeNotificationServer server(peer, {"body", "actions"});
    ASSERT_TRUE(server.owning());
    const auto sessionBus = DesktopBus::forAddress(bus.address());
    int clicks = 0;
    auto presenter = std::make_unique<DesktopNotifications>(sessionBus);
    server.holdAnswers = true;
    presenter->show("a", note("a"), [&] { clicks += 1; });
    ASSERT_TRUE(iterateUntil([&] { return server.heldCount() == 1; }));
    // The server has the call but has not answered, so the presenter goes with a reply still under
    // way. Neither the late id nor the click after it may run the callback, which would add 1.
    presenter.reset();
    server.answerHeld();
    server.emitActionInvoked(server.notified[0].id, "default");

    // A click that drops its presenter.
    server.holdAnswers = false;
    // Uses the same bus object as the first presenter, so a stray click on "a" would be heard
    // before the one on "b".
    auto other = std::make_unique<DesktopNotifications>(sessionBus);
    other->show("b", note("b"), [&] {
        clicks += 10;
        // Comes last in the callback, because it destroys the very presenter that is running it.
        other.reset();
    });
    ASSERT_TRUE(iterateUntil([&] { return server.notified.size() == 2; }));
    server.emitActionInvoked(server.notified[1].id, "default");
    ASSERT_TRUE(iterateUntil([&] { return clicks != 0; }));
    // 10 means that only the second callback ran; 1 or 11 would show the first presenter's
    // callback outliving it.
    EXPECT_EQ(clicks, 10);
    EXPECT_EQ(other, nullptr);
}

}  // namespace
}  // namespace pallad::test
