/*
 * Makes the network sessions that web views use: one backed by two folders, with its cookies in an
 * SQLite file and persistent credentials turned off, and one without folders.
 */
#include "platform/gtk/WebsiteDataSession.h"

#include <webkit/webkit.h>

namespace pallad::platform {

GObjectRef<WebKitNetworkSession> newWebsiteDataSession(const std::filesystem::path& dataFolder,
                                                       const std::filesystem::path& cacheFolder) {
    // The new session comes with a reference of its own, which the GObjectRef takes over and hands
    // to the caller.
    GObjectRef<WebKitNetworkSession> session(webkit_network_session_new(dataFolder.c_str(), cacheFolder.c_str()));
    // Without a file of their own, cookies last only as long as the run.
    webkit_cookie_manager_set_persistent_storage(webkit_network_session_get_cookie_manager(session.get()),
                                                 (dataFolder / "cookies.sqlite").c_str(),
                                                 WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
    webkit_network_session_set_persistent_credential_storage_enabled(session.get(), FALSE);
    return session;
}

GObjectRef<WebKitNetworkSession> newEphemeralSession() {
    return GObjectRef<WebKitNetworkSession>(webkit_network_session_new_ephemeral());
}

}  // namespace pallad::platform
