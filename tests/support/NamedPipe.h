#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace pallad::test {

// A named pipe no one writes to, for code that must never wait on one.
class NamedPipe {
public:
    explicit NamedPipe(std::filesystem::path path) : path_(std::move(path)) {
        if (::mkfifo(path_.c_str(), 0600) != 0) throw std::runtime_error("mkfifo " + path_.string());
    }
    const std::filesystem::path& path() const { return path_; }

    // Runs `use`; whether it came back by itself. Should it block opening
    // the pipe for reading, a writer opens the pipe after a while so that
    // the test ends (and fails) rather than hangs: a bound, not a timing.
    bool returnsWithoutAWriter(const std::function<void()>& use) const {
        std::mutex mutex;
        std::condition_variable changed;
        bool returned = false;
        bool neededAWriter = false;
        std::thread rescuer([&] {
            std::unique_lock lock(mutex);
            if (changed.wait_for(lock, std::chrono::seconds(10), [&] { return returned; })) return;
            neededAWriter = true;
            const int writer = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (writer >= 0) ::close(writer);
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
};

}  // namespace pallad::test
