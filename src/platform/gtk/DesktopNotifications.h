#pragma once

#include <cstddef>
#include <memory>

#include "platform/Push.h"
#include "platform/gtk/DesktopBus.h"

namespace pallad::platform {

// Notifications shown by the desktop's notification server
// (org.freedesktop.Notifications on the session bus). The server's
// capabilities are asked once, before the first notification: whether it
// reads markup in the body and whether it reports clicks. Without a bus or a
// server, one log line says so and notifications are dropped; nothing blocks.
class DesktopNotifications final : public NotificationPresenter {
public:
    // The notifications kept on the desktop at once; showing one more
    // withdraws the oldest.
    static constexpr std::size_t kShownNotificationLimit = 64;

    explicit DesktopNotifications(std::shared_ptr<DesktopBus> sessionBus);
    ~DesktopNotifications() override;

    DesktopNotifications(const DesktopNotifications&) = delete;
    DesktopNotifications& operator=(const DesktopNotifications&) = delete;

    void show(const std::string& key, const PresentedNotification& notification,
              std::function<void()> clicked) override;
    void close(const std::string& key) override;

private:
    class Server;
    // Shared with the answers and signals in flight, which hold it weakly.
    std::shared_ptr<Server> server_;
};

}  // namespace pallad::platform
