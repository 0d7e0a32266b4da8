/*
 * Checks how the JSON array a page sends becomes a PLDInvokedUrlCommand, and how its arguments are
 * read afterwards. A well-formed array yields a command whose ArrayBuffer arguments are already
 * decoded to bytes. A malformed one yields nothing, with a logged reason and, for an unreadable
 * argument, a text for the answer. Log lines are captured by a sink that lives as long as each
 * test.
 */
#include "core/PLDInvokedUrlCommand.h"

#include <gtest/gtest.h>

#include "platform/sim/CapturingLogSink.h"

namespace pallad {
namespace {

// Installs the capturing log sink when the test object is built and removes it in the destructor,
// so that it is also removed when an ASSERT leaves the test body early.
class CommandTest : public ::testing::Test {
protected:
    ~CommandTest() override { platform::CapturingLogSink::uninstall(); }
    std::shared_ptr<platform::CapturingLogSink> logs = platform::CapturingLogSink::install();
};

TEST_F(CommandTest, BuildsFromThePageArray) {
    auto command = PLDInvokedUrlCommand::commandFromJson(Json::parse(R"(["cb7","Device","getInfo",[1,"a"]])"));
    ASSERT_TRUE(command);
    EXPECT_EQ(command->callbackId(), "cb7");
    EXPECT_EQ(command->className(), "Device");
    EXPECT_EQ(command->methodName(), "getInfo");
    EXPECT_EQ(command->arguments(), Json::parse(R"([1,"a"])"));

    auto noAnswer = PLDInvokedUrlCommand::commandFromJson(Json::parse(R"([null,"Device","getInfo",[]])"));
    ASSERT_TRUE(noAnswer);
    // A null callback id is allowed and means that the page expects no answer; the command is
    // still built.
    EXPECT_FALSE(noAnswer->callbackId());
}

TEST_F(CommandTest, RewritesTopLevelArrayBuffersOnly) {
    auto command = PLDInvokedUrlCommand::commandFromJson(Json::parse(R"(["cb","S","a",[
        {"PLDType":"ArrayBuffer","data":"AAEC"},
        {"PLDType":"ArrayBuffer"},
        {"PLDType":"ArrayBuffer","data":null},
        [{"PLDType":"ArrayBuffer","data":"AAEC"}],
        {"PLDType":"Other","data":"AAEC"}
    ]])"));
    ASSERT_TRUE(command);
    const Json& args = command->arguments();
    // The Base64 text AAEC stands for the three bytes 0, 1 and 2. Only an element directly in the
    // argument list, with the ArrayBuffer type and text as its data, is replaced by binary.
    ASSERT_TRUE(args[0].is_binary());
    EXPECT_EQ(args[0], Json::binary({0, 1, 2}));
    // Missing or null data is no error: the object is passed on as it came. Data of another kind,
    // such as a number, makes the whole command fail, as the refusal cases below show.
    EXPECT_TRUE(args[1].is_object());
    EXPECT_TRUE(args[2].is_object());
    // The wrapper inside a nested array stays an object, so a plugin that takes nested buffers has
    // to decode them itself.
    EXPECT_TRUE(args[3][0].is_object());
    EXPECT_TRUE(args[4].is_object());
}

// Each refusal is logged with its reason; one for an argument that cannot
// be read also names the argument, so that the call can still be answered.
TEST_F(CommandTest, RefusesMalformedArrays) {
    const std::string notACommand = "ERROR: A command must be an array of callback id, service, action and arguments: ";
    const std::string wrongKind = "ERROR: A command element has the wrong kind";
    // An empty argumentError means that the array's shape was wrong and no argument is to blame.
    // The two cases with a text give the argument's index counted from 0.
    const struct {
        const char* text;
        std::string logged;
        std::string argumentError;
    } cases[] = {
        {R"(["cb","S","a"])", notACommand + "it has 3 elements.", ""},
        {R"({"cb":1})", notACommand + "it is an object.", ""},
        {"null", notACommand + "it is null.", ""},
        {R"("text")", notACommand + "it is a string.", ""},
        {"2", notACommand + "it is a number.", ""},
        {R"([5,"S","a",[]])", wrongKind, ""},     // callback id a number
        {R"(["cb",3,"a",[]])", wrongKind, ""},    // service a number
        {R"(["cb","S",{},[]])", wrongKind, ""},   // action an object
        {R"(["cb","S","a",{}])", wrongKind, ""},  // arguments not an array
        {R"(["cb","S","a",[{"PLDType":"ArrayBuffer","data":"A==="}]])",
         "ERROR: Argument 0 of 'S.a' is an ArrayBuffer whose data is not valid Base64.",
         "argument 0 is not valid Base64"},
        {R"(["cb","S","a",[{},{"PLDType":"ArrayBuffer","data":7}]])",  // data not text
         "ERROR: Argument 1 of 'S.a' is an ArrayBuffer whose data is not valid Base64.",
         "argument 1 is not valid Base64"},
    };
    for (const auto& c : cases) {
        // Without this, a line logged by an earlier case could satisfy the check for a later one.
        logs->clear();
        // A named, mutable value is needed here because the call may take parts out of the entry
        // it is given.
        Json entry = Json::parse(c.text);
        std::string argumentError;
        EXPECT_FALSE(PLDInvokedUrlCommand::takeCommandFromJson(entry, &argumentError)) << c.text;
        // A refused entry must be left whole, even when the fault is found as late as the second
        // argument.
        EXPECT_EQ(entry, Json::parse(c.text)) << c.text;
        EXPECT_TRUE(logs->contains(c.logged)) << c.text;
        EXPECT_EQ(argumentError, c.argumentError) << c.text;
    }
}

TEST_F(CommandTest, ArgumentAccessorsFallBackToTheDefault) {
    auto command = PLDInvokedUrlCommand::commandFromJson(Json::parse(R"(["cb","S","a",["text",null,5]])"));
    ASSERT_TRUE(command);
    EXPECT_EQ(command->argumentAtIndex(0), Json("text"));
    // A JSON null counts as absent, just like an index past the end, and without a default both
    // give an empty result.
    EXPECT_FALSE(command->argumentAtIndex(1));
    EXPECT_FALSE(command->argumentAtIndex(3));
    EXPECT_EQ(command->argumentAtIndex(1, "d"), Json("d"));
    EXPECT_EQ(command->argumentAtIndex(3, "d"), Json("d"));  // index equal to the count
    EXPECT_EQ(command->argumentAtIndex(2, "d", PLDArgumentKind::Number), Json(5));
    // A value of the wrong kind is replaced by the default, not converted: the number 5 does not
    // become text.
    EXPECT_EQ(command->argumentAtIndex(2, "d", PLDArgumentKind::String), Json("d"));
    // The default itself is not checked against the kind, so the number 1 comes back although a
    // byte buffer was asked for.
    EXPECT_EQ(command->argumentAtIndex(0, 1, PLDArgumentKind::ByteBuffer), Json(1));
}

}  // namespace
}  // namespace pallad
