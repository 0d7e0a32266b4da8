#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/SignIn.h"

namespace pallad::platform {

// One provider's sign-in client as a test scripts it. Every answer comes on
// a later turn of the main queue.
class SimSignInClient final : public SignInClient {
public:
    void signIn(const SignInRequest& request, std::function<void()> presenting,
                std::function<void(SignInOutcome)> completion) override;
    void restorePreviousSignIn(std::function<void(SignInOutcome)> completion) override;
    void cancel() override;
    void signOut() override { ++signOuts; }
    void disconnect() override { ++disconnects; }
    bool handleURL(const std::string& url) override;

    // The next sign-in or restore answers with the first of these; with none
    // queued it runs until answer().
    std::deque<SignInOutcome> outcomes;
    // Answers the running sign-in or restore.
    void answer(SignInOutcome outcome);
    bool running() const { return static_cast<bool>(pending_); }

    // Whether sign-ins show the user a page of their own (and so say so).
    bool presents = true;
    std::vector<SignInRequest> requests;
    int restores = 0;
    int signOuts = 0;
    int disconnects = 0;
    // Redirects handed to it; it takes every one.
    std::vector<std::string> handledURLs;

private:
    void run(std::function<void(SignInOutcome)> completion);

    std::function<void(SignInOutcome)> pending_;
};

// Hands out one scripted client per issuer and keeps the providers asked for.
class SimSignInService final : public SignInService {
public:
    std::shared_ptr<SignInClient> client(const SignInProvider& provider) override;

    // The client of that issuer, made on first use.
    SimSignInClient& clientFor(const std::string& issuer);
    std::vector<SignInProvider> providers;

private:
    std::map<std::string, std::shared_ptr<SimSignInClient>> clients_;
};

}  // namespace pallad::platform
