/*
 * Checks the push client from the delivery stream to the shown notification, its click and the
 * state it keeps on disk. Most tests replace the stream with FakeSource, whose shared log lets
 * them hand over deliveries and see starts and stops; one uses the real event source against a
 * loopback server. Clients made in one test share the state file under the temporary home, so a
 * second client plays the next run. Callbacks and alerts come about on the simulated loop, which
 * the tests must run before they look at the outcome.
 */
#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <set>

#include "base/Files.h"
#include "platform/push/LocalPushClient.h"
#include "platform/push/ServerSentEvents.h"
#include "platform/sim/CapturingLogSink.h"
#include "platform/sim/SimPlatform.h"
#include "support/LoopbackHttpServer.h"
#include "support/SimEventually.h"
#include "support/TempBundle.h"

namespace pallad::test {
namespace {

using platform::PushDelivery;
using platform::PushNotification;
using platform::PushObserverKind;
using platform::push::LocalPushClient;

// The stream as the client sees it: the test hands over messages.
struct FakeSource final : platform::PushDeliverySource {
    // Kept outside the source because the client owns and destroys its sources. One log serves
    // every client of a test, so startedAfter grows across runs.
    struct Log {
        std::vector<std::string> startedAfter;
        int stops = 0;
        std::function<void(PushDelivery)> delivered;
    };
    explicit FakeSource(std::shared_ptr<Log> log) : log(std::move(log)) {}
    void start(const std::string& lastId, std::function<void(PushDelivery)> delivered) override {
        log->startedAfter.push_back(lastId);
        log->delivered = std::move(delivered);
    }
    void stop() override {
        ++log->stops;
        // Dropping the callback makes deliver() fail on a stopped stream, so a test cannot feed a
        // client that is no longer listening.
        log->delivered = nullptr;
    }
    std::shared_ptr<Log> log;
};

class LocalPushClientTest : public ::testing::Test {
protected:
    // The client calls the factory when it opens the stream, so the size of urls is the number of
    // openings and an empty list means that nothing was received.
    std::shared_ptr<LocalPushClient> makeClient(bool requiresConsent = false) {
        auto client = std::make_shared<LocalPushClient>([this](const std::string& url) {
            urls.push_back(url);
            return std::make_unique<FakeSource>(stream);
        });
        client->configure({"Demo", home.path() / "Push" / "state.json", "https://push.example/events", requiresConsent});
        client->initWithLaunchOptions(std::nullopt);
        return client;
    }
    // Answers the permission prompt with "Allow" (1) or "Don't Allow" (0).
    bool prompt(LocalPushClient& client, std::optional<std::size_t> button) {
        // Stays empty until the callback runs, which tells a request never answered from one
        // answered with false.
        std::optional<bool> accepted;
        client.promptForPushNotifications(false, [&](bool answer) { accepted = answer; });
        sim.runUntilIdle();
        if (button) {
            EXPECT_TRUE(sim.alerts().hasPending());
            sim.alerts().answer(*button);
        } else {
            // Passing no button states that the client must answer from what it already knows,
            // without an alert.
            EXPECT_FALSE(sim.alerts().hasPending());
        }
        sim.runUntilIdle();
        EXPECT_TRUE(accepted.has_value());
        return accepted.value_or(false);
    }
    void deliver(const std::string& id, const std::string& data) {
        // A fatal failure leaves this helper only; the calling test goes on.
        ASSERT_TRUE(stream->delivered);
        stream->delivered({id, data});
        sim.runUntilIdle();
    }

    std::shared_ptr<platform::CapturingLogSink> logs = platform::CapturingLogSink::install();
    platform::SimPlatform sim;
    TempDir home;
    std::shared_ptr<FakeSource::Log> stream = std::make_shared<FakeSource::Log>();
    std::vector<std::string> urls;
};

TEST_F(LocalPushClientTest, ANotificationIsShownInTheBackgroundAndItsClickIsTheOpenedEvent) {
    auto client = makeClient();
    // Nothing is received before the user allows it.
    EXPECT_TRUE(urls.empty());
    EXPECT_TRUE(prompt(*client, 1));
    // Allowing notifications is what opens the stream, and it is opened once.
    EXPECT_EQ(urls, std::vector<std::string>{"https://push.example/events"});
    // With the application inactive, a delivery goes straight to the system's notifications and no
    // foreground handler is asked.
    sim.application().active = false;
    deliver("7", R"({"id": "n1", "title": "Hello <b>", "body": "World & co", "launchURL": "https://x.example/"})");
    // Given twice by the stream, shown once.
    deliver("8", R"({"id": "n1", "title": "Hello <b>", "body": "World & co"})");
    // The two deliveries have different stream ids, 7 and 8, but the same notification id, n1; the
    // repeat is recognised by the latter.
    ASSERT_EQ(sim.notifications().shown.size(), 1u);
    const auto& shown = sim.notifications().shown[0];
    EXPECT_EQ(shown.key, "n1");
    EXPECT_EQ(shown.notification.appName, "Demo");
    // Title and body arrive as plain text: markup and ampersands are neither escaped nor removed.
    EXPECT_EQ(shown.notification.title, "Hello <b>");
    EXPECT_EQ(shown.notification.body, "World & co");

    // Clicked before the page set its handler: held for it.
    ASSERT_TRUE(sim.notifications().click("n1"));
    std::vector<platform::PushOpenedResult> opened;
    client->setNotificationOpenedHandler([&](platform::PushOpenedResult result) { opened.push_back(result); });
    sim.runUntilIdle();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].notification.launchURL, "https://x.example/");
    const auto record = Json::parse(opened[0].jsonText);
    EXPECT_EQ(record["notification"]["notificationId"], "n1");
    EXPECT_EQ(record["notification"]["body"], "World & co");
    EXPECT_EQ(record["action"]["type"], "Opened");

    // The next run resumes the stream after the last message it was given.
    client.reset();
    auto next = makeClient();
    // The first run began with no id. The second resumes after 8, not 7: a repeated notification
    // is not shown, but its delivery still moves the resume point.
    EXPECT_EQ(stream->startedAfter, (std::vector<std::string>{"", "8"}));
    // The permission was kept as well, so the new client is subscribed without a prompt.
    EXPECT_EQ(next->deviceState()["isSubscribed"], true);
}

TEST_F(LocalPushClientTest, InTheForegroundThePageDecidesWhatIsShown) {
    auto client = makeClient();
    prompt(*client, 1);
    // The completions are stored and not called at once, so the test can see that nothing is shown
    // while the page has yet to decide.
    std::vector<std::pair<PushNotification, platform::PushDisplayCompletion>> arrived;
    client->setNotificationWillShowInForegroundHandler(
        [&](PushNotification notification, platform::PushDisplayCompletion completion) {
            arrived.emplace_back(std::move(notification), std::move(completion));
        });
    deliver("1", R"({"id": "shown", "title": "A"})");
    deliver("2", R"({"id": "hidden", "title": "B"})");
    ASSERT_EQ(arrived.size(), 2u);
    EXPECT_TRUE(sim.notifications().shown.empty());
    // Handing the notification back shows it; answering with nothing, as for the second one, hides
    // it.
    arrived[0].second(arrived[0].first);
    arrived[1].second(std::nullopt);
    sim.runUntilIdle();
    ASSERT_EQ(sim.notifications().shown.size(), 1u);
    EXPECT_EQ(sim.notifications().shown[0].key, "shown");
}

TEST_F(LocalPushClientTest, ThePermissionIsAskedOnceKeptAndObserved) {
    auto client = makeClient();
    std::vector<Json> permissions;
    client->addObserver(PushObserverKind::Permission, [&](Json change) { permissions.push_back(change); });
    client->promptForPushNotifications(false, [](bool) {});
    sim.runUntilIdle();
    ASSERT_TRUE(sim.alerts().hasPending());
    // The name in the curly quotes is the one given to configure().
    EXPECT_EQ(sim.alerts().current().title, "\u201cDemo\u201d would like to show you notifications");
    sim.alerts().answer(0);
    sim.runUntilIdle();
    // One refusal makes one change, whose record carries the state before and after: status 0,
    // then 1.
    ASSERT_EQ(permissions.size(), 1u);
    EXPECT_EQ(permissions[0]["from"]["status"], 0);
    EXPECT_EQ(permissions[0]["to"]["status"], 1);

    // Refused: not asked again, and nothing is received.
    auto next = makeClient();
    EXPECT_FALSE(prompt(*next, std::nullopt));
    EXPECT_TRUE(urls.empty());
    EXPECT_EQ(next->deviceState()["hasNotificationPermission"], false);
    EXPECT_EQ(next->deviceState()["isSubscribed"], false);
}

// However often the page asks while the prompt is open, the user sees one
// prompt, and every request gets its answer.
TEST_F(LocalPushClientTest, RequestsWhileThePromptIsOpenWaitForItsAnswer) {
    auto client = makeClient();
    constexpr int kRequests = 200;
    std::vector<bool> answers;
    for (int i = 0; i < kRequests; ++i) client->promptForPushNotifications(false, [&](bool a) { answers.push_back(a); });
    sim.runUntilIdle();
    // All 200 requests stand behind a single alert, and none is answered before the user is.
    ASSERT_EQ(sim.alerts().pendingCount(), 1u);
    EXPECT_TRUE(answers.empty());
    sim.alerts().answer(1);
    sim.runUntilIdle();
    EXPECT_EQ(answers, std::vector<bool>(kRequests, true));
    // Answered: asked no more.
    EXPECT_TRUE(prompt(*client, std::nullopt));
}

TEST_F(LocalPushClientTest, ConsentAndTheUsersChoiceDecideWhetherTheStreamIsReceived) {
    auto client = makeClient(true);
    EXPECT_TRUE(urls.empty());
    EXPECT_TRUE(client->requiresUserPrivacyConsent());
    std::vector<Json> subscriptions;
    client->addObserver(PushObserverKind::Subscription, [&](Json change) { subscriptions.push_back(change); });
    // No alert is answered in this test, yet the stream opens as soon as consent is given: this
    // call supplies the permission that prompt() supplies elsewhere.
    client->registerForProvisionalAuthorization([](bool) {});
    client->consentGranted(true);
    // Opening and stopping are checked before the loop runs, so they happen within the calls
    // themselves; the observer's changes are counted only after runUntilIdle().
    EXPECT_EQ(urls.size(), 1u);
    client->disablePush(true);
    EXPECT_EQ(stream->stops, 1);
    client->disablePush(false);
    client->consentGranted(false);
    // The second stop shows that enabling push again had reopened the stream in between.
    EXPECT_EQ(stream->stops, 2);
    // The configuration's requirement is not the page's to lift.
    client->setRequiresUserPrivacyConsent(false);
    EXPECT_TRUE(client->requiresUserPrivacyConsent());
    sim.runUntilIdle();
    // Consent given, disabled, enabled, consent withdrawn.
    ASSERT_EQ(subscriptions.size(), 4u);
    EXPECT_EQ(subscriptions[0]["from"]["isSubscribed"], false);
    EXPECT_EQ(subscriptions[0]["to"]["isSubscribed"], true);
    EXPECT_EQ(subscriptions[1]["to"]["isPushDisabled"], true);
}

TEST_F(LocalPushClientTest, TheUsersDataIsKeptForTheOwnerAloneAndShownInTheDeviceState) {
    auto client = makeClient();
    // Follows four tags to the one that is left: the number 3 is kept as the string "3", the
    // nested object is not kept, the empty value sent next removes "gone", and deleteTags()
    // removes "name".
    client->sendTags({{"level", 3}, {"name", "ada"}, {"gone", "x"}, {"nested", {{"a", 1}}}});
    client->sendTags({{"gone", ""}});
    client->deleteTags({"name"});
    std::optional<std::string> languageError;
    client->setLanguage("fr-CA", [] {}, [](platform::PushError) {});
    // A malformed code is answered with an error and leaves the earlier "fr-CA" in place, as the
    // state read below shows.
    client->setLanguage("fr;drop", [] {}, [&](platform::PushError error) { languageError = error.description; });
    client->setExternalUserId("user-1", std::nullopt, [](Json) {}, [](platform::PushError) {});
    client->setLocationShared(true);
    client->addTriggers({{"seen", 2}});
    sim.runUntilIdle();
    EXPECT_EQ(languageError, "Invalid language code");

    // A second client on the same file reports only what was kept on disk. The first one stays
    // alive, so its triggers can be compared with the empty ones here.
    auto state = makeClient()->deviceState();
    EXPECT_EQ(state["tags"], Json({{"level", "3"}}));
    EXPECT_EQ(state["language"], "fr-CA");
    EXPECT_EQ(state["externalUserId"], "user-1");
    EXPECT_EQ(state["isLocationShared"], true);
    // Triggers last for the run only.
    EXPECT_EQ(state["triggers"], Json::object());
    EXPECT_EQ(client->deviceState()["triggers"], Json({{"seen", 2}}));
    EXPECT_TRUE(state["userId"].is_string());

    struct stat file {};
    ASSERT_EQ(::stat((home.path() / "Push" / "state.json").c_str(), &file), 0);
    // The mask removes the file type bits from st_mode. The file is readable and writable by its
    // owner alone; the folder also needs the execute bit, which is what allows entering it.
    EXPECT_EQ(file.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat((home.path() / "Push").c_str(), &file), 0);
    EXPECT_EQ(file.st_mode & 0777, 0700u);
}

TEST_F(LocalPushClientTest, WhatNeedsAPushServiceFailsSayingSo) {
    auto client = makeClient();
    // The failures are collected in call order, so index 0 belongs to setEmail() and index 2 to
    // postNotification().
    std::vector<platform::PushError> failures;
    const auto fail = [&](platform::PushError error) { failures.push_back(error); };
    const auto unexpected = [](Json) { ADD_FAILURE() << "answered a success"; };
    client->setEmail("a@b.example", std::nullopt, [] { ADD_FAILURE(); }, fail);
    client->setSMSNumber("+100", std::nullopt, unexpected, fail);
    client->postNotification({{"contents", "x"}}, unexpected, fail);
    client->sendOutcome({"bought", std::nullopt, false}, unexpected, fail);
    client->enterLiveActivity("a", "t", unexpected, fail);
    sim.runUntilIdle();
    ASSERT_EQ(failures.size(), 5u);
    EXPECT_EQ(failures[0].userInfo["error"], "E-mail subscriptions need a push service, and none is configured on this device");
    // A failed post carries its message deeper than the others, in a list under "returned".
    EXPECT_EQ(failures[2].userInfo["returned"]["errors"][0],
              "Posted notifications need a push service, and none is configured on this device");
}

// Counts the times a file of a folder is replaced (written whole under a
// temporary name, then renamed into place). The moves from the temporary
// names are watched too: the system merges an event with an identical one
// just before it, and they keep the arrivals apart.
class FileReplacements {
public:
    // The descriptor does not block, which lets count() read until the queue is empty and then
    // return. A descriptor that could not be made stays negative, and watching() reports it.
    explicit FileReplacements(const std::filesystem::path& folder) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (fd_ >= 0) ::inotify_add_watch(fd_, folder.c_str(), IN_MOVED_FROM | IN_MOVED_TO);
    }
    ~FileReplacements() {
        if (fd_ >= 0) ::close(fd_);
    }
    // A copy would close the same descriptor twice.
    FileReplacements(const FileReplacements&) = delete;
    FileReplacements& operator=(const FileReplacements&) = delete;

    bool watching() const { return fd_ >= 0; }
    // The replacements of `name` since the last count.
    std::size_t count(const std::string& name) {
        std::size_t replaced = 0;
        // One read can return many events of varying length, so the buffer is aligned for the
        // event structure and walked by hand.
        alignas(inotify_event) char buffer[64 * 1024];
        for (;;) {
            const ssize_t length = ::read(fd_, buffer, sizeof buffer);
            if (length <= 0) return replaced;
            for (ssize_t at = 0; at < length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                // Only the arrival under the final name counts; the move away from the temporary
                // name is read and skipped. An event without a name has len 0.
                if ((event->mask & IN_MOVED_TO) != 0 && event->len != 0 && name == event->name) ++replaced;
                // len covers the name with its padding zeros, so header plus len leads exactly to
                // the next event.
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }

private:
    int fd_;
};

// A stream of events as fast as the loopback goes, resuming after the
// Last-Event-ID asked for.
test::ServerResponse numberedStream(const test::ReceivedRequest& request, int last) {
    test::ServerResponse response;
    response.headers.emplace_back("Content-Type", "text/event-stream");
    // Without the header the stream starts at event 1. Asked to resume after 2000 with last at
    // 2000, the loop adds nothing and the connection just stays open.
    const int after = std::stoi(request.header("Last-Event-ID").value_or("0"));
    // The numbers are captured by value because the server runs this after numberedStream() has
    // returned.
    response.stream = [after, last](test::ResponseStream& stream) {
        std::string body;
        for (int n = after + 1; n <= last; ++n) {
            const std::string id = std::to_string(n);
            body += "id: " + id + "\ndata: {\"id\": \"n" + id + "\", \"title\": \"T" + id + "\"}\n\n";
        }
        stream.send(body);
        // Returning would end the connection and make the client open another one, which would
        // upset the count of requests.
        stream.waitForHangUp();
    };
    return response;
}

// Every event moves the resume point on, yet the file is written a few
// times, never for each; the latest id is written at the end, and the next
// run shows nothing twice.
TEST_F(LocalPushClientTest, AFastStreamIsKeptWithFewWritesAndResumesAfterTheLastShown) {
    constexpr int kEvents = 2000;
    test::LoopbackHttpServer server({}, [](const test::ReceivedRequest& request) { return numberedStream(request, kEvents); });
    const auto file = home.path() / "Push" / "state.json";
    // Uses the real event source in place of FakeSource, so parsing, batching and the resume
    // header all take part.
    const auto streamingClient = [&] {
        auto client = std::make_shared<LocalPushClient>([](const std::string& url) {
            return std::make_unique<platform::push::ServerSentEventSource>(
                platform::push::ServerSentEventSource::Options{url});
        });
        client->configure({"Demo", file, server.url(), false});
        client->initWithLaunchOptions(std::nullopt);
        return client;
    };
    sim.application().active = false;
    auto client = streamingClient();
    sim.runUntilIdle();
    // Watching begins after the client has settled, so writes made while it started are not
    // counted.
    FileReplacements replacements(file.parent_path());
    ASSERT_TRUE(replacements.watching());
    EXPECT_TRUE(prompt(*client, 1));

    auto& shown = sim.notifications().shown;
    ASSERT_TRUE(test::runUntil(sim, [&] { return shown.size() >= static_cast<std::size_t>(kEvents); }));
    // Running on after the last expected notification gives a surplus one the chance to appear
    // before the exact count.
    sim.runUntilIdle();
    ASSERT_EQ(shown.size(), static_cast<std::size_t>(kEvents));
    for (int n = 1; n <= kEvents; ++n) ASSERT_EQ(shown[n - 1].key, "n" + std::to_string(n));
    const std::size_t writes = replacements.count("state.json");
    EXPECT_GE(writes, 1u);
    // The bound is 200 writes for 2000 events, and at least one write must have been seen.
    EXPECT_LT(writes, static_cast<std::size_t>(kEvents / 10));
    EXPECT_EQ(Json::parse(readFile(file).value_or("{}")).value("lastEventId", ""), std::to_string(kEvents));

    client.reset();
    auto next = streamingClient();
    ASSERT_TRUE(test::runUntil(sim, [&] { return server.requests().size() == 2; }));
    // The second run asks for what follows 2000 and the server has nothing more, so the number
    // shown must not change. shown belongs to the platform and spans both clients.
    EXPECT_EQ(server.requests()[1].header("Last-Event-ID"), std::to_string(kEvents));
    sim.runUntilIdle();
    EXPECT_EQ(shown.size(), static_cast<std::size_t>(kEvents));
}

// Quitting: the background queue has finished before the client closes,
// and the main loop runs no more; the latest resume point is still written.
TEST_F(LocalPushClientTest, ClosingWritesTheLatestResumePoint) {
    auto client = makeClient();
    prompt(*client, 1);
    // Calls the callback directly: deliver() would run the main loop, and the resume point has to
    // be still unwritten when the client closes.
    ASSERT_TRUE(stream->delivered);
    stream->delivered({"41", "one"});
    stream->delivered({"42", "two"});
    sim.background().finish();
    client->close();
    EXPECT_EQ(Json::parse(readFile(home.path() / "Push" / "state.json").value_or("{}")).value("lastEventId", ""), "42");
}

TEST(LocalPushClientDeliveries, BecomeNotifications) {
    // Data that is not JSON becomes the body, and the stream's id serves as the notification's id.
    const auto plain = LocalPushClient::notificationFromDelivery({"41", "just text"});
    EXPECT_EQ(plain.notificationId, "41");
    EXPECT_EQ(plain.body, "just text");
    EXPECT_EQ(plain.title, "");

    // The id inside the JSON wins over the stream's 42. A launchURL of the wrong type is left out
    // without spoiling the other fields.
    const auto full = LocalPushClient::notificationFromDelivery(
        {"42", R"({"id": "n", "title": "T", "body": "B", "additionalData": {"k": 1}, "launchURL": 5})"});
    EXPECT_EQ(full.notificationId, "n");
    EXPECT_EQ(full.additionalData, Json({{"k", 1}}));
    EXPECT_FALSE(full.launchURL);
    const auto record = Json::parse(full.jsonText);
    EXPECT_EQ(record["title"], "T");
    EXPECT_EQ(record["additionalData"]["k"], 1);

    // Bytes that are not UTF-8 still give readable JSON text.
    const auto broken = LocalPushClient::notificationFromDelivery({"", "caf\xe9"});
    EXPECT_FALSE(broken.notificationId.empty());
    EXPECT_NO_THROW((void)Json::parse(broken.jsonText));
}

}  // namespace
}  // namespace pallad::test
