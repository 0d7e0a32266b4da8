#pragma once

#include <filesystem>

#include "platform/gtk/GlibHandles.h"

typedef struct _WebKitNetworkSession WebKitNetworkSession;

namespace pallad::platform {

// A network session keeping its website data (cookies, local storage,
// IndexedDB, caches) in `dataFolder` and its caches in `cacheFolder`, and
// nothing anywhere else: cookies are kept in a database of the data folder,
// and HTTP passwords for the run only, since WebKit would otherwise keep them
// in the user's keyring, shared by every program of the user.
GObjectRef<WebKitNetworkSession> newWebsiteDataSession(const std::filesystem::path& dataFolder,
                                                       const std::filesystem::path& cacheFolder);

// A session keeping everything in memory, gone with its last web view.
GObjectRef<WebKitNetworkSession> newEphemeralSession();

}  // namespace pallad::platform
