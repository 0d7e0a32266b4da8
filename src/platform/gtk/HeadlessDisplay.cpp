#include "platform/gtk/HeadlessDisplay.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace pallad::platform {

std::optional<std::string> HeadlessDisplay::startIfNeeded() {
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((display && *display) || (wayland && *wayland)) return std::nullopt;

    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return std::string("cannot create a pipe: ") + std::strerror(errno);
    server_ = ::fork();
    if (server_ < 0) return std::string("cannot start Xvfb: ") + std::strerror(errno);
    if (server_ == 0) {
        // The server goes with the program however the program ends, so it
        // never outlives it holding the program's output open.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        ::close(pipeFds[0]);
        const std::string fd = std::to_string(pipeFds[1]);
        ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                 static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    // Xvfb writes its display number once it accepts connections.
    std::string number;
    char c;
    while (::read(pipeFds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(pipeFds[0]);
    if (number.empty()) return std::string("Xvfb did not start (is the xvfb package installed?)");
    ::setenv("DISPLAY", (":" + number).c_str(), 1);
    return std::nullopt;
}

HeadlessDisplay::~HeadlessDisplay() {
    if (server_ <= 0) return;
    ::kill(server_, SIGTERM);
    ::waitpid(server_, nullptr, 0);
}

}  // namespace pallad::platform
