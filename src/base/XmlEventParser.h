#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace pallad {

// Receives the events of an XML document. Element and attribute names come
// without their namespace.
class PLDXMLParserDelegate {
public:
    virtual ~PLDXMLParserDelegate() = default;
    virtual void didStartElement(const std::string& name, const std::map<std::string, std::string>& attributes) = 0;
    virtual void didEndElement(const std::string& name) = 0;
    virtual void foundCharacters(std::string_view) {}
};

struct XmlParseError {
    long line = 0;
    long column = 0;
    std::string description;
};

enum class XmlParseOutcome { Parsed, SyntaxError, CannotOpen };

// Parses a whole document, synchronously, handing its events to `delegate`.
// `error` receives the position of a syntax error. An event the delegate
// throws from is logged and fails the parse as a syntax error there.
XmlParseOutcome parseXml(std::string_view document, PLDXMLParserDelegate& delegate, XmlParseError* error = nullptr);
// The same for a file; CannotOpen when it cannot be read.
XmlParseOutcome parseXmlFile(const std::filesystem::path& file, PLDXMLParserDelegate& delegate,
                             XmlParseError* error = nullptr);

}  // namespace pallad
