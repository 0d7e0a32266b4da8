#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "base/XmlEventParser.h"
#include "platform/sim/CapturingLogSink.h"

namespace pallad {
namespace {

// Notes every event it hears and throws from the one named `throwsAt`.
class FailingReader final : public PLDXMLParserDelegate {
public:
    explicit FailingReader(std::string throwsAt) : throwsAt_(std::move(throwsAt)) {}

    void didStartElement(const std::string& name, const std::map<std::string, std::string>&) override {
        hear("start " + name);
    }
    void didEndElement(const std::string& name) override { hear("end " + name); }
    void foundCharacters(std::string_view text) override { hear("text " + std::string(text)); }

    std::vector<std::string> heard;

private:
    void hear(std::string event) {
        heard.push_back(event);
        if (event == throwsAt_) throw std::runtime_error("broken at " + event);
    }

    std::string throwsAt_;
};

// A reader that throws stops the parse where it threw: the parse fails like
// a syntax error there, the reason is logged, and the reader hears nothing
// more (expat would still report the end of an empty element).
TEST(XmlEventParser, AReaderThatThrowsFailsTheParseAndHearsNothingMore) {
    struct Case {
        const char* throwsAt;
        std::vector<std::string> heard;
        const char* logged;
    };
    const Case cases[] = {
        {"start c", {"start a", "text t", "start c"}, "XML element start failed: broken at start c"},
        {"text t", {"start a", "text t"}, "XML characters failed: broken at text t"},
        {"end c", {"start a", "text t", "start c", "end c"}, "XML element end failed: broken at end c"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.throwsAt);
        auto logs = platform::CapturingLogSink::install();
        FailingReader reader(c.throwsAt);
        XmlParseError error;
        EXPECT_EQ(parseXml("<a>t<c/><d/></a>", reader, &error), XmlParseOutcome::SyntaxError);
        EXPECT_EQ(reader.heard, c.heard);
        EXPECT_EQ(error.line, 1);
        EXPECT_EQ(error.description, "the document's reader failed");
        EXPECT_TRUE(logs->contains(c.logged)) << ::testing::PrintToString(logs->lines());
        platform::CapturingLogSink::uninstall();
    }
}

}  // namespace
}  // namespace pallad
