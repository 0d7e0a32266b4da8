#pragma once

#include <string>
#include <string_view>

namespace pallad {

// The main bundle's translation of `key`; the key itself without a bundle.
std::string mainBundleLocalizedString(std::string_view key);

// The application's name as the main bundle gives it ("CFBundleDisplayName"),
// or "" without one.
std::string mainBundleDisplayName();

}  // namespace pallad
