#include "platform/platform.h"

// The process heap of Windows keeps freed blocks for reuse by itself.
void platformReserveHeap() {}
