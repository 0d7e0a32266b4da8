/*
 * Makes temporary directories that go away with their owner, and fills one with files to act as
 * the main bundle. The files must be written before PLDBundle::open looks at the directory.
 */
#include "support/TempBundle.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace pallad::test {
namespace {

std::filesystem::path makeTempDirectory() {
    std::string pattern = (std::filesystem::temp_directory_path() / "pallad-test-XXXXXX").string();
    // mkdtemp replaces the six X's in place, so the pattern then names the new directory.
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    return pattern;
}

}  // namespace

TempDir::TempDir() : path_(makeTempDirectory()) {}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path_, ec);
}

TempBundle::TempBundle(const std::map<std::string, std::string>& files) : path_(makeTempDirectory()) {
    for (const auto& [relative, content] : files) write(relative, content);
    std::string error;
    auto bundle = PLDBundle::open(path_, &error);
    if (!bundle) throw std::runtime_error("test bundle: " + error);
    PLDBundle::setMainBundle(bundle);
}

TempBundle::~TempBundle() {
    PLDBundle::setMainBundle(nullptr);
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

void TempBundle::write(const std::string& relative, const std::string& content) const {
    // For "www/index.html" the "www" directory is made first. An absolute path would replace
    // path_, not extend it.
    const auto file = path_ / relative;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << content;
}

std::string TempBundle::infoPlist(const std::string& body) {
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>)" +
           body + "</dict></plist>\n";
}

}  // namespace pallad::test
