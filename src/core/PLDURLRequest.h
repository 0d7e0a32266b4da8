#pragma once

#include <optional>

#include "base/URL.h"

namespace pallad {

// A page load as the engines and plugins see it.
struct PLDURLRequest {
    std::optional<URL> url;
    double timeoutInterval = 60;
    // The top-level document the load belongs to, when known.
    std::optional<URL> mainDocumentURL;
};

}  // namespace pallad
