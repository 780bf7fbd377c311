// Not a test: frames of the show at chosen times for looking at them and measuring them.
//   city_look WIDTH HEIGHT QUALITY(0-2) OUT_PREFIX TIME_MS[:SCENE_TIME_MS]...
// Writes OUT_PREFIX_T.png (the window after the post chain) and OUT_PREFIX_T_main.png (the main
// target before it) and prints, per frame, the shot, the scene time, the items queued by the
// scene, GL calls of the scene and of the post chain, and the wall time of the frame (with the
// GPU finished). With NOCTIL_LOOK_REPLAY=FPS the particle clock is replayed from the start of
// the shot first, as the offline renderer does. NOCTIL_LOOK_CAMERA replaces the shot's camera.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/camera_tracks.h"
#include "core/memory.h"
#include "gpu/gl_recorder.h"
#include "platform/platform.h"
#include "render/frame.h"
#include "render/particles.h"
#include "render/scenes/rising_city.h"
#include "render/show.h"
#include "shell/settings.h"
#include "tools/render/png_write.h"
#include "tools/headless/headless_show.h"
#include "tools/headless/look_show.h"

static double seconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

int main(int argc, char** argv) {
    LookArguments arguments;
    if (!lookArguments(argc, argv, 1, "TIME_MS...", &arguments)) return 2;
    const int w = arguments.width, h = arguments.height;
    const std::string& out = arguments.outPrefix;
    const char* replay = std::getenv("NOCTIL_LOOK_REPLAY");
    const char* view = std::getenv("NOCTIL_LOOK_CAMERA");
    const LookShow look = buildLookShow(arguments);
    GpuDevice* device = look.device;
    Show* show = look.show;
    std::fprintf(stderr, "shader failures: %d\n", shaderFailureCount());
    auto* rising = static_cast<RisingCityScene*>(show->scenes[7 - 1]);

    std::printf("time shot scene_time items gl_scene gl_post frame_ms\n");
    for (int a = LookArguments::kFirstOwn; a < argc; ++a) {
        // TIME or TIME:SCENE_TIME (the shot's camera at TIME, its scene at another scene time).
        const int32_t t = std::atoi(argv[a]);
        const int32_t shot = selectShot(show->shots, t);
        const Shot& s = show->shots.items[shot];
        const char* colon = std::strchr(argv[a], ':');
        const int32_t sceneTime = colon ? std::atoi(colon + 1) : s.sceneOffset + (t - s.start);
        if (replay) requestFreshStart(show, t, std::atoi(replay));
        // The scene as renderFrame calls it, then the post chain, each counted.
        show->currentShot = show->shots.items + shot;
        show->camera = evaluateShotCamera(s, t - s.start);
        if (view) {  // NOCTIL_LOOK_CAMERA="X Y Z QX QY QZ QW FOV": a camera of one's own
            CameraState& c = show->camera;
            std::sscanf(view, "%f %f %f %f %f %f %f %f", &c.position.x, &c.position.y,
                        &c.position.z, &c.rotation.x, &c.rotation.y, &c.rotation.z,
                        &c.rotation.w, &c.fovY);
            c.rotation = normalize(c.rotation);
        }
        const RenderTarget target = {show->mainFramebuffer, 0, 0, w, h};
        gl.glFinish();
        const double start = seconds();
        glRecorderStart();
        glRecorderClear();
        s.scene->render(sceneTime, &show->camera, &target);
        const int32_t sceneCalls = glRecorderCount();
        glRecorderClear();
        presentFrame(show, t);
        const int32_t postCalls = glRecorderCount();
        glRecorderStop();
        gl.glFinish();
        const double ms = (seconds() - start) * 1000.0;
        if (replay) endFreshStart(show);
        int32_t items = show->drawQueue->count;
        if (s.scene == rising) {  // its queue ends with the pools; count the solid items too
            const int32_t pools = items;
            queueRisingCity(*rising, sceneTime);
            items = show->drawQueue->count + pools;
        }
        const Vec3 c = show->camera.position;
        const Vec3 f = rotate(show->camera.rotation, {0.0f, 0.0f, -1.0f});
        std::printf("%d %d %d %d %d %d %.1f camera (%.1f %.1f %.1f) looking (%.2f %.2f %.2f)\n", t,
                    shot, sceneTime, items, sceneCalls, postCalls, ms, c.x, c.y, c.z, f.x, f.y, f.z);
        std::fflush(stdout);
        const auto main = readPixels(device, show->mainFramebuffer, w, h);
        const auto shown = readPixels(device, kWindowFramebuffer, w, h);
        std::string error;
        std::string name = out + "_" + std::to_string(t);
        if (colon) name += "s" + std::to_string(sceneTime);
        writePngBottomUp(name + ".png", w, h, shown.data(), &error);
        writePngBottomUp(name + "_main.png", w, h, main.data(), &error);
    }
    return 0;
}
