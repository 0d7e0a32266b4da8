/*
 * Runs Expat over a document and passes its element and text events to a delegate, with namespaces
 * stripped from names. The C callbacks reach the delegate through a context on the stack of
 * parseXml, which also holds the parser so that an entity declaration can stop it. Events go out
 * while parsing proceeds, so a delegate may have received part of a document that ends in an
 * error.
 */
#include "core/XmlEventParser.h"

#include <expat.h>

#include <algorithm>

#include "core/Files.h"

namespace pallad {
namespace {

// XML 1.0 does not allow this character in a document, so it cannot be part of a name and the
// split in localName is unambiguous.
constexpr char kNamespaceSeparator = '\x01';

// "uri\x01local" becomes "local".
std::string localName(const XML_Char* name) {
    std::string_view text(name);
    const auto separator = text.rfind(kNamespaceSeparator);
    return std::string(separator == std::string_view::npos ? text : text.substr(separator + 1));
}

struct Context {
    PLDXMLParserDelegate& delegate;
    XML_Parser parser;
};

PLDXMLParserDelegate& delegateOf(void* data) { return static_cast<Context*>(data)->delegate; }

void XMLCALL startElement(void* data, const XML_Char* name, const XML_Char** attributes) {
    std::map<std::string, std::string> map;
    // Expat lists names and values alternately, ended by a null. Attributes whose local names
    // coincide share one entry, and the last value stays.
    for (int i = 0; attributes[i]; i += 2) map[localName(attributes[i])] = attributes[i + 1];
    delegateOf(data).didStartElement(localName(name), map);
}

void XMLCALL endElement(void* data, const XML_Char* name) { delegateOf(data).didEndElement(localName(name)); }

void XMLCALL characters(void* data, const XML_Char* text, int length) {
    delegateOf(data).foundCharacters(std::string_view(text, static_cast<std::size_t>(length)));
}

// Entity declarations are refused outright: no internal entity expansion
// ("billion laughs") and no external entities.
void XMLCALL entityDeclaration(void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                               const XML_Char*, const XML_Char*, const XML_Char*) {
    // XML_FALSE makes the stop final: XML_Parse returns an error with code XML_ERROR_ABORTED,
    // which parseXml turns into its own message.
    XML_StopParser(static_cast<Context*>(data)->parser, XML_FALSE);
}

}  // namespace

XmlParseOutcome parseXml(std::string_view document, PLDXMLParserDelegate& delegate, XmlParseError* error) {
    XML_Parser parser = XML_ParserCreateNS(nullptr, kNamespaceSeparator);
    if (!parser) return XmlParseOutcome::CannotOpen;
    Context context{delegate, parser};
    XML_SetUserData(parser, &context);
    XML_SetElementHandler(parser, startElement, endElement);
    XML_SetCharacterDataHandler(parser, characters);
    XML_SetEntityDeclHandler(parser, entityDeclaration);

    XmlParseOutcome outcome = XmlParseOutcome::Parsed;
    bool ok = true;
    std::size_t offset = 0;
    // Fed in pieces: a document may be larger than an int.
    do {
        // A piece is at most 1 MiB: 2.5 MiB goes in as 1, 1 and 0.5, with last true for the third.
        // An empty document still gets one call, which fails for want of a root element.
        const std::size_t piece = std::min<std::size_t>(document.size() - offset, 1 << 20);
        const bool last = offset + piece == document.size();
        ok = XML_Parse(parser, document.data() + offset, static_cast<int>(piece), last) == XML_STATUS_OK;
        offset += piece;
    } while (ok && offset < document.size());
    if (!ok) {
        outcome = XmlParseOutcome::SyntaxError;
        if (error) {
            // Position and code are read from the parser, so this must come before XML_ParserFree.
            error->line = static_cast<long>(XML_GetCurrentLineNumber(parser));
            error->column = static_cast<long>(XML_GetCurrentColumnNumber(parser));
            const XML_Error code = XML_GetErrorCode(parser);
            error->description = code == XML_ERROR_ABORTED ? "entity declarations are not allowed"
                                                           : XML_ErrorString(code);
        }
    }
    XML_ParserFree(parser);
    return outcome;
}

XmlParseOutcome parseXmlFile(const std::filesystem::path& file, PLDXMLParserDelegate& delegate, XmlParseError* error) {
    auto content = readFile(file);
    if (!content) return XmlParseOutcome::CannotOpen;
    return parseXml(*content, delegate, error);
}

}  // namespace pallad
