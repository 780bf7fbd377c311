// The show's camera paths: the stored rotation table and, for each of the 34 shots, a field of
// view, a position and a rotation track. Built by static construction at start-up from compact
// key tables, read every frame by the frame driver, released from the exit list.
#pragma once

#include <cstdint>

#include "core/math.h"
#include "core/track.h"

constexpr int32_t kCameraShotCount = 34;
constexpr int32_t kCameraTrackCount = 3 * kCameraShotCount;  // build order: fov, position, rotation
constexpr int32_t kStoredRotationCount = 70;

// Static construction, in this order: the rotation table before the tracks that read it.
// The 70 stored records of signed bytes, each divided by its length, into one heap block.
void buildRotationTable();
// The stored rotation table (null before buildRotationTable).
const Quat* storedRotations();

// The exit list's registration call: returns 0, or -1 when the list is full.
using ExitFunction = void (*)();
using RegisterAtExit = int (*)(ExitFunction function);

// Builds all 102 tracks in shot order (fov, position, rotation per shot). When registerAtExit is
// given, each track's destructor is registered right after the track is built, so they run in
// build order.
void buildCameraTracks(RegisterAtExit registerAtExit);
// One shot's three tracks (the tables are consumed from that shot's offsets, so shots can be
// built by separate table entries, in shot order or not).
void buildCameraShot(int32_t shot, RegisterAtExit registerAtExit);

// The destructor of track i in build order (shot i / 3; 0 fov, 1 position, 2 rotation):
// releases that track's key arrays. Safe to run twice.
ExitFunction cameraTrackDestructor(int32_t track);

struct CameraShotTracks {
    Track<float> fov;  // vertical field of view, radians
    Track<Vec3> position;
    Track<Quat> rotation;
};

CameraShotTracks& cameraShotTracks(int32_t shot);
// The longest of the shot's three track lengths, in ms.
int32_t cameraShotDuration(int32_t shot);
