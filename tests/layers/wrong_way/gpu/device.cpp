// Right: the platform floor.
#include "platform/platform.h"
#include "core/math.h"
