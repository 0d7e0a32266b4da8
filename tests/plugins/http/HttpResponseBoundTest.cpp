#include <zlib.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "HttpPluginFixture.h"
#include "base/Base64.h"

namespace pallad::test {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMiB = std::size_t{1} << 20;

// A gzip stream of zero bytes, made piece by piece: a few kilobytes that
// inflate to megabytes.
class ZeroGzip {
public:
    ZeroGzip() { deflateInit2(&stream_, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY); }
    ~ZeroGzip() { deflateEnd(&stream_); }
    ZeroGzip(const ZeroGzip&) = delete;
    ZeroGzip& operator=(const ZeroGzip&) = delete;

    // The compressed form of `count` more zeros, flushed so that a reader
    // can inflate all of them; with `last`, the end of the stream as well.
    std::string zeros(std::size_t count, bool last) {
        static const std::vector<Bytef> chunk(kMiB, 0);
        std::string out;
        do {
            const std::size_t piece = std::min(count, chunk.size());
            count -= piece;
            stream_.next_in = const_cast<Bytef*>(chunk.data());
            stream_.avail_in = static_cast<uInt>(piece);
            const int flush = count > 0 ? Z_NO_FLUSH : last ? Z_FINISH : Z_SYNC_FLUSH;
            do {
                Bytef buffer[16384];
                stream_.next_out = buffer;
                stream_.avail_out = sizeof buffer;
                deflate(&stream_, flush);
                out.append(reinterpret_cast<const char*>(buffer), sizeof buffer - stream_.avail_out);
            } while (stream_.avail_out == 0);
        } while (count > 0);
        return out;
    }

private:
    z_stream stream_{};
};

std::string gzipOfZeros(std::size_t count) { return ZeroGzip().zeros(count, true); }

Json getArguments(const std::string& url, const std::string& responseType = "arraybuffer") {
    return Json::array({url, Json::object(), 0, 10, true, responseType, "r1"});
}

using HttpResponseBound = HttpPluginTest;

// The transfer ends as soon as the inflated body passes the bound: the
// server holds back the rest of its body and waits, and without the bound
// the request would only end when it times out.
TEST_F(HttpResponseBound, AGzipBombEndsTheTransferOnceItInflatesPastTheBound) {
    delegate->preferences["httpmaxresponsebytes"] = "1048576";
    ZeroGzip gzip;
    ServerResponse bomb;
    bomb.headers = {{"Content-Type", "application/octet-stream"}, {"Content-Encoding", "gzip"}};
    bomb.body = gzip.zeros(4 * kMiB, false);
    bomb.stallAfterBodyBytes = bomb.body.size();
    bomb.body += gzip.zeros(4 * kMiB, true);
    auto server = plainServer([bomb](const ReceivedRequest&) { return bomb; });

    for (const std::string responseType : {"arraybuffer", "text"}) {
        SCOPED_TRACE(responseType);
        const auto result = call("get", getArguments(server->url("/bomb"), responseType));
        EXPECT_EQ(result.status(), PLDCommandStatus_ERROR);
        const Json record = recordOf(result);
        EXPECT_EQ(record["status"], -1) << record.dump();
        EXPECT_EQ(record["error"], "The response was too large: more than 1048576 bytes");
        EXPECT_EQ(record["headers"]["content-encoding"], "gzip");
        EXPECT_FALSE(record.contains("data"));
    }
    EXPECT_EQ(server->stalledResponses(), 2u);
}

// The bound counts the body as it reaches the page, inflated, and holds
// whether or not the server compressed it; the app's preference sets it,
// from one byte up.
TEST_F(HttpResponseBound, ThePreferenceSetsTheBoundOnTheInflatedBody) {
    const std::string compressed = gzipOfZeros(2 * kMiB);
    auto server = plainServer([&](const ReceivedRequest& request) {
        ServerResponse response;
        if (request.target == "/gzip") {
            response.headers = {{"Content-Encoding", "gzip"}};
            response.body = compressed;
        } else {
            response.body = std::string(2 * kMiB, '\0');
        }
        return response;
    });
    struct Case {
        std::optional<Json> preference;
        std::string path;
        bool accepted;
    };
    const Case cases[] = {
        {std::nullopt, "/gzip", true},
        {"1048576", "/gzip", false},
        {"1048576", "/plain", false},
        {Json(2097151), "/gzip", false},
        {Json(2097152), "/gzip", true},
        {"4194304", "/gzip", true},
        {"4194304", "/plain", true},
        // Not a number of bytes: the default bound.
        {"none", "/gzip", true},
        {"0", "/gzip", true},
    };
    const std::string expected = base64Encode(std::vector<std::uint8_t>(2 * kMiB, 0));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path + " " + (c.preference ? c.preference->dump() : "absent"));
        delegate->preferences = Json::object();
        if (c.preference) delegate->preferences["httpmaxresponsebytes"] = *c.preference;
        const auto result = call("get", getArguments(server->url(c.path)));
        const Json record = recordOf(result);
        EXPECT_EQ(result.status(), c.accepted ? PLDCommandStatus_OK : PLDCommandStatus_ERROR);
        if (c.accepted) {
            EXPECT_EQ(record["status"], 200);
            EXPECT_TRUE(record["data"] == expected);
        } else {
            EXPECT_EQ(record["status"], -1);
            EXPECT_NE(record["error"].get<std::string>().find("too large"), std::string::npos);
        }
    }
}

// A download goes to its file, not to memory: the bound does not apply.
TEST_F(HttpResponseBound, ADownloadIsNotBounded) {
    delegate->preferences["httpmaxresponsebytes"] = "1024";
    const std::string compressed = gzipOfZeros(2 * kMiB);
    auto server = plainServer([&](const ReceivedRequest&) {
        ServerResponse response;
        response.headers = {{"Content-Encoding", "gzip"}};
        response.body = compressed;
        return response;
    });
    const fs::path folder = fs::temp_directory_path() / ("pallad-bound-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const fs::path path = folder / "zeros.bin";
    const auto result =
        call("downloadFile", Json::array({server->url("/zeros"), Json::object(), path.string(), 0, 10, true, "d1"}));
    EXPECT_EQ(result.status(), PLDCommandStatus_OK) << recordOf(result).dump();
    EXPECT_EQ(fs::file_size(path), 2 * kMiB);
    fs::remove_all(folder);
}

}  // namespace
}  // namespace pallad::test
