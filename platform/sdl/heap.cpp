#include <malloc.h>

#include "platform/platform.h"

// Freed blocks above the mmap threshold go back to the system at once and the next frame maps
// them again, a page fault per page. Serving blocks up to glibc's largest threshold (32 MB on
// 64-bit) from the heap and trimming only above 512 MB keeps them: the peak does not grow, the
// heap only stops shrinking between frames.
void platformReserveHeap() {
    mallopt(M_MMAP_THRESHOLD, static_cast<int>(4 * 1024 * 1024 * sizeof(long)));
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
}
