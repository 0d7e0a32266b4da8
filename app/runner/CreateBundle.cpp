/*
 * Fills an absent or empty folder with the files of a starter application carried in the program.
 * The folder's name supplies both placeholder values: itself, escaped for markup, and an
 * identifier under org.example. The files are then written in table order, and the first failure
 * ends the work with its text.
 */
#include "CreateBundle.h"

#include <string_view>
#include <utility>
#include <vector>

#include "MarkupText.h"
#include "base/Files.h"

namespace pallad::runner {

// The files of a new bundle (app/runner/new-app and the page-side script),
// carried in the program.
extern const std::vector<std::pair<std::string_view, std::string_view>> kNewAppFiles;

namespace {

namespace fs = std::filesystem;

// "My App 2" → "my-app-2": a reverse-DNS identifier part.
std::string identifierPart(std::string_view name) {
    std::string out;
    // A hyphen is added only after a kept character, so runs collapse and none leads: " A -- b!"
    // becomes "a-b-", which the trimming below turns into "a-b".
    for (char c : name) {
        const bool alphanumeric = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (c >= 'A' && c <= 'Z') out += static_cast<char>(c - 'A' + 'a');
        else if (alphanumeric) out += c;
        else if (!out.empty() && out.back() != '-') out += '-';
    }
    while (!out.empty() && out.back() == '-') out.pop_back();
    // A name without ASCII letters or digits, such as "!!!", leaves nothing here, and an empty
    // part would end the identifier in a dot.
    return out.empty() ? "app" : out;
}

// The search resumes behind each inserted value, so a value that contains its own placeholder
// cannot loop forever.
std::string filledIn(std::string_view text, const std::vector<std::pair<std::string, std::string>>& values) {
    std::string out(text);
    for (const auto& [placeholder, value] : values) {
        for (auto at = out.find(placeholder); at != std::string::npos; at = out.find(placeholder, at + value.size())) {
            out.replace(at, placeholder.size(), value);
        }
    }
    return out;
}

}  // namespace

std::optional<std::string> createBundle(const fs::path& directory) {
    std::error_code error;
    if (fs::exists(directory, error) && !fs::is_empty(directory, error)) {
        return directory.string() + " already exists and is not empty";
    }
    const std::string name = fs::absolute(directory).lexically_normal().filename().string();
    const std::vector<std::pair<std::string, std::string>> values = {
        {"{{NAME}}", escapedForMarkup(name)},
        {"{{ID}}", "org.example." + identifierPart(name)},
    };
    // Files written before a failure stay, and a repeated call then refuses the folder as not
    // empty.
    for (const auto& [relative, content] : kNewAppFiles) {
        const fs::path file = directory / relative;
        fs::create_directories(file.parent_path(), error);
        if (error) return "cannot create " + file.parent_path().string() + ": " + error.message();
        // The page-side script goes out as it is; the templates get the name.
        const std::string text = relative.ends_with(".js") ? std::string(content) : filledIn(content, values);
        if (auto failure = writeFileAtomically(file, text)) return *failure;
    }
    return std::nullopt;
}

}  // namespace pallad::runner
