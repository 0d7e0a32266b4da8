#include "platform/gtk/DesktopFeedback.h"
