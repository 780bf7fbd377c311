/*
 * Checks that the processor count is positive, repeatable and, on Linux, follows the affinity mask
 * set for the process rather than the number of processors installed.
 */
#include <gtest/gtest.h>

#if defined(__linux__)
#include <sched.h>
#endif

#include "platform/platform.h"

namespace {

TEST(Processors, AtLeastOneAndStable) {
    EXPECT_GE(platformProcessorCount(), 1);
    EXPECT_EQ(platformProcessorCount(), platformProcessorCount());
}

#if defined(__linux__)
// Pinned to one processor the process has one, and it has them all back afterwards.
TEST(Processors, CountFollowsTheAffinityMask) {
    cpu_set_t saved;
    ASSERT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0);
    int first = 0;
    while (!CPU_ISSET(first, &saved)) ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    const int32_t pinned = platformProcessorCount();
    // The saved mask goes back before the count is checked, so a wrong count cannot leave later
    // tests pinned.
    ASSERT_EQ(sched_setaffinity(0, sizeof saved, &saved), 0);
    EXPECT_EQ(pinned, 1);
    EXPECT_EQ(platformProcessorCount(), CPU_COUNT(&saved));
}
#endif

}  // namespace
