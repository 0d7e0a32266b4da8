// Arbitrary values as plugin results: encoding never crashes, and whatever
// it produces is JSON that parses back to the same value inside a valid
// callback script.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/JsonText.h"
#include "core/PLDCommandDelegateImpl.h"
#include "core/PLDPluginResult.h"
#include "base/Log.h"

namespace {

using namespace pallad;

class QuietSink final : public LogSink {
public:
    void write(std::string_view) override {}
};

void check(const PLDPluginResult& result, const Json& expected) {
    auto text = result.argumentsAsJSON();
    if (!text) return;
    if (Json::parse(*text) != expected) std::abort();
    if (text->find('\n') != std::string::npos) std::abort();  // a script line must stay one line
    if (!PLDCommandDelegateImpl::callbackScript(result, "cb")) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = [] {
        setLogSink(std::make_shared<QuietSink>());
        return true;
    }();
    (void)quiet;
    const std::string text(reinterpret_cast<const char*>(data), size);

    // Raw bytes as a string message: often not UTF-8.
    check(PLDPluginResult::resultWithStatusMessageAsString(PLDCommandStatus_OK, text), Json(text));

    // Bytes as an array buffer and inside a multipart list.
    const std::vector<std::uint8_t> bytes(data, data + size);
    auto buffer = PLDPluginResult::resultWithStatusMessageAsArrayBuffer(PLDCommandStatus_OK, bytes);
    check(buffer, *buffer.message());
    auto multipart =
        PLDPluginResult::resultWithStatusMessageAsMultipart(PLDCommandStatus_OK, Json::array({Json::binary(bytes), 1}));
    check(multipart, *multipart.message());

    // Bytes as JSON text: any value that parses.
    if (auto value = pld_JSONFragment(text)) {
        check(PLDPluginResult(PLDCommandStatus_OK, *value), *value);
        std::string pretty;
        if (writeJson(*value, pretty, true) && Json::parse(pretty) != *value) std::abort();
    }
    return 0;
}
