/*
 * Plays scripted sign-in answers back through the main queue. signIn() and restorePreviousSignIn()
 * both end in run(), which uses up a queued outcome or parks the completion in pending_ until
 * answer() or cancel() comes.
 */
#include "platform/sim/SimSignIn.h"

#include "platform/Platform.h"

namespace pallad::platform {

namespace {

void answerLater(std::function<void(SignInOutcome)> completion, SignInOutcome outcome) {
    mainQueue().post("SimSignInClient answer", [completion = std::move(completion), outcome = std::move(outcome)] {
        completion(outcome);
    });
}

}  // namespace

void SimSignInClient::signIn(const SignInRequest& request, std::function<void()> presenting,
                             std::function<void(SignInOutcome)> completion) {
    // pending_ holds a single completion, so one still waiting is answered as canceled before a
    // new request can replace it; with none waiting this does nothing.
    cancel();
    requests.push_back(request);
    if (presents && presenting) presenting();
    run(std::move(completion));
}

void SimSignInClient::restorePreviousSignIn(std::function<void(SignInOutcome)> completion) {
    cancel();
    ++restores;
    run(std::move(completion));
}

void SimSignInClient::run(std::function<void(SignInOutcome)> completion) {
    if (outcomes.empty()) {
        pending_ = std::move(completion);
        return;
    }
    answerLater(std::move(completion), std::move(outcomes.front()));
    outcomes.pop_front();
}

void SimSignInClient::answer(SignInOutcome outcome) {
    // pending_ is emptied at once, so running() is already false before the posted completion
    // runs, and a second answer() has no effect.
    if (pending_) answerLater(std::exchange(pending_, nullptr), std::move(outcome));
}

void SimSignInClient::cancel() {
    answer(SignInError::canceled());
}

bool SimSignInClient::handleURL(const std::string& url) {
    handledURLs.push_back(url);
    return true;
}

std::shared_ptr<SignInClient> SimSignInService::client(const SignInProvider& provider) {
    providers.push_back(provider);
    clientFor(provider.issuer);
    // The call above made any missing entry, so at() finds it.
    return clients_.at(provider.issuer);
}

SimSignInClient& SimSignInService::clientFor(const std::string& issuer) {
    auto& client = clients_[issuer];
    if (!client) client = std::make_shared<SimSignInClient>();
    return *client;
}

}  // namespace pallad::platform
