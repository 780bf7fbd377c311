// Wrong twice: the shell above, the platform floor it may not call.
#include "shell/settings.h"
#include "platform/platform.h"
#include "render/queue.h"
