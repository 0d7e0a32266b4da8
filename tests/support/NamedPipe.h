#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

namespace pallad::test {

// A named pipe no one writes to, for code that must never wait on one.
class NamedPipe {
public:
    explicit NamedPipe(std::filesystem::path path) : path_(std::move(path)) {
        if (::mkfifo(path_.c_str(), 0600) != 0) throw std::runtime_error("mkfifo " + path_.string());
        // The pipe itself, even should code under test replace it at its path.
        handle_ = ::open(path_.c_str(), O_PATH | O_CLOEXEC);
    }
    ~NamedPipe() {
        if (handle_ >= 0) ::close(handle_);
    }
    NamedPipe(const NamedPipe&) = delete;
    NamedPipe& operator=(const NamedPipe&) = delete;

    const std::filesystem::path& path() const { return path_; }

    // Runs `use`; whether it came back by itself. Should it block opening
    // the pipe, the pipe is opened from the other side after a while, again
    // and again (a pool may have many threads waiting), so that the test
    // ends (and fails) rather than hangs: a bound, not a timing.
    bool returnsWithoutAWriter(const std::function<void()>& use) const {
        // A writer let go finds no reader left: a failed write, not the end
        // of the test program.
        std::signal(SIGPIPE, SIG_IGN);
        std::mutex mutex;
        std::condition_variable changed;
        bool returned = false;
        bool neededAWriter = false;
        std::thread rescuer([&] {
            const std::string reopen = "/proc/self/fd/" + std::to_string(handle_);
            std::unique_lock lock(mutex);
            if (changed.wait_for(lock, std::chrono::seconds(10), [&] { return returned; })) return;
            neededAWriter = true;
            while (!changed.wait_for(lock, std::chrono::milliseconds(10), [&] { return returned; })) {
                // Read and write: never waits, and wakes whoever waits to open it.
                const int fd = ::open(reopen.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0) ::close(fd);
            }
        });
        use();
        {
            std::lock_guard lock(mutex);
            returned = true;
        }
        changed.notify_all();
        rescuer.join();
        return !neededAWriter;
    }

private:
    std::filesystem::path path_;
    int handle_ = -1;
};

}  // namespace pallad::test
