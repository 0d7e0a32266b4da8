/*
 * Turns reachability flags and the radio technology into a connection type and sends it to the
 * page. Notifications posted by PLDReachability arrive in updateConnectionType, which hands the
 * reachability to updateReachability; a type equal to the stored one stops there, another is
 * stored and sent. The callback comes from getConnectionInfo, so earlier changes only update the
 * stored type. Entering the background stops the notifier, and returning starts it again and
 * compares once more.
 */
#include "PLDConnection.h"

#include "core/PLDNotificationCenter.h"
#include "core/PLDPluginResult.h"

namespace pallad {

using platform::RadioTechnology;

namespace {

std::string cellularTypeFor(std::optional<RadioTechnology> technology) {
    if (!technology) return "cellular";
    switch (*technology) {
        case RadioTechnology::GPRS:
        case RadioTechnology::Edge:
            return "2g";
        case RadioTechnology::WCDMA:
        case RadioTechnology::HSDPA:
        case RadioTechnology::HSUPA:
        case RadioTechnology::CDMA1x:
        case RadioTechnology::CDMAEVDORev0:
        case RadioTechnology::CDMAEVDORevA:
        case RadioTechnology::CDMAEVDORevB:
        case RadioTechnology::EHRPD:
            return "3g";
        case RadioTechnology::LTE:
            return "4g";
        case RadioTechnology::Other:
            break;
    }
    return "cellular";
}

}  // namespace

PLDConnection::PLDConnection() : PLDPlugin(kClassName) {
    addAction("getConnectionInfo", &PLDConnection::getConnectionInfo);
}

void PLDConnection::pluginInitialize() {
    connectionType_ = "none";
    internetReach_ = PLDReachability::reachabilityForInternetConnection();
    // Read before the notifier starts, so the first notification is compared with the real type
    // and not with "none".
    connectionType_ = w3cConnectionTypeFor(*internetReach_);
    internetReach_->startNotifier();

    auto& center = PLDNotificationCenter::defaultCenter();
    // Both names lead to one handler, because a new radio technology alone can turn "3g" into "4g"
    // while the flags stay the same.
    for (const std::string_view name : {kNetworkReachabilityChangedNotification,
                                        PLDRadioAccessTechnologyDidChangeNotification}) {
        center.addObserver(this, name, nullptr,
                           [this](const PLDNotification& notification) { updateConnectionType(notification); });
    }
    center.addObserver(this, PLDApplicationDidEnterBackgroundNotification, nullptr,
                       [this](const PLDNotification&) { onPause(); });
    center.addObserver(this, PLDApplicationWillEnterForegroundNotification, nullptr,
                       [this](const PLDNotification&) { onResume(); });
}

void PLDConnection::getConnectionInfo(const PLDInvokedUrlCommand& command) {
    callbackId_ = command.callbackId();
    sendPluginResult();
}

void PLDConnection::sendPluginResult() {
    auto delegate = commandDelegate();
    if (!callbackId_ || !delegate) return;
    auto result = PLDPluginResult::resultWithStatusMessageAsString(PLDCommandStatus_OK, connectionType_);
    result.setKeepCallback(true);
    delegate->sendPluginResult(result, callbackId_);
}

std::string PLDConnection::w3cConnectionTypeFor(const PLDReachability& reachability) {
    return w3cConnectionTypeForState(reachability.currentState());
}

std::string PLDConnection::w3cConnectionTypeForState(const platform::NetworkState& state) {
    // Flags that cannot be read count as 0, which lacks the Reachable bit and so gives "none".
    const std::uint32_t flags = state.flags.value_or(0);
    const bool required = flags & platform::ReachabilityFlag::ConnectionRequired;
    switch (PLDReachability::networkStatusForFlags(flags)) {
        case NotReachable:
            return "none";
        case ReachableViaWWAN:
            // networkStatusForFlags reports WWAN even when a connection is still required, so that
            // case is turned into "none" here.
            return required ? "none" : cellularTypeFor(state.radioTechnology);
        case ReachableViaWiFi:
            // Reachable with ConnectionRequired and ConnectionOnDemand has the WiFi status, yet it
            // is "none" until the link is up.
            if (required) return "none";
            return state.wired ? "ethernet" : "wifi";
    }
    return "unknown";
}

bool PLDConnection::isCellularConnection(std::string_view type) {
    return type == "2g" || type == "3g" || type == "4g" || type == "cellular";
}

void PLDConnection::updateReachability(const PLDReachability* reachability) {
    if (reachability) {
        std::string type = w3cConnectionTypeFor(*reachability);
        if (type == connectionType_) return;
        connectionType_ = std::move(type);
    }
    sendPluginResult();
}

void PLDConnection::updateConnectionType(const PLDNotification& notification) {
    // The cast gives null when the object holds another type, and the notification is then
    // ignored.
    if (const auto* reachability = std::any_cast<std::shared_ptr<PLDReachability>>(&notification.object)) {
        updateReachability(reachability->get());
    }
}

void PLDConnection::onPause() {
    if (internetReach_) internetReach_->stopNotifier();
}

void PLDConnection::onResume() {
    if (!internetReach_) return;
    internetReach_->startNotifier();
    // Changes during the pause were not posted, so the current state is compared here.
    updateReachability(internetReach_.get());
}

}  // namespace pallad
