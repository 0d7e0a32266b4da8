/*
 * Turns a page command into one native log entry: the constructor binds the action name to the
 * handler, which passes level and message through oneLine.
 */
#include "core/plugins/PLDLogger.h"

#include "base/JsonText.h"
#include "base/Log.h"

namespace pallad {
namespace {

// Arguments that are not text are logged as their JSON.
std::string text(const Json& value) {
    if (value.is_string()) return value.get<std::string>();
    return jsonForLog(value);
}

}  // namespace

PLDLogger::PLDLogger() : PLDPlugin(kClassName) { addAction("logLevel", &PLDLogger::logLevel); }

void PLDLogger::logLevel(const PLDInvokedUrlCommand& command) {
    const Json level = command.argumentAtIndex(0, "");
    const std::string message = text(command.argumentAtIndex(1, ""));
    // The match is exact: "log" in lower case takes the other branch and is printed as a prefix.
    if (level == "LOG") log("{}", oneLine(message));
    else log("{}: {}", oneLine(text(level)), oneLine(message));
}

}  // namespace pallad
