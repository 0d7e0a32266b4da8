#include "platform/gtk/DesktopNetworkMonitor.h"
