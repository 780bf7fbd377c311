#include "core/camera_tracks.h"

#include <array>
#include <utility>

#include "core/memory.h"

namespace {

constexpr int32_t kCameraKeyCount = 180;
constexpr int32_t kFovKeyCount = 37;
constexpr int32_t kPositionKeyCount = 73;
constexpr int32_t kRotationCount = kStoredRotationCount;

// Key tables of the camera paths. Times are ms deltas from the previous key of the same track
// (every track starts at 0); the shared sequences are consumed in build order.
// key counts, per shot: field of view, position, rotation
const int8_t kKeyCounts[kCameraTrackCount] = {
    2, 1, 1,  // shot 0
    1, 2, 4,  // shot 1
    1, 3, 4,  // shot 2
    2, 1, 1,  // shot 3
    1, 2, 1,  // shot 4
    1, 2, 2,  // shot 5
    1, 2, 1,  // shot 6
    1, 2, 1,  // shot 7
    1, 2, 2,  // shot 8
    1, 2, 2,  // shot 9
    1, 2, 2,  // shot 10
    1, 2, 1,  // shot 11
    1, 2, 2,  // shot 12
    1, 3, 3,  // shot 13
    1, 2, 1,  // shot 14
    1, 2, 2,  // shot 15
    2, 2, 2,  // shot 16
    1, 2, 2,  // shot 17
    1, 2, 3,  // shot 18
    1, 2, 2,  // shot 19
    1, 2, 3,  // shot 20
    1, 4, 3,  // shot 21
    1, 2, 2,  // shot 22
    1, 2, 2,  // shot 23
    1, 2, 2,  // shot 24
    1, 2, 2,  // shot 25
    1, 2, 2,  // shot 26
    1, 2, 2,  // shot 27
    1, 2, 2,  // shot 28
    1, 2, 2,  // shot 29
    1, 2, 2,  // shot 30
    1, 2, 2,  // shot 31
    1, 2, 2,  // shot 32
    1, 5, 3,  // shot 33
};
const int32_t kKeyDeltas[kCameraKeyCount] = {
    0, 5650,  0,  0,  // shot 0
    0,  0, 16550,  0, 16550, 5000, 2200,  // shot 1
    0,  0, 0, 21800,  0, 7367, 6879, 7554,  // shot 2
    0, 7400,  0,  0,  // shot 3
    0,  0, 7300,  0,  // shot 4
    0,  0, 9250,  0, 9250,  // shot 5
    0,  0, 3750,  0,  // shot 6
    0,  0, 1700,  0,  // shot 7
    0,  0, 4400,  0, 4400,  // shot 8
    0,  0, 3500,  0, 3500,  // shot 9
    0,  0, 4000,  0, 4000,  // shot 10
    0,  0, 2600,  0,  // shot 11
    0,  0, 6200,  0, 6200,  // shot 12
    0,  0, 3000, 5500,  0, 4000, 4500,  // shot 13
    0,  0, 4000,  0,  // shot 14
    0,  0, 3500,  0, 3500,  // shot 15
    0, 7000,  0, 7000,  0, 7000,  // shot 16
    0,  0, 2800,  0, 2800,  // shot 17
    0,  0, 8500,  0, 1500, 7000,  // shot 18
    0,  0, 3700,  0, 3700,  // shot 19
    0,  0, 7200,  0, 1500, 5700,  // shot 20
    0,  0, 3000, 2000, 2000,  0, 4000, 3000,  // shot 21
    0,  0, 5600,  0, 5600,  // shot 22
    0,  0, 3900,  0, 3900,  // shot 23
    0,  0, 7000,  0, 7000,  // shot 24
    0,  0, 3900,  0, 3900,  // shot 25
    0,  0, 6000,  0, 6000,  // shot 26
    0,  0, 3500,  0, 3500,  // shot 27
    0,  0, 5000,  0, 5000,  // shot 28
    0,  0, 3000,  0, 3000,  // shot 29
    0,  0, 6000,  0, 6000,  // shot 30
    0,  0, 7000,  0, 7000,  // shot 31
    0,  0, 6500,  0, 6500,  // shot 32
    0,  0, 5000, 5000, 5000, 7700,  0, 9000, 14700,  // shot 33
};
const float kFovKeys[kFovKeyCount] = {
    0.58984375f, 0.58984375f,  // shot 0
    0.58984375f,  // shot 1
    0.66015625f,  // shot 2
    1.1328125f, 1.1328125f,  // shot 3
    1.1640625f,  // shot 4
    1.1640625f,  // shot 5
    0.90625f,  // shot 6
    1.046875f,  // shot 7
    0.95703125f,  // shot 8
    0.95703125f,  // shot 9
    0.95703125f,  // shot 10
    1.046875f,  // shot 11
    0.87109375f,  // shot 12
    0.81640625f,  // shot 13
    0.95703125f,  // shot 14
    0.8359375f,  // shot 15
    0.609375f, 0.78515625f,  // shot 16
    1.1328125f,  // shot 17
    1.1328125f,  // shot 18
    0.8515625f,  // shot 19
    1.109375f,  // shot 20
    0.8515625f,  // shot 21
    0.8515625f,  // shot 22
    0.8515625f,  // shot 23
    0.87109375f,  // shot 24
    1.0078125f,  // shot 25
    0.50390625f,  // shot 26
    1.0078125f,  // shot 27
    0.5234375f,  // shot 28
    0.58984375f,  // shot 29
    0.58984375f,  // shot 30
    0.5546875f,  // shot 31
    0.6953125f,  // shot 32
    0.6953125f,  // shot 33
};
const Vec3 kPositionKeys[kPositionKeyCount] = {
    {12.890625f, -4.09375f, -7.875f},  // shot 0
    {42.8125f, -31.125f, 56.9375f},  // shot 1
    {21.25f, -17.125f, 30.125f},
    {0.0f, 0.0f, 0.0f},  // shot 2
    {1.5390625f, -25.0f, 29.46875f},
    {1.5390625f, -30.0f, 31.0f},
    {-90.0f, -90.0f, -50.0f},  // shot 3
    {-15.6875f, 26.9375f, -20.25f},  // shot 4
    {-13.8125f, 21.4375f, -21.25f},
    {-30.0f, 76.875f, -63.0f},  // shot 5
    {-30.875f, 0.30664062f, -66.0f},
    {8.5f, -40.25f, 25.125f},  // shot 6
    {6.5f, -40.25f, 25.125f},
    {16.28125f, -7.0f, -19.375f},  // shot 7
    {16.28125f, -10.0f, -19.375f},
    {80.0f, -24.75f, -111.0f},  // shot 8
    {81.625f, -11.1875f, -89.5f},
    {123.125f, 16.15625f, 60.625f},  // shot 9
    {122.75f, 14.140625f, 65.375f},
    {119.875f, 20.3125f, 53.1875f},  // shot 10
    {114.75f, 21.84375f, 75.875f},
    {109.25f, 8.0f, 47.8125f},  // shot 11
    {108.0f, 8.0f, 62.625f},
    {837.0f, 25.0f, 288.0f},  // shot 12
    {809.0f, 25.0f, 329.5f},
    {545.0f, 1.5f, 325.5f},  // shot 13
    {545.0f, 4.0f, 325.5f},
    {538.0f, 20.0f, 329.5f},
    {241.25f, 0.97265625f, 213.5f},  // shot 14
    {241.75f, 0.921875f, 213.25f},
    {271.5f, 17.25f, 152.5f},  // shot 15
    {278.5f, 18.90625f, 130.75f},
    {346.5f, 72.25f, 46.75f},  // shot 16
    {346.5f, 88.5f, 35.75f},
    {45.9375f, 4.375f, 62.625f},  // shot 17
    {45.75f, 4.375f, 63.5f},
    {36.3125f, 5.1875f, 42.0f},  // shot 18
    {36.4375f, 5.1875f, 45.5f},
    {30.375f, 4.65625f, 47.125f},  // shot 19
    {29.3125f, 4.6875f, 47.8125f},
    {39.875f, 4.9375f, 59.5f},  // shot 20
    {38.25f, 11.96875f, 59.4375f},
    {37.3125f, 6.5625f, 62.0f},  // shot 21
    {33.25f, 6.0f, 58.8125f},
    {33.5f, 5.03125f, 55.8125f},
    {35.875f, 8.25f, 55.3125f},
    {45.375f, 4.71875f, 67.375f},  // shot 22
    {44.25f, 7.5f, 66.625f},
    {40.9375f, 4.40625f, 50.3125f},  // shot 23
    {40.1875f, 4.40625f, 51.0f},
    {95.75f, 10.5f, 149.5f},  // shot 24
    {103.375f, 4.0f, 158.25f},
    {35.375f, 12.0f, 51.1875f},  // shot 25
    {35.4375f, 12.0f, 52.75f},
    {629.0f, 18.125f, -95.5f},  // shot 26
    {629.0f, 0.07373047f, -95.5f},
    {35.5f, 12.0f, 54.4375f},  // shot 27
    {35.625f, 12.0f, 55.8125f},
    {365.5f, 80.0f, 42.75f},  // shot 28
    {356.5f, 65.0f, 47.125f},
    {-13.25f, -22.125f, 17.40625f},  // shot 29
    {-15.1875f, -22.125f, 9.875f},
    {-22.875f, 7.40625f, 35.8125f},  // shot 30
    {-38.75f, 3.65625f, 17.59375f},
    {218.5f, 88.375f, 376.0f},  // shot 31
    {195.5f, 98.875f, 254.0f},
    {230.0f, 2.59375f, 171.5f},  // shot 32
    {255.5f, 8.0f, 206.0f},
    {255.5f, 84.0f, 206.0f},  // shot 33
    {183.0f, 55.875f, 93.125f},
    {80.5f, 16.0f, -55.5f},
    {-68.5f, 12.0f, -201.0f},
    {-93.0f, 10.0f, -223.0f},
};
const int8_t kRotationBytes[kRotationCount][4] = {
    {-43, -27, 9, -58},  // shot 0
    {25, 45, -9, 126},  // shot 1
    {45, 39, -16, 108},
    {33, 39, -12, 107},
    {25, 31, -9, 85},
    {36, -31, 2, 95},  // shot 2
    {6, -17, 2, 93},
    {-56, -9, -8, 112},
    {-70, -2, -11, 83},
    {0, -1, 0, 1},  // shot 3
    {0, -124, 6, -123},  // shot 4
    {-11, -122, -67, 28},  // shot 5
    {-2, -102, -4, 23},
    {64, 119, -65, 120},  // shot 6
    {2, -115, -11, -44},  // shot 7
    {-14, 88, 25, 23},  // shot 8
    {-4, 100, 21, 3},
    {-33, 94, 49, 81},  // shot 9
    {-9, 75, 19, 37},
    {-2, 103, 22, 16},  // shot 10
    {-2, 99, 20, 13},
    {0, -115, -25, -4},  // shot 11
    {-81, 123, 79, 117},  // shot 12
    {-58, 68, 52, 87},
    {-10, -71, -6, 111},  // shot 13
    {-3, -3, 0, 38},
    {-9, -2, -1, 74},
    {-6, -35, -3, 68},  // shot 14
    {22, 114, 29, -87},  // shot 15
    {21, 123, 28, -95},
    {5, 0, 0, -109},  // shot 16
    {0, 0, 0, -1},
    {13, 105, -24, 56},  // shot 17
    {16, 114, -31, 64},
    {0, 121, -8, 0},  // shot 18
    {0, 121, -8, 0},
    {0, 119, -18, 0},
    {-4, 124, -18, -37},  // shot 19
    {-2, 92, -8, -21},
    {-1, -81, -1, 81},  // shot 20
    {9, -88, 9, 88},
    {52, -118, 52, 119},
    {-22, 123, 67, 34},  // shot 21
    {-4, 123, 42, 10},
    {-1, 65, 34, 3},
    {-7, -64, 7, -71},  // shot 22
    {-37, -115, 57, -89},
    {1, 64, -8, 10},  // shot 23
    {0, 121, -19, 10},
    {2, 56, 1, -124},  // shot 24
    {5, 12, 2, -94},
    {0, 31, -1, -1},  // shot 25
    {0, 93, -4, -3},
    {0, 30, -1, 69},  // shot 26
    {6, 37, -2, 85},
    {0, 93, -5, -3},  // shot 27
    {0, 31, -2, -1},
    {6, 31, 0, 85},  // shot 28
    {29, 24, -7, 124},
    {25, -35, 7, 117},  // shot 29
    {36, -65, 20, 115},
    {-6, -17, -2, 55},  // shot 30
    {0, -60, 0, 79},
    {-35, -36, -5, 123},  // shot 31
    {-38, -93, -35, 107},
    {-1, -114, -4, 47},  // shot 32
    {9, -118, 20, 50},
    {9, -118, 20, 50},  // shot 33
    {2, -124, 9, 30},
    {0, -96, 1, 28},
};

Quat* gRotations = nullptr;
CameraShotTracks gShots[kCameraShotCount];

// Where shot s starts reading each table.
struct ShotOffsets {
    int32_t delta, fov, position, rotation;
};

ShotOffsets shotOffsets(int32_t shot) {
    ShotOffsets o = {0, 0, 0, 0};
    for (int32_t s = 0; s < shot; ++s) {
        o.delta += kKeyCounts[3 * s] + kKeyCounts[3 * s + 1] + kKeyCounts[3 * s + 2];
        o.fov += kKeyCounts[3 * s];
        o.position += kKeyCounts[3 * s + 1];
        o.rotation += kKeyCounts[3 * s + 2];
    }
    return o;
}

template <int32_t I>
void destroyCameraTrack() {
    CameraShotTracks& shot = gShots[I / 3];
    if constexpr (I % 3 == 0)
        trackDestroy(shot.fov);
    else if constexpr (I % 3 == 1)
        trackDestroy(shot.position);
    else
        trackDestroy(shot.rotation);
}

template <int32_t... I>
constexpr std::array<ExitFunction, sizeof...(I)> destructorTable(
    std::integer_sequence<int32_t, I...>) {
    return {&destroyCameraTrack<I>...};
}

constexpr std::array<ExitFunction, kCameraTrackCount> kDestructors =
    destructorTable(std::make_integer_sequence<int32_t, kCameraTrackCount>());

}  // namespace

void buildRotationTable() {
    gRotations = static_cast<Quat*>(heapAllocate(kRotationCount * sizeof(Quat)));
    for (int32_t i = 0; i < kRotationCount; ++i) {
        const int8_t* b = kRotationBytes[i];
        gRotations[i] = quat(vec4FromBytes(b[0], b[1], b[2], b[3]));
    }
}

const Quat* storedRotations() { return gRotations; }

void buildCameraShot(int32_t shot, RegisterAtExit registerAtExit) {
    ShotOffsets o = shotOffsets(shot);
    CameraShotTracks& tracks = gShots[shot];
    const int32_t* deltas = kKeyDeltas + o.delta;
    const int32_t nFov = kKeyCounts[3 * shot];
    const int32_t nPosition = kKeyCounts[3 * shot + 1];
    const int32_t nRotation = kKeyCounts[3 * shot + 2];

    trackConstruct(tracks.fov);
    trackBuildFromTables(tracks.fov, nFov, deltas, kFovKeys + o.fov);
    if (registerAtExit) registerAtExit(kDestructors[3 * shot]);
    deltas += nFov;

    trackConstruct(tracks.position);
    trackBuildFromTables(tracks.position, nPosition, deltas, kPositionKeys + o.position);
    if (registerAtExit) registerAtExit(kDestructors[3 * shot + 1]);
    deltas += nPosition;

    trackConstruct(tracks.rotation);
    trackBuildFromTables(tracks.rotation, nRotation, deltas, gRotations + o.rotation);
    if (registerAtExit) registerAtExit(kDestructors[3 * shot + 2]);
}

void buildCameraTracks(RegisterAtExit registerAtExit) {
    for (int32_t s = 0; s < kCameraShotCount; ++s) buildCameraShot(s, registerAtExit);
}

ExitFunction cameraTrackDestructor(int32_t track) { return kDestructors[track]; }

CameraShotTracks& cameraShotTracks(int32_t shot) { return gShots[shot]; }

int32_t cameraShotDuration(int32_t shot) {
    const CameraShotTracks& t = gShots[shot];
    return maxi(trackLength(t.fov), maxi(trackLength(t.position), trackLength(t.rotation)));
}
