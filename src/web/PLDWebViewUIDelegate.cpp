#include "web/PLDWebViewUIDelegate.h"

#include "core/PLDBundle.h"
#include "platform/Platform.h"

namespace pallad {
namespace {

std::string localized(const char* key) {
    auto bundle = PLDBundle::mainBundle();
    return bundle ? bundle->localizedString(key) : key;
}

}  // namespace

PLDWebViewUIDelegate::PLDWebViewUIDelegate(std::string title, bool allowNewWindows)
    : title_(std::move(title)), allowNewWindows_(allowNewWindows) {}

void PLDWebViewUIDelegate::runAlert(const std::string& message, std::function<void()> completion) {
    platform::alerts().present({title_, message, {{localized("OK"), false}}, std::nullopt},
                               [completion = std::move(completion)](platform::AlertAnswer) { completion(); });
}

void PLDWebViewUIDelegate::runConfirm(const std::string& message, std::function<void(bool)> completion) {
    platform::alerts().present(
        {title_, message, {{localized("OK"), false}, {localized("Cancel"), true}}, std::nullopt},
        [completion = std::move(completion)](platform::AlertAnswer answer) { completion(answer.button == 0); });
}

void PLDWebViewUIDelegate::runPrompt(const std::string& message, const std::string& defaultText,
                                     std::function<void(std::optional<std::string>)> completion) {
    platform::alerts().present({title_, message, {{localized("OK"), false}, {localized("Cancel"), true}}, defaultText},
                               [completion = std::move(completion)](platform::AlertAnswer answer) {
                                   if (answer.button == 0) completion(std::move(answer.text));
                                   else completion(std::nullopt);
                               });
}

}  // namespace pallad
