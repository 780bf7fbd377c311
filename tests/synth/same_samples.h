// Sample-for-sample comparison of two renders, for the tests that hold the engines to each other.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

// Reports the first frame where the two renders differ in any bit; true when they agree.
inline bool sameSamples(const std::vector<float>& reference, const std::vector<float>& scheduled,
                        const std::string& what) {
    if (reference.size() != scheduled.size()) {
        ADD_FAILURE() << what << ": " << reference.size() << " samples by the reference, " << scheduled.size()
                      << " scheduled";
        return false;
    }
    for (size_t i = 0; i < reference.size(); ++i) {
        if (std::memcmp(&reference[i], &scheduled[i], sizeof(float)) != 0) {
            ADD_FAILURE() << what << ": first differing sample at frame " << i / 2 << (i % 2 ? " right" : " left")
                          << ", " << reference[i] << " by the reference, " << scheduled[i] << " scheduled";
            return false;
        }
    }
    return true;
}
