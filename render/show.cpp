/*
 * Creates the show, fills it with content in dependency order and tears it down again. createShow
 * yields an empty record; buildContent then starts the texture and mesh workers, builds the
 * programs on the calling thread, uploads what the workers deliver, and goes on to scenes, render
 * targets and passes before initialising the scenes. sceneResources gathers what the scenes share
 * from the show as it stands at that moment. Between steps tickContent reports progress, and the
 * phase durations go into the record behind contentBuildTimes.
 */
#include "render/show.h"

#include <chrono>
#include <new>

#include "core/memory.h"
#include "gpu/texture.h"
#include "mesh/spline.h"
#include "render/loader.h"
#include "render/scene.h"
#include "render/scene_table.h"

namespace {

using Clock = std::chrono::steady_clock;
// steady_clock does not jump when the system time is changed, so a duration cannot come out
// negative.
double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A colour texture of kind 14 and a depth texture at the render size, joined in a framebuffer.
void createColourDepthTarget(GpuDevice* device, int32_t w, int32_t h, TextureHandle& colour,
                             TextureHandle& depth, FramebufferHandle& framebuffer) {
    colour = createRenderTargetTexture(device, w, h, kFormatR11g11b10f);
    depth = createRenderTargetTexture(device, w, h, kFormatDepth);
    const TextureHandle textures[2] = {colour, depth};
    framebuffer = createFramebuffer(device, textures, 2);
}

}  // namespace

Show* createShow(GpuDevice* device) {
    // The object is placed in a block from heapAllocateZeroed, so destroyShow has to pair an
    // explicit destructor call with heapFree; delete would not match.
    Show* show = new (heapAllocateZeroed(1, sizeof(Show))) Show();
    show->device = device;
    show->drawQueue = nullptr;
    createMeshPool(show->meshPool);
    show->programs.device = device;
    for (ProgramHandle& p : show->programs.programs) p = kNoProgram;
    arrayCreate(show->shots, kShotCount);
    show->currentShot = nullptr;
    show->particleReplay = ParticleReplay{};
    for (Scene*& s : show->scenes) s = nullptr;
    return show;
}

Show* buildContent(Show* show, const DisplayConfig* config) {
    GpuDevice* device = show->device;
    ContentBuildTimes& times = contentBuildTimes();
    Clock::time_point phase = Clock::now();

    // Copied because sceneResources hands the scenes a pointer to this member, which stays valid
    // after the caller's config is gone.
    show->config = *config;
    const int32_t w = config->renderWidth, h = config->renderHeight;
    show->renderWidth = w;
    show->renderHeight = h;
    show->drawQueue = createDrawQueue(device);
    // The workers start on the textures while this thread builds the programs and meshes.
    TextureSetPipeline* textures = startTextureSets(config->qualityUp, config->qualityDown);
    buildStaticSplines();
    // And another thread on the meshes (some follow the splines).
    MeshSlotPipeline* meshes = startMeshSlots(show->meshPool);

    // Programs: 26 ticks, each handing the set to the bar (the loading-bar program draws it).
    for (int32_t row = 0; buildProgram(&show->programs, row); ++row) {
        uploadReadyTextureSets(textures, device);
        tickContent(&show->programs);
    }
    // Counted from the top of the function, so starting the workers, building the splines and the
    // texture uploads polled in the loop all count as program time.
    times.programs = secondsSince(phase);
    phase = Clock::now();

    // Meshes: 39 ticks.
    for (int32_t slot = 0; slot < kMeshSlotCount; ++slot) {
        uploadNextMeshSlot(meshes, device);
        uploadReadyTextureSets(textures, device);
        // Null is enough here: the bar keeps the program it took during the program loop.
        tickContent(nullptr);
    }
    finishMeshSlots(meshes);
    times.meshes = secondsSince(phase);
    phase = Clock::now();

    // Texture sets: 16 ticks (the sets finished so far are uploaded already).
    for (int32_t set = 0; set < kTextureSetCount; ++set) {
        // Called once per set however many were uploaded earlier, which keeps the number of ticks
        // independent of the workers' speed.
        uploadNextTextureSet(textures, device);
        tickContent(nullptr);
    }
    finishTextureSets(textures);
    times.textures = secondsSince(phase);
    phase = Clock::now();

    // Scenes, then the shot list that points at them: 1 tick.
    for (int32_t rank = 0; rank < kSceneCount; ++rank) {
        const SceneTableRow& row = sceneConstructedAt(rank);
        // The rank decides the order of construction, the number decides the slot: a row with
        // number 7 lands in scenes[6] at whatever rank it comes. A number left out of the table
        // would leave a null entry for the initialiser loop to dereference.
        show->scenes[row.number - 1] = row.construct();
    }
    buildShotList(show);
    tickContent(&show->programs);

    // The post chain, the shadow maps and the volumetric pass all take the quad, so it has to
    // exist before them.
    show->quad = buildFullScreenQuad(device);
    createColourDepthTarget(device, w, h, show->mainColour, show->mainDepth, show->mainFramebuffer);
    createColourDepthTarget(device, w, h, show->spareColourA, show->spareDepthA,
                            show->spareFramebufferA);
    createColourDepthTarget(device, w, h, show->spareColourB, show->spareDepthB,
                            show->spareFramebufferB);

    // 11-13: 2 ticks.
    initPostChain(show->post, device, show->quad, show->programs, w, h, config->windowWidth,
                  config->windowHeight);
    const int32_t up = config->qualityUp, down = config->qualityDown;
    // The size passed for the shadow maps is at least 512 whatever scaledSize returns; the
    // volumetric size below has no such floor.
    initShadowMaps(show->shadowMaps, device, maxi(512, scaledSize(512, up, down)), show->programs,
                   show->quad);
    tickContent(nullptr);
    initVolumetric(show->volumetric, device, w, h, scaledSize(16, up, down), show->quad,
                   show->programs);
    tickContent(nullptr);

    // Scene initialisers: 7 ticks.
    const SceneResources resources = sceneResources(show);
    times.warmUp = 0.0;
    for (int32_t rank = 0; rank < kSceneCount; ++rank) {
        const SceneTableRow& row = sceneInitialisedAt(rank);
        Scene& scene = *show->scenes[row.number - 1];
        row.initialise(shareSceneResources(scene, resources));
        const Clock::time_point warm = Clock::now();
        // Runs straight after this scene's own initialiser, while scenes of higher rank are still
        // uninitialised, so a warm-up must not rely on them.
        warmUpScene(show, row.number);
        times.warmUp += secondsSince(warm);
        tickContent(nullptr);
    }
    // Includes the warm-up time, since phase was last reset before the scenes were constructed;
    // adding warmUp to the four phases would count it twice.
    times.rest = secondsSince(phase);
    return show;
}

SceneResources sceneResources(Show* show) {
    SceneResources r;
    r.device = show->device;
    r.config = &show->config;
    r.programs = &show->programs;
    r.queue = show->drawQueue;
    r.renderWidth = show->renderWidth;
    r.renderHeight = show->renderHeight;
    r.mainDepth = show->mainDepth;
    r.spareColourA = show->spareColourA;
    r.spareDepthA = show->spareDepthA;
    r.spareFramebufferA = show->spareFramebufferA;
    r.spareColourB = show->spareColourB;
    r.spareDepthB = show->spareDepthB;
    r.spareFramebufferB = show->spareFramebufferB;
    r.shadowMaps = &show->shadowMaps;
    r.volumetric = &show->volumetric;
    r.quad = show->quad;
    // Read from the global texture table, so the texture loop must have finished before this call.
    r.noise = textureSetTexture(TextureSetId::Noise, TextureOutput::Albedo);
    r.particleReplay = &show->particleReplay;
    return r;
}

void destroyShow(Show* show) {
    PostChain& post = show->post;
    arrayRelease(post.bloom.material.uniforms);
    arrayRelease(post.streaks.material.uniforms);
    arrayRelease(post.composite.material.uniforms);
    arrayRelease(post.antialias.material.uniforms);
    arrayRelease(post.copy.uniforms);
    VolumetricPass& vol = show->volumetric;
    arrayRelease(vol.march.uniforms);
    arrayRelease(vol.add.uniforms);
    arrayRelease(vol.blur.material.uniforms);
    for (BlurChain& chain : show->shadowMaps.blur) arrayRelease(chain.material.uniforms);
    arrayRelease(show->shots);
    destroyMeshPool(show->meshPool);
    // The show owns its scenes and draw queue: free them with it, so a run that ends (or a
    // test that runs the main sequence in process) leaves nothing behind. GPU objects go with
    // the device.
    for (Scene*& scene : show->scenes) {
        // Entries are still null if buildContent never ran, because createShow clears them; the
        // draw queue is checked below for the same reason.
        if (scene == nullptr) continue;
        scene->~Scene();
        heapFree(scene);
        scene = nullptr;
    }
    if (show->drawQueue != nullptr) {
        show->drawQueue->~DrawQueue();
        heapFree(show->drawQueue);
    }
    show->~Show();
    heapFree(show);
}
