/*
 * Builds a JSON value from XML property-list text as parser events arrive. Open containers wait on
 * a stack, and a finished value goes into the innermost one, or becomes the root when none is
 * open. A key read in a dict waits in a single slot until its value is placed. The first failure
 * is remembered and turns later start and end events into no-ops, and the result is taken once
 * parsing has ended.
 */
#include "core/PropertyList.h"

#include <charconv>
#include <vector>

#include <fmt/format.h>

#include "base/Base64.h"
#include "base/Files.h"
#include "base/JsonText.h"
#include "base/XmlEventParser.h"

namespace pallad {
namespace {

bool isScalarElement(const std::string& name) {
    return name == "string" || name == "integer" || name == "real" || name == "date" || name == "data" ||
           name == "key" || name == "true" || name == "false";
}

class PropertyListBuilder final : public PLDXMLParserDelegate {
public:
    void didStartElement(const std::string& name, const std::map<std::string, std::string>&) override {
        if (!error_.empty()) return;
        if (name == "plist") {
            if (sawPlist_ || !stack_.empty()) fail("nested plist element");
            sawPlist_ = true;
            return;
        }
        if (!sawPlist_) return fail("the document is not a property list");
        if (inScalar_) return fail(fmt::format("element <{}> inside a value", name));
        if (name == "key") {
            // A second <key> before the first one got its value is refused here, as is a key in an
            // array or at top level.
            if (stack_.empty() || !stack_.back().value.is_object() || pendingKey_) return fail("misplaced <key>");
        } else if (!stack_.empty() && stack_.back().value.is_object() && !pendingKey_) {
            return fail(fmt::format("<{}> without a <key> in a dict", name));
        }
        if (name == "dict" || name == "array") {
            if (stack_.size() >= static_cast<std::size_t>(kMaxJsonDepth)) return fail("nesting too deep");
            // The key moves into the frame so that the slot is free for the container's own keys;
            // the end event puts it back for place().
            stack_.push_back({name == "dict" ? Json::object() : Json::array(), pendingKey_});
            pendingKey_.reset();
            return;
        }
        if (!isScalarElement(name)) return fail(fmt::format("unknown element <{}>", name));
        inScalar_ = true;
        text_.clear();
    }

    void foundCharacters(std::string_view text) override {
        // The parser may deliver one text in several pieces, hence the append; white space between
        // elements is ignored.
        if (inScalar_) text_.append(text);
    }

    void didEndElement(const std::string& name) override {
        if (!error_.empty() || name == "plist") return;
        if (name == "dict" || name == "array") {
            // The stack cannot be empty here: the matching start event either pushed this frame or
            // set the error that returns above, and the XML parser rejects unbalanced tags.
            Frame frame = std::move(stack_.back());
            stack_.pop_back();
            pendingKey_ = std::move(frame.key);
            place(std::move(frame.value));
            return;
        }
        inScalar_ = false;
        if (name == "key") {
            pendingKey_ = text_;
            return;
        }
        if (name == "true" || name == "false") return place(Json(name == "true"));
        if (name == "string" || name == "date") return place(Json(text_));
        if (name == "integer") {
            std::int64_t value = 0;
            const auto r = std::from_chars(text_.data(), text_.data() + text_.size(), value);
            // The whole text must be the number: "12" passes, while "12 ", "+12" and an empty
            // element fail, as does a value that does not fit 64 bits.
            if (r.ec != std::errc() || r.ptr != text_.data() + text_.size()) return fail("invalid <integer>");
            return place(Json(value));
        }
        if (name == "real") {
            double value = 0;
            const auto r = std::from_chars(text_.data(), text_.data() + text_.size(), value);
            if (r.ec != std::errc() || r.ptr != text_.data() + text_.size()) return fail("invalid <real>");
            return place(Json(value));
        }
        // <data>: Base64 that may be spread over lines.
        std::string compact;
        for (char c : text_)
            if (c != ' ' && c != '\n' && c != '\r' && c != '\t') compact += c;
        auto bytes = base64Decode(compact);
        if (!bytes) return fail("invalid <data>");
        place(Json::binary(std::move(*bytes)));
    }

    std::optional<Json> result(std::string* error) {
        // A plist element without children gets this far with no error set.
        if (error_.empty() && !root_) error_ = "the property list holds no value";
        if (!error_.empty()) {
            if (error) *error = error_;
            return std::nullopt;
        }
        return std::move(root_);
    }

private:
    struct Frame {
        Json value;
        std::optional<std::string> key;  // where the container goes in its parent
    };

    void fail(std::string reason) {
        if (error_.empty()) error_ = std::move(reason);
    }

    void place(Json value) {
        if (stack_.empty()) {
            if (root_) return fail("more than one top-level value");
            root_ = std::move(value);
        } else if (stack_.back().value.is_object()) {
            // The slot is filled here because didStartElement refuses a value in a dict that has
            // no key waiting. A repeated key overwrites the earlier value.
            stack_.back().value[*pendingKey_] = std::move(value);
            pendingKey_.reset();
        } else {
            stack_.back().value.push_back(std::move(value));
        }
    }

    std::vector<Frame> stack_;
    std::optional<std::string> pendingKey_;
    std::optional<Json> root_;
    std::string text_;
    bool inScalar_ = false;
    bool sawPlist_ = false;
    std::string error_;
};

}  // namespace

std::optional<Json> parsePropertyList(std::string_view document, std::string* error) {
    PropertyListBuilder builder;
    XmlParseError xmlError;
    // The builder's own failures do not stop the parse, so malformed XML later in the document is
    // reported in preference to them.
    if (parseXml(document, builder, &xmlError) != XmlParseOutcome::Parsed) {
        if (error) *error = fmt::format("line {} col {}: {}", xmlError.line, xmlError.column, xmlError.description);
        return std::nullopt;
    }
    return builder.result(error);
}

std::optional<Json> readPropertyListFile(const std::filesystem::path& file, std::string* error) {
    auto content = readFile(file);
    if (!content) {
        if (error) *error = "cannot be read";
        return std::nullopt;
    }
    return parsePropertyList(*content, error);
}

}  // namespace pallad
