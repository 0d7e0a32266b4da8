// Benchmarks of the file plugin, each against the least work the same job
// takes in native code:
//   file-read-64mib   readAsArrayBuffer of a 64 MiB file, encoded for the
//                     page, against read(2) of the file and Base64 of it
//   file-write-64mib  write of 64 MiB in 1 MiB chunks by commands, against
//                     write(2) of the same chunks
// Prints "<name>: pallad <value> MB/s, baseline <value> MB/s, ratio <r>".

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "PLDFile.h"
#include "Summary.h"
#include "base/Base64.h"
#include "core/PLDAppDataHome.h"
#include "core/PLDViewController.h"
#include "platform/sim/SimPlatform.h"
#include "support/RecordingCommandDelegate.h"

namespace {

using namespace pallad;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kChunk = 1u << 20;
constexpr std::size_t kChunks = 64;
constexpr double kMegabytes = static_cast<double>(kChunk * kChunks) / 1e6;
constexpr int kRounds = 3;

double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

class Bench {
public:
    Bench() : root_(fs::temp_directory_path() / ("pallad-file-bench-" + std::to_string(::getpid()))) {
        PLDAppDataHome::setCurrent(PLDAppDataHome::open(root_));
        delegate_->keepMessages = false;
        delegate_->resultArrived = [this] {
            std::lock_guard lock(answeredMutex_);
            answered_.notify_all();
        };
        plugin_->setViewController(controller_);
        plugin_->setCommandDelegate(delegate_);
        plugin_->pluginInitialize();
        chunk_.assign(kChunk, 0);
        for (std::size_t i = 0; i < kChunk; ++i) chunk_[i] = static_cast<std::uint8_t>(i * 31);
    }
    ~Bench() {
        PLDAppDataHome::setCurrent(std::nullopt);
        std::error_code error;
        fs::remove_all(root_, error);
    }

    fs::path documents() const { return root_ / "Documents"; }

    double pluginRead() {
        const auto start = Clock::now();
        const std::string id = call("readAsArrayBuffer", Json::array({"pldfile://localhost/persistent/big.bin", 0, -1}));
        const double seconds = secondsSince(start);
        if (delegate_->resultsFor(id).front().status() != PLDCommandStatus_OK) std::fprintf(stderr, "the read failed\n");
        return seconds;
    }

    double rawRead() {
        const auto start = Clock::now();
        const int fd = ::open((documents() / "big.bin").c_str(), O_RDONLY);
        std::vector<std::uint8_t> bytes(kChunk * kChunks);
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        ::close(fd);
        base64Encode(bytes);
        const double seconds = secondsSince(start);
        if (done != bytes.size()) std::fprintf(stderr, "the baseline read %zu bytes\n", done);
        return seconds;
    }

    // 64 commands writing distinct 1 MiB chunks, made once: they arrive made,
    // their chunks decoded, as from the bridge.
    void makeWrites() {
        for (std::size_t i = 0; i < kChunks; ++i) {
            std::vector<std::uint8_t> chunk(kChunk);
            for (std::size_t j = 0; j < kChunk; ++j) chunk[j] = static_cast<std::uint8_t>(i + j * 31);
            writes_.push_back(command("write", Json::array({"pldfile://localhost/persistent/written.bin",
                                                            PLDPluginResult::messageFromArrayBuffer(chunk), i * kChunk})));
        }
    }

    // Each round writes a new file onto a settled disk: truncating or
    // replacing a file whose pages are still being written back waits for
    // the disk, and that wait, not the writes, would decide the figure.
    void settleBefore(const fs::path& file) const {
        std::error_code ignored;
        fs::remove(file, ignored);
        ::sync();
    }

    double pluginWrite() {
        settleBefore(documents() / "written.bin");
        const auto start = Clock::now();
        for (const auto& write : writes_) invoke(write);
        const double seconds = secondsSince(start);
        std::error_code error;
        if (fs::file_size(documents() / "written.bin", error) != kChunk * kChunks) {
            std::fprintf(stderr, "the writes did not make a file of 64 MiB\n");
        }
        return seconds;
    }

    double rawWrite() {
        settleBefore(documents() / "raw.bin");
        const auto start = Clock::now();
        const int fd = ::open((documents() / "raw.bin").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        for (const auto& write : writes_) {
            const Bytes& chunk = write.arguments()[1].get_binary();
            if (::write(fd, chunk.data(), chunk.size()) != static_cast<ssize_t>(chunk.size())) break;
        }
        ::close(fd);
        return secondsSince(start);
    }

    void makeBigFile() const {
        const int fd = ::open((documents() / "big.bin").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        for (std::size_t i = 0; i < kChunks; ++i) {
            if (::write(fd, chunk_.data(), chunk_.size()) != static_cast<ssize_t>(chunk_.size())) break;
        }
        ::close(fd);
    }

private:
    // Sends the command the way the page's arguments arrive (byte buffers
    // already decoded) and waits until its result has been encoded for the
    // page (on the worker that sends it).
    std::string call(const std::string& action, Json arguments) {
        const PLDInvokedUrlCommand made = command(action, std::move(arguments));
        invoke(made);
        return *made.callbackId();
    }

    PLDInvokedUrlCommand command(const std::string& action, Json arguments) {
        return *PLDInvokedUrlCommand::withArguments(std::move(arguments), "File" + std::to_string(++calls_), "File",
                                                    action);
    }

    // Waits for the command's next result: a command may be sent again.
    void invoke(const PLDInvokedUrlCommand& command) {
        const std::size_t answered = delegate_->count(*command.callbackId());
        plugin_->invokeAction(command.methodName(), command);
        std::unique_lock lock(answeredMutex_);
        answered_.wait(lock, [&] { return delegate_->count(*command.callbackId()) > answered; });
    }

    platform::SimPlatform sim_;
    fs::path root_;
    std::shared_ptr<PLDViewController> controller_ = PLDViewController::create();
    std::shared_ptr<test::RecordingCommandDelegate> delegate_ = std::make_shared<test::RecordingCommandDelegate>();
    std::shared_ptr<PLDFile> plugin_ = std::make_shared<PLDFile>();
    std::vector<std::uint8_t> chunk_;
    std::vector<PLDInvokedUrlCommand> writes_;
    int calls_ = 0;
    std::mutex answeredMutex_;
    std::condition_variable answered_;
};

}  // namespace

int main() {
    Bench bench;
    bench.makeBigFile();
    const auto [pluginRead, rawRead] = bench::bestInTurn(kRounds, bench::Better::Lower, [&] { return bench.pluginRead(); },
                                                         [&] { return bench.rawRead(); });
    bench::printSummary("file-read-64mib", kMegabytes / pluginRead, kMegabytes / rawRead, "MB/s");
    bench.makeWrites();
    const auto [pluginWrite, rawWrite] = bench::bestInTurn(
        kRounds, bench::Better::Lower, [&] { return bench.pluginWrite(); }, [&] { return bench.rawWrite(); });
    bench::printSummary("file-write-64mib", kMegabytes / pluginWrite, kMegabytes / rawWrite, "MB/s");
    return 0;
}
