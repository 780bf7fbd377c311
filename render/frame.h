// The frame driver: the 34 camera shots, shot selection by summed durations, the camera of the
// frame, the show-wide post parameters, and the camera matrices every scene builds.
#pragma once
#include <cstdint>

#include "core/array.h"
#include "core/track.h"
#include "gpu/camera.h"
#include "render/particles.h"
#include "render/scene_table.h"

struct Scene;
struct Show;

struct Shot {
    int32_t start;        // show time (ms) of the shot's first frame
    int32_t sceneOffset;  // scene time at that moment
    Scene* scene;
    Track<Vec3>* positionTrack;
    Track<Quat>* rotationTrack;
    Track<float>* fovTrack;
};

constexpr int32_t kShotCount = 34;

// The longest of the shot's three track lengths.
int32_t shotDuration(const Shot& shot);

// Scene numbers (1..7, by first appearance) of the shot table.
int32_t shotSceneNumber(int32_t shot);
// Show time of the shot's first frame, from the shot table.
int32_t shotStartTime(int32_t shot);
// Appends the 34 shots of the shot table to shots (capacity 34); each shot's scene is taken
// from scenes, stored by number (scenes[n - 1] is scene n).
void buildShotList(Array<Shot>& shots, Scene* const scenes[kSceneCount]);
// The same for the show's shot array and scenes.
void buildShotList(Show* show);

// The replay that makes the frame at show time t a fresh start of its shot, at fps frames per
// second (60 when fps is not positive).
ParticleReplay freshStartReplay(const Array<Shot>& shots, int32_t showTime, int32_t fps);
// The next frame rendered at show time t is a fresh start: its particle systems replay their
// shot from its first frame at fps frames per second, as a sequence begun there would have run
// them. For single frames and the first frame after a seek; renderFrame ends the request after
// the one frame, whatever its time.
void requestFreshStart(Show* show, int32_t showTime, int32_t fps);
// Ends the request (renderFrame's last step for the scene; callers that render a scene
// themselves call it after).
void endFreshStart(Show* show);
// The next frame, at show time `first`, continues a sequence begun at show time `origin` at
// fps frames per second (60 when not positive): the particle part of each of the sequence's
// frames before `first` runs now, nothing drawn, the first of them a fresh start, so the
// particles are where that sequence's would be, over any cut between. With origin not before
// first it is requestFreshStart(show, first, fps). Returns the frames replayed.
int32_t continueSequence(Show* show, int32_t origin, int32_t first, int32_t fps);

// Renders a frame in the middle of each of the scene's shots with no pixel written: the driver
// compiles every program and state combination the scene draws with during the load instead of
// at the scene's first frame. Particle clocks, the fresh-start request and every texture stay
// as they were.
void warmUpScene(Show* show, int32_t sceneNumber);

// Walks the shots with the running sum of their durations; any time past the end stays on the
// last shot.
int32_t selectShot(const Array<Shot>& shots, int32_t t);
// The shot's camera at local time u.
CameraState evaluateShotCamera(const Shot& shot, int32_t u);

// Show-wide post parameters of one frame (splines 41 to 45).
struct PostParameters {
    Vec3 tintH;
    Vec3 tintV;
    Vec3 bloomWeight;
    Vec3 streakWeight;
    float fade;
};
PostParameters postParameters(int32_t t);

// Steps after the scene: the post parameters of time t and the post chain into the window.
void presentFrame(Show* show, int32_t t);

CameraMatrices buildCameraMatrices(const CameraState& camera, float aspect, float nearPlane,
                                   float farPlane);

