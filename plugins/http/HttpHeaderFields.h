#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pallad {

// Header fields of one request or response, in the order they were set. Names
// compare without regard to ASCII case, as HTTP wants, so a field given by the
// page replaces a default however either is spelled.
class HttpHeaderFields {
public:
    using Field = std::pair<std::string, std::string>;

    HttpHeaderFields() = default;
    HttpHeaderFields(std::initializer_list<Field> fields);

    std::optional<std::string> value(std::string_view name) const;
    bool contains(std::string_view name) const { return find(name) != fields_.end(); }

    // Replaces the field of that name (taking the new spelling) or appends it.
    void set(std::string name, std::string value);
    void setIfAbsent(std::string name, std::string value);

    auto begin() const { return fields_.begin(); }
    auto end() const { return fields_.end(); }
    std::size_t size() const { return fields_.size(); }
    bool operator==(const HttpHeaderFields& other) const = default;

private:
    std::vector<Field>::const_iterator find(std::string_view name) const;

    std::vector<Field> fields_;
};

// True for a name HTTP allows (a non-empty token) and a value without CR, LF
// or NUL, so that a field can never end the header block or start another.
bool isValidHeaderName(std::string_view name);
bool isValidHeaderValue(std::string_view value);

}  // namespace pallad
