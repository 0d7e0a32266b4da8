/*
 * Checks how a plugin result's message is turned into the JSON text sent to the page, together
 * with the status texts and the small queue helpers. A result is built by a factory for its kind
 * of message, and argumentsAsJSON then encodes that message without the status. A message that
 * JSON cannot hold gives an empty result and a log line.
 */
#include "core/PLDPluginResult.h"

#include <gtest/gtest.h>

#include "core/QueueHelpers.h"
#include "platform/sim/CapturingLogSink.h"

namespace pallad {
namespace {

using R = PLDPluginResult;

TEST(PLDPluginResult, EncodesTheMessageAlone) {
    const std::vector<std::uint8_t> bytes = {0, 1, 2};
    // The integer rows go past 32 bits, and the unsigned one is the largest 64-bit value, which
    // would turn negative if it passed through a signed type. Raw bytes are wrapped in an object
    // with Base64 data, and a multipart message wraps each binary part the same way while leaving
    // text and numbers as they are.
    const std::pair<R, const char*> cases[] = {
        {R::resultWithStatus(PLDCommandStatus_OK), "null"},
        {R(), "null"},
        {R::resultWithStatusMessageAsString(PLDCommandStatus_OK, "abc"), R"("abc")"},
        {R::resultWithStatusMessageAsBool(PLDCommandStatus_OK, false), "false"},
        {R::resultWithStatusMessageAsBool(PLDCommandStatus_OK, true), "true"},
        {R::resultWithStatusMessageAsInt(PLDCommandStatus_OK, -7), "-7"},
        {R::resultWithStatusMessageAsNSInteger(PLDCommandStatus_OK, 1LL << 40), "1099511627776"},
        {R::resultWithStatusMessageAsNSUInteger(PLDCommandStatus_OK, 18446744073709551615ULL),
         "18446744073709551615"},
        {R::resultWithStatusMessageAsDouble(PLDCommandStatus_OK, 2.5), "2.5"},
        {R::resultWithStatusMessageToErrorObject(PLDCommandStatus_ERROR, 5), R"({"code":5})"},
        {R::resultWithStatusMessageAsArray(PLDCommandStatus_OK, Json::array({1, "x"})), R"([1,"x"])"},
        {R::resultWithStatusMessageAsDictionary(PLDCommandStatus_OK, Json::object({{"a", {{"b", 1}}}})),
         R"({"a":{"b":1}})"},
        {R::resultWithStatusMessageAsArrayBuffer(PLDCommandStatus_OK, bytes),
         R"({"PLDType":"ArrayBuffer","data":"AAEC"})"},
        {R::resultWithStatusMessageAsMultipart(PLDCommandStatus_OK, Json::array({Json::binary({0, 1, 2}), "t", 3})),
         R"({"PLDType":"MultiPart","messages":[{"PLDType":"ArrayBuffer","data":"AAEC"},"t",3]})"},
    };
    for (const auto& [result, expected] : cases) {
        EXPECT_EQ(result.argumentsAsJSON(), expected);
        // A result ends its callback unless the plugin asks to keep it, so no factory may set this
        // flag.
        EXPECT_FALSE(result.keepCallback());
    }
}

TEST(PLDPluginResult, AMessageThatIsNotJsonEncodesToNothing) {
    auto logs = platform::CapturingLogSink::install();
    // Bytes inside a plain array are not wrapped as they are in a multipart message, and JSON has
    // no form for raw bytes, so the encoding fails.
    EXPECT_FALSE(R(PLDCommandStatus_OK, Json::array({Json::binary({1})})).argumentsAsJSON());
    EXPECT_TRUE(logs->contains("NSArray JSONString error: "));
    platform::CapturingLogSink::uninstall();
}

TEST(PLDPluginResult, StatusMessages) {
    EXPECT_EQ(org_orrin_pallad_CommandStatusMsgs(PLDCommandStatus_NO_RESULT), "No result");
    EXPECT_EQ(org_orrin_pallad_CommandStatusMsgs(PLDCommandStatus_MALFORMED_URL_EXCEPTION), "Malformed url");
    EXPECT_EQ(org_orrin_pallad_CommandStatusMsgs(PLDCommandStatus_ERROR), "Error");
    // A status without a text gives an empty string, so a number cast to the enum is still a valid
    // argument.
    EXPECT_EQ(org_orrin_pallad_CommandStatusMsgs(static_cast<PLDCommandStatus>(10)), "");
}

TEST(QueueHelpers, PopTakesFromTheFront) {
    std::vector<int> queue;
    pld_enqueue(queue, 1);
    pld_enqueue(queue, 2);
    pld_enqueue(queue, 3);
    // Looking at the head leaves the item in the queue, so the pop that follows returns the same
    // 1.
    EXPECT_EQ(pld_queueHead(queue), 1);
    EXPECT_EQ(pld_pop(queue), 1);
    EXPECT_EQ(pld_dequeue(queue), 2);
    EXPECT_EQ(pld_pop(queue), 3);
    // An empty queue gives an empty result, so callers can drain it without asking for its size
    // first.
    EXPECT_FALSE(pld_pop(queue));
    EXPECT_FALSE(pld_queueHead(queue));
}

}  // namespace
}  // namespace pallad
