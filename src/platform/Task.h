#pragma once

#include <functional>

namespace pallad::platform {

// A unit of work handed to a queue or timer.
using Task = std::function<void()>;

}  // namespace pallad::platform
