// Not a test: renders frames of the test scene into PNG files for looking at them.
//   render_test_scene WIDTH HEIGHT QUALITY(0-2) OUT_PREFIX [TIME_MS]
// Writes OUT_PREFIX.png (the window after the post chain), OUT_PREFIX_main.png (the main
// target before it) and variants with single lights and without fog.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/camera_tracks.h"
#include "core/memory.h"
#include "gpu/gl_recorder.h"
#include "render/frame.h"
#include "render/loader.h"
#include "platform/platform.h"
#include "render/show.h"
#include "shell/settings.h"
#include "tests/render/test_scene.h"
#include "tools/render/png_write.h"
#include "tools/headless/headless_show.h"
#include "tools/headless/look_show.h"

// Builds the content once and draws the same moment t with the same camera for each variant, so
// the images differ by the lights and the fog density alone. Each pass draws the scene into the
// main framebuffer, reads it, runs the post chain and reads the window.
int main(int argc, char** argv) {
    LookArguments arguments;
    if (!lookArguments(argc, argv, 0, "[TIME_MS]", &arguments)) return 2;
    const int w = arguments.width, h = arguments.height;
    const std::string& out = arguments.outPrefix;
    const int a = LookArguments::kFirstOwn;
    const int32_t t = argc > a ? std::atoi(argv[a]) : 20000;
    const LookShow look = buildLookShow(arguments);
    GpuDevice* device = look.device;
    Show* show = look.show;
    const ContentBuildTimes& times = contentBuildTimes();
    std::fprintf(stderr, "content build: programs %.3f s, meshes %.3f s, textures %.3f s, rest %.3f s\n",
                 times.programs, times.meshes, times.textures, times.rest);

    TestScene scene;
    // The built show's resources are handed over first, so they are in place when initTestScene
    // runs.
    shareSceneResources(scene, sceneResources(show));
    initTestScene(scene);
    const RenderTarget target = {show->mainFramebuffer, 0, 0, w, h};
    const CameraState camera = testCamera();
    // The suffix goes into the file names, and the empty one also marks the full picture whose
    // post stages are saved. The last entry repeats the settings of the one before it, so a
    // difference between those two images comes from something other than the settings.
    struct Variant {
        const char* suffix;
        bool spot, side;
        float density;
    } variants[] = {{"", true, true, 0.004f}, {"_spot", true, false, 0.004f},
                    {"_side", false, true, 0.004f}, {"_clear", true, true, 0.0f}, {"_again", true, true, 0.0f}};
    for (const Variant& v : variants) {
        // The scene object is reused, so all three values are set on each pass; otherwise a
        // variant would inherit them from the one before.
        scene.spotOn = v.spot;
        scene.sideOn = v.side;
        scene.density = v.density;
        glRecorderStart();
        glRecorderClear();
        scene.render(t, &camera, &target);
        gl.glFinish();
        const int32_t sceneCalls = glRecorderCount();
        // Read before presentFrame, while the target holds the scene as just drawn.
        auto main = readPixels(device, show->mainFramebuffer, w, h);
        // Drops the scene's calls and any the readback added, so the second count starts at
        // presentFrame.
        glRecorderClear();
        presentFrame(show, t);
        const int32_t postCalls = glRecorderCount();
        glRecorderStop();
        auto window = readPixels(device, kWindowFramebuffer, w, h);
        std::fprintf(stderr, "%s: GL calls scene %d, post %d\n", v.suffix[0] ? v.suffix : "all",
                     sceneCalls, postCalls);
        std::string error;
        writePngBottomUp(out + v.suffix + ".png", w, h, window.data(), &error);
        writePngBottomUp(out + v.suffix + "_main.png", w, h, main.data(), &error);
        if (!v.suffix[0]) {  // the post chain's stages
            const PostChain& post = show->post;
            // The stage targets still hold this variant's results here, since presentFrame has
            // just run and the next pass has not begun.
            auto composite = readPixels(device, post.composite.framebuffer, w, h);
            writePngBottomUp(out + "_composite.png", w, h, composite.data(), &error);
            auto aa = readPixels(device, post.antialias.framebuffer, w, h);
            writePngBottomUp(out + "_antialias.png", w, h, aa.data(), &error);
            // Bloom and streaks are read at half size, rounded down: 1280 x 720 gives 640 x 360,
            // and a width of 1281 also gives 640. The PNG must get the same halved size as the
            // readback, or its rows would not match the buffer.
            auto bloom = readPixels(device, post.bloom.framebufferA, w / 2, h / 2);
            writePngBottomUp(out + "_bloom.png", w / 2, h / 2, bloom.data(), &error);
            auto streak = readPixels(device, post.streaks.framebuffer[kStreakPairH], w / 2, h / 2);
            writePngBottomUp(out + "_streak.png", w / 2, h / 2, streak.data(), &error);
        }
    }
    return 0;
}
