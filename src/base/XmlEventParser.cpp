/*
 * Turns expat's C callbacks into calls on a delegate. parseXml creates a namespace-aware parser,
 * points its user data at a Context on its own stack and feeds the document in pieces; the
 * handlers find the Context again through that pointer and pass element and text events to its
 * deliver. The first failure is kept as a reason in the Context, which parseXml reads back once
 * expat has given up, to tell a deliberate stop from malformed XML.
 */
#include "base/XmlEventParser.h"

#include <expat.h>

#include <algorithm>
#include <memory>
#include <type_traits>

#include "base/CBoundary.h"
#include "base/Files.h"

namespace pallad {
namespace {

// U+0001 is not a legal character in XML 1.0, so it cannot be part of a name or a namespace URI,
// and splitting on it is unambiguous.
constexpr char kNamespaceSeparator = '\x01';

// "uri\x01local" becomes "local".
std::string localName(const XML_Char* name) {
    std::string_view text(name);
    const auto separator = text.rfind(kNamespaceSeparator);
    // A name without a namespace has no separator and is kept whole.
    return std::string(separator == std::string_view::npos ? text : text.substr(separator + 1));
}

struct ParserFree {
    void operator()(XML_Parser parser) const { XML_ParserFree(parser); }
};
using ParserHolder = std::unique_ptr<std::remove_pointer_t<XML_Parser>, ParserFree>;

struct Context {
    PLDXMLParserDelegate& delegate;
    XML_Parser parser;
    // Why the parse was stopped, when it was.
    const char* stopReason = nullptr;

    void stop(const char* reason) {
        // The reason outlives the stop: deliver tests it to drop late events, and parseXml reports
        // it in place of expat's own text. XML_FALSE makes the stop final, so XML_Parse returns an
        // error instead of a suspended state.
        stopReason = reason;
        XML_StopParser(parser, XML_FALSE);
    }

    // Hands an event to the delegate. One that throws stops the parse, and
    // the delegate hears nothing more (expat may still report an event or
    // two after the stop).
    template <typename Event>
    void deliver(const char* where, Event&& event) noexcept {
        if (stopReason) return;
        // An exception must not unwind through expat's C frames, so the event runs inside the
        // guard. The lambda's true marks an event that completed, the false passed beside it one
        // that failed.
        if (!guardCallback(where, false, [&] {
                event(delegate);
                return true;
            })) {
            stop("the document's reader failed");
        }
    }
};

Context& contextOf(void* data) { return *static_cast<Context*>(data); }

void XMLCALL startElement(void* data, const XML_Char* name, const XML_Char** attributes) noexcept {
    contextOf(data).deliver("XML element start", [&](PLDXMLParserDelegate& delegate) {
        std::map<std::string, std::string> map;
        // expat passes names and values alternately, ended by a null name. As the namespace is
        // dropped, a:id="1" followed by b:id="2" leaves the single entry id = "2".
        for (int i = 0; attributes[i]; i += 2) map[localName(attributes[i])] = attributes[i + 1];
        delegate.didStartElement(localName(name), map);
    });
}

void XMLCALL endElement(void* data, const XML_Char* name) noexcept {
    contextOf(data).deliver("XML element end",
                            [&](PLDXMLParserDelegate& delegate) { delegate.didEndElement(localName(name)); });
}

void XMLCALL characters(void* data, const XML_Char* text, int length) noexcept {
    contextOf(data).deliver("XML characters", [&](PLDXMLParserDelegate& delegate) {
        // The text is not null-terminated, so the length has to go with it. One run of text may
        // arrive in several calls, which the delegate must join itself.
        delegate.foundCharacters(std::string_view(text, static_cast<std::size_t>(length)));
    });
}

// Entity declarations are refused outright: no internal entity expansion
// ("billion laughs") and no external entities.
void XMLCALL entityDeclaration(void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                               const XML_Char*, const XML_Char*, const XML_Char*) noexcept {
    contextOf(data).stop("entity declarations are not allowed");
}

}  // namespace

XmlParseOutcome parseXml(std::string_view document, PLDXMLParserDelegate& delegate, XmlParseError* error) {
    const ParserHolder parser(XML_ParserCreateNS(nullptr, kNamespaceSeparator));
    if (!parser) return XmlParseOutcome::CannotOpen;
    Context context{delegate, parser.get()};
    XML_SetUserData(parser.get(), &context);
    XML_SetElementHandler(parser.get(), startElement, endElement);
    XML_SetCharacterDataHandler(parser.get(), characters);
    XML_SetEntityDeclHandler(parser.get(), entityDeclaration);

    bool ok = true;
    std::size_t offset = 0;
    // Fed in pieces: a document may be larger than an int.
    do {
        const std::size_t piece = std::min<std::size_t>(document.size() - offset, 1 << 20);
        const bool last = offset + piece == document.size();
        ok = XML_Parse(parser.get(), document.data() + offset, static_cast<int>(piece), last) == XML_STATUS_OK;
        offset += piece;
    } while (ok && offset < document.size());
    if (ok) return XmlParseOutcome::Parsed;
    if (error) {
        error->line = static_cast<long>(XML_GetCurrentLineNumber(parser.get()));
        error->column = static_cast<long>(XML_GetCurrentColumnNumber(parser.get()));
        const XML_Error code = XML_GetErrorCode(parser.get());
        // XML_ERROR_ABORTED is expat's code for a parse ended by XML_StopParser; the text it has
        // for that would hide the reason.
        const bool stopped = code == XML_ERROR_ABORTED && context.stopReason;
        error->description = stopped ? context.stopReason : XML_ErrorString(code);
    }
    return XmlParseOutcome::SyntaxError;
}

XmlParseOutcome parseXmlFile(const std::filesystem::path& file, PLDXMLParserDelegate& delegate, XmlParseError* error) {
    auto content = readFile(file);
    // `error` is left as it was here, since there is no position to report.
    if (!content) return XmlParseOutcome::CannotOpen;
    return parseXml(*content, delegate, error);
}

}  // namespace pallad
