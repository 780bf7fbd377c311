/*
 * Turns a show time in milliseconds into a finished picture: the time selects a shot, the shot's
 * tracks give the camera, its scene draws into the main framebuffer, and the post chain puts the
 * result in the window. The shot list must be built before any time is looked up. Scenes and frame
 * driver share state through Show, above all particleReplay, whose pending request lasts for one
 * rendered frame. Seeking and sequence continuation work by setting that request, and warm-up
 * saves and restores it.
 */
#include "render/frame.h"

#include <cstdio>
#include <cstdlib>

#include "core/camera_tracks.h"
#include "mesh/spline.h"
#include "render/scene.h"
#include "render/show.h"

// Abstract: only the scene classes render.
void Scene::render(int32_t, const CameraState*, const RenderTarget*) {
    // _Exit skips the flushing of open streams, so it is done here first.
    std::fflush(nullptr);
    std::_Exit(-1);
}

namespace {

// The row index is the shot number and also selects the camera tracks, so rows and tracks must
// stay in the same order.
struct ShotRow {
    int32_t start;
    int32_t scene;  // 1..7
    // Scene time need not follow on from the previous row. The third shot starts at 29400 with
    // offset 30000, so show time 30000 is scene time 30000 + 600 = 30600.
    int32_t sceneOffset;
};

// Start (ms), scene number, scene time at the start. Each start is the sum of the durations
// of the shots before it.
constexpr ShotRow kShotTable[kShotCount] = {
    {0, 1, 0},          {5650, 1, 5650},     {29400, 1, 30000},   {51200, 2, 33000},
    {58600, 3, 500},    {65900, 3, 0},       {75150, 3, 20000},   {78900, 3, 10250},
    {80600, 4, 0},      {85000, 4, 18000},   {88500, 4, 22500},   {92500, 4, 19000},
    {95100, 5, 0},      {101300, 5, 28000},  {109800, 5, 80000},  {113800, 5, 90397},
    {117300, 5, 122000}, {124300, 6, 0},     {127100, 6, 3000},   {135600, 6, 10000},
    {139300, 6, 11000}, {146500, 6, 10000},  {153500, 6, 12000},  {159100, 6, 15500},
    {163000, 4, 222000}, {170000, 6, 19000}, {173900, 5, 225000}, {179900, 6, 24000},
    {183400, 5, 201000}, {188400, 7, 22000}, {191400, 7, 29500},  {197400, 7, 40000},
    {204400, 7, 42000}, {210900, 7, 100000},
};

}  // namespace

int32_t shotSceneNumber(int32_t shot) { return kShotTable[shot].scene; }
int32_t shotStartTime(int32_t shot) { return kShotTable[shot].start; }

// Shot lengths are not stored but come from the tracks. Changing a track's length moves the later
// cuts in selectShot, while the starts in kShotTable stay put, so the two must be changed
// together.
int32_t shotDuration(const Shot& shot) {
    int32_t d = trackLength(*shot.fovTrack);
    d = maxi(d, trackLength(*shot.positionTrack));
    return maxi(d, trackLength(*shot.rotationTrack));
}

void buildShotList(Array<Shot>& shots, Scene* const scenes[kSceneCount]) {
    for (int32_t i = 0; i < kShotCount; ++i) {
        // The shots keep pointers into these tracks and do not own them; the tracks must outlive
        // the list.
        CameraShotTracks& tracks = cameraShotTracks(i);
        const ShotRow& row = kShotTable[i];
        const Shot shot = {row.start, row.sceneOffset, scenes[row.scene - 1],
                           &tracks.position, &tracks.rotation, &tracks.fov};
        arrayAppend(shots, shot);
    }
}

void buildShotList(Show* show) { buildShotList(show->shots, show->scenes); }

// A cut belongs to the later shot: with a first duration of 5650, time 5649 gives index 0 and 5650
// gives 1. Times before 0 give the first shot. The list must not be empty, as callers index it
// with the result.
int32_t selectShot(const Array<Shot>& shots, int32_t t) {
    int32_t sum = 0;
    int32_t i = 0;
    for (; i + 1 < shots.count; ++i) {
        const int32_t d = shotDuration(shots.items[i]);
        if (t < sum + d) break;
        sum += d;
    }
    return i;
}

ParticleReplay freshStartReplay(const Array<Shot>& shots, int32_t showTime, int32_t fps) {
    const Shot& shot = shots.items[selectShot(shots, showTime)];
    return {true, shot.sceneOffset + (showTime - shot.start), showTime, shot.start,
            shot.sceneOffset, fps > 0 ? fps : 60, false};
}

void requestFreshStart(Show* show, int32_t showTime, int32_t fps) {
    show->particleReplay = freshStartReplay(show->shots, showTime, fps);
}

void endFreshStart(Show* show) { show->particleReplay.pending = false; }

int32_t continueSequence(Show* show, int32_t origin, int32_t first, int32_t fps) {
    if (fps <= 0) fps = 60;
    if (origin >= first) {
        requestFreshStart(show, first, fps);
        return 0;
    }
    int32_t frames = 0;
    // The sequence's frame times, from the frame index as every sequence takes them.
    for (int64_t i = 0;; ++i) {
        // Multiplying before dividing keeps rounding from adding up: at 60 fps the offsets are 0,
        // 16, 33, 50. The 64-bit index keeps i * 1000 from overflowing.
        const int64_t t = origin + i * 1000 / fps;
        if (t >= first) break;
        if (i == 0) requestFreshStart(show, int32_t(t), fps);
        const Shot& shot = show->shots.items[selectShot(show->shots, int32_t(t))];
        shot.scene->advanceSceneParticles(shot.sceneOffset + (int32_t(t) - shot.start));
        // Only frame 0 may be a fresh start; with the request ended, later frames advance the
        // particles from where they are.
        endFreshStart(show);
        ++frames;
    }
    return frames;
}

CameraState evaluateShotCamera(const Shot& shot, int32_t u) {
    return {trackEvaluate(*shot.positionTrack, u), trackEvaluate(*shot.rotationTrack, u),
            trackEvaluate(*shot.fovTrack, u)};
}

// Spline keys hold three components and a common weight: (2, 1, 0.5) with weight 0.5 gives (1,
// 0.5, 0.25).
static Vec3 weighted(const float* v) { return Vec3{v[0], v[1], v[2]} * v[3]; }

// The tints come from the first key alone and so are constant over the show; the weights and the
// fade follow t.
PostParameters postParameters(int32_t t) {
    PostParameters p;
    float key[4];
    readFirstKey(staticSpline(SplineId::StreakTintH), key);
    p.tintH = weighted(key);
    readFirstKey(staticSpline(SplineId::StreakTintV), key);
    p.tintV = weighted(key);
    const float x = static_cast<float>(t);
    const Vec4 bloom = evaluateVec4(staticSpline(SplineId::BloomWeight), x);
    p.bloomWeight = Vec3{bloom.x, bloom.y, bloom.z} * bloom.w;
    const Vec4 streak = evaluateVec4(staticSpline(SplineId::StreakWeight), x);
    p.streakWeight = Vec3{streak.x, streak.y, streak.z} * streak.w;
    p.fade = evaluateScalar(staticSpline(SplineId::Fade), x);
    return p;
}

CameraMatrices buildCameraMatrices(const CameraState& camera, float aspect, float nearPlane,
                                   float farPlane) {
    CameraMatrices m;
    m.world = mat4FromQuat(camera.rotation, camera.position);
    m.view = inverse(m.world);
    m.projection = mat4Perspective(camera.fovY, aspect, nearPlane, farPlane);
    m.viewProjection = m.projection * m.view;
    return m;
}

// Shot and camera are stored in show before the scene renders. The fresh-start request ends only
// after the scene has had it.
void renderFrame(Show* show, int32_t t) {
    const int32_t index = selectShot(show->shots, t);
    Shot* shot = &show->shots.items[index];
    show->currentShot = shot;
    const int32_t u = t - shot->start;
    show->camera = evaluateShotCamera(*shot, u);
    const int32_t sceneTime = shot->sceneOffset + u;
    const RenderTarget target = {show->mainFramebuffer, 0, 0, show->renderWidth,
                                 show->renderHeight};
    shot->scene->render(sceneTime, &show->camera, &target);
    endFreshStart(show);
    presentFrame(show, t);
}

void warmUpScene(Show* show, int32_t sceneNumber) {
    // Each renderFrame below ends the fresh-start request, so the whole replay state is saved here
    // and put back at the end.
    const ParticleReplay kept = show->particleReplay;
    show->particleReplay.pending = false;
    show->particleReplay.warmUp = true;
    discardPixels(show->device, true);
    for (int32_t i = 0; i < show->shots.count; ++i) {
        // Works because the list holds the shots in table order, so i is the same shot in both.
        if (shotSceneNumber(i) != sceneNumber) continue;
        const Shot& shot = show->shots.items[i];
        renderFrame(show, shot.start + shotDuration(shot) / 2);
    }
    discardPixels(show->device, false);
    show->particleReplay = kept;
    // Leaves no warm-up shot behind as the current one; the next renderFrame sets it again.
    show->currentShot = nullptr;
}

void presentFrame(Show* show, int32_t t) {
    const PostParameters p = postParameters(t);
    runPostChain(show->post, t, show->mainColour, p.bloomWeight, p.tintH, p.tintV,
                 p.streakWeight, {0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}, {p.fade, p.fade, p.fade});
}
