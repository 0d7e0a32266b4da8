/*
 * Looks up texts in the main bundle, fetching it on each call and falling back to a plain value
 * when none is set.
 */
#include "core/MainBundleText.h"

#include "core/PLDBundle.h"

namespace pallad {

std::string mainBundleLocalizedString(std::string_view key) {
    auto bundle = PLDBundle::mainBundle();
    return bundle ? bundle->localizedString(key) : std::string(key);
}

std::string mainBundleDisplayName() {
    auto bundle = PLDBundle::mainBundle();
    return bundle ? bundle->infoString("CFBundleDisplayName").value_or("") : "";
}

}  // namespace pallad
