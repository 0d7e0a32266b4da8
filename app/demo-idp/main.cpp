// pallad-demo-idp CLIENT_ID URL_FILE
//
// An OpenID provider over plain HTTP on loopback for the demo application to
// sign in at, as a user who always agrees: writes its issuer
// ("http://localhost:<port>") to URL_FILE and serves until it is ended by a
// signal.

#include <chrono>
#include <cstdio>

#include "base/Files.h"
#include "demo-support/EndingSignals.h"
#include "support/TestIdentityProvider.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: pallad-demo-idp CLIENT_ID URL_FILE\n");
        return 2;
    }
    const pallad::demo::EndingSignals ending;

    pallad::test::TestIdentityProvider provider({false, argv[1], std::nullopt, [] {
                                                     using namespace std::chrono;
                                                     return duration<double>(system_clock::now().time_since_epoch()).count();
                                                 }});
    if (auto error = pallad::writeFileAtomically(argv[2], provider.issuer())) {
        std::fprintf(stderr, "pallad-demo-idp: %s\n", error->c_str());
        return 1;
    }
    ending.wait();
    return 0;
}
