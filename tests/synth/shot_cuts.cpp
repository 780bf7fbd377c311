/*
 * Turns shot durations into running start times, first building the rotation table and camera
 * tracks if no rotations are stored.
 */
#include "tests/synth/shot_cuts.h"

#include "core/camera_tracks.h"

std::vector<int32_t> shotListCuts() {
    if (!storedRotations()) {
        buildRotationTable();
        buildCameraTracks(nullptr);
    }
    std::vector<int32_t> cuts;
    int32_t start = 0;
    for (int32_t shot = 0; shot < kCameraShotCount; ++shot) {
        cuts.push_back(start);
        start += cameraShotDuration(shot);
    }
    return cuts;
}
