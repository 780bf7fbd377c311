/*
 * Counts the processors this process may use, and reports at least 1.
 */
#include <windows.h>

#include "platform/platform.h"

int32_t platformProcessorCount() {
    DWORD_PTR process = 0, system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
        int32_t n = 0;
        // Each pass clears the lowest set bit: 1011 becomes 1010, 1000, then 0, giving 3.
        for (; process != 0; process &= process - 1) ++n;
        return n;
    }
    SYSTEM_INFO info;
    GetSystemInfo(&info);
    return info.dwNumberOfProcessors == 0 ? 1 : static_cast<int32_t>(info.dwNumberOfProcessors);
}
