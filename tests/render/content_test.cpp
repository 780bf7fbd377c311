// The content build at "Low" and an odd render size: its ticks, programs, targets and the
// frame driver over it.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/memory.h"
#include "gpu/gl_recorder.h"
#include "gpu/texture.h"
#include "render/scenes/surface.h"
#include "texture/image.h"
#include "texture/recipes.h"
#include "render/frame.h"
#include "render/loader.h"
#include "render/scene.h"
#include "render/scene_table.h"
#include "show_fixture.h"

namespace {

// One build per test process is the expensive part, so one test looks at all of it.
TEST(ContentBuild, TicksProgramsMeshesTexturesAndTargets) {
    const BuiltShow& b = builtShow();
    EXPECT_EQ(b.ticks, kContentTicks);
    EXPECT_EQ(b.ticks, 91);
    EXPECT_EQ(b.ticksWithPrograms, 27);  // the 26 programs and the shot list

    // Every program whose sources exist compiles and links with an empty error log.
    EXPECT_EQ(shaderFailureCount(), 0);
    for (int32_t slot = 0; slot < kProgramCount; ++slot) {
        const ProgramRow& row = kProgramTable[slot];
        const bool written = kShaderSources[row.vertexSource] && kShaderSources[row.fragmentSource];
        SCOPED_TRACE(slot);
        EXPECT_EQ(b.show->programs.programs[slot].index >= 0, written);
    }
    // The post chain, the volumetric pass and the lit family are all there.
    for (int32_t slot : {0, 1, 2, 3, 4, 5, 6, 7, 14, 15, 16, 17, 18, 19, 20, 23, 24, 25})
        EXPECT_GE(b.show->programs.programs[slot].index, 0) << "slot " << slot;

    const Show& s = *b.show;
    const Texture* t = b.device->textures.items;
    EXPECT_EQ(t[s.mainColour.index].width, kTestWidth);
    EXPECT_EQ(t[s.mainDepth.index].height, kTestHeight);
    EXPECT_EQ(t[s.spareColourB.index].width, kTestWidth);
    // Half-size targets round down for odd sizes.
    EXPECT_EQ(s.post.bloom.width, kTestWidth / 2);
    EXPECT_EQ(t[s.post.bloom.textureA.index].width, 90);
    EXPECT_EQ(t[s.post.bloom.textureB.index].height, 50);
    EXPECT_EQ(t[s.post.streaks.first[kStreakPairT].index].width, 90);
    EXPECT_EQ(t[s.volumetric.lightTexture.index].height, 50);
    EXPECT_EQ(s.post.streaks.levels, streakLevels(90));
    EXPECT_EQ(t[s.post.composite.texture.index].width, kTestWidth);
    // "Low": shadow maps stay 512, the march takes 8 steps.
    EXPECT_EQ(s.shadowMaps.size, 512);
    EXPECT_EQ(t[s.shadowMaps.moments[4].index].width, 512);
    EXPECT_EQ(s.volumetric.steps, 8);
    // Mesh slots have geometry and a box; texture sets have their images.
    for (int32_t slot = 0; slot < kMeshSlotCount; ++slot) {
        EXPECT_GT(meshSlot(slot).mesh.elementCount, 0) << slot;
        EXPECT_LE(meshSlot(slot).boundsMin.y, meshSlot(slot).boundsMax.y) << slot;
    }
    EXPECT_EQ(t[textureSetTexture(0, 0).index].width, 256);  // the noise texture is not scaled
    EXPECT_EQ(t[textureSetTexture(1, 0).index].width, 256);  // 512 at "Low"
}

// Records what the frame driver hands the scene.
struct RecordingScene : Scene {
    int32_t sceneTime = -1;
    CameraState camera = {};
    RenderTarget target = {};
    void render(int32_t t, const CameraState* c, const RenderTarget* r) override {
        sceneTime = t;
        camera = *c;
        target = *r;
    }
};

// The meshes are built ahead on another thread while this one compiles the programs; each slot
// still holds what its builder makes here, in its own slot (the bounds see every vertex).
TEST(ContentBuild, MeshSlotsBuiltAheadHoldTheirBuildersMeshes) {
    builtShow();
    MeshPool pool;
    createMeshPool(pool);
    for (int32_t slot = 0; slot < kMeshSlotCount; ++slot) {
        SCOPED_TRACE(slot);
        const MeshTableRow& row = meshTableRow(slot);
        PackedMesh packed = buildPackedMesh(row.builder, pool, row.layout);
        const MeshSlot& uploaded = meshSlot(slot);
        EXPECT_EQ(uploaded.mesh.elementCount, packed.elementCount);
        EXPECT_EQ(std::memcmp(&uploaded.boundsMin, &packed.bounds.minimum, sizeof(Vec3)), 0);
        EXPECT_EQ(std::memcmp(&uploaded.boundsMax, &packed.bounds.maximum, sizeof(Vec3)), 0);
        destroyPackedMesh(packed);
    }
    destroyMeshPool(pool);
}

// The sets are generated ahead on other threads while this one builds programs and meshes; what
// reaches GL is still each recipe's image converted to 8-bit, byte for byte, in its own set.
TEST(ContentBuild, TextureSetsBuiltAheadHoldTheirRecipesTexels) {
    const BuiltShow& b = builtShow();
    const DisplayConfig& c = b.config;
    for (int32_t set = 0; set < kTextureSetCount; ++set) {
        SCOPED_TRACE(set);
        TextureImage image = createRecipeImage(set, c.qualityUp, c.qualityDown);
        generateRecipe(image, set, TaskPool{3});
        const int32_t counts[kMaxSetOutputs] = {4, 4, 4, 4};
        ConvertedTextureSet expected = convertTextureSet(image, counts, recipeOutputs(set));
        for (int32_t output = 0; output < kTextureSetSlots; ++output) {
            const TextureHandle texture = textureSetTexture(set, output);
            ASSERT_GE(texture.index, 0);
            if (output >= expected.outputCount) {
                EXPECT_EQ(b.device->textures.items[texture.index].width, 0) << "output " << output;
                continue;
            }
            const FramebufferHandle fb = createFramebuffer(b.device, &texture, 1);
            const std::vector<uint8_t> uploaded = readPixels(b.device, fb, image.width, image.height);
            EXPECT_EQ(std::memcmp(uploaded.data(), expected.pixels[output], uploaded.size()), 0)
                << "output " << output;
            heapFree(expected.pixels[output]);
        }
        destroyTextureImage(image);
    }
}

// Warming a scene draws what its shots draw, so the driver compiles it during the load, but no
// pixel changes and the particle clocks are where they were.
TEST(ContentBuild, WarmingASceneDrawsWithoutChangingAnything) {
    const BuiltShow& b = builtShow();
    Show* show = b.show;
    renderFrame(show, 20000);  // scene 1, its particles stepping
    auto& surface = *static_cast<SurfaceScene*>(show->scenes[0]);
    const ParticleSystem before = surface.particles;
    const std::vector<uint8_t> window = readPixels(b.device, kWindowFramebuffer, kTestWidth, kTestHeight);
    const std::vector<uint8_t> main = readPixels(b.device, show->mainFramebuffer, kTestWidth, kTestHeight);
    glRecorderStart();
    glRecorderClear();
    warmUpScene(show, 1);
    glRecorderStop();
    EXPECT_GT(glRecorderCountOf("glDrawArrays") + glRecorderCountOf("glDrawElements") +
                  glRecorderCountOf("glDrawArraysInstanced"),
              100);
    // Each draw gives one triangle of one instance: the programs and states are what the
    // driver prepares, the vertices only cost time.
    const struct {
        const char* function;
        int count, instances;  // argument positions, -1: none
    } draws[] = {{"glDrawArrays", 2, -1},
                 {"glDrawElements", 1, -1},
                 {"glDrawArraysInstanced", 2, 3},
                 {"glDrawElementsInstanced", 1, 4}};
    int32_t instanced = 0;
    for (int32_t i = 0; i < glRecorderCount() && i < kGlRecorderCapacity; ++i) {
        const GlCall& call = glRecorderCall(i);
        for (const auto& d : draws) {
            if (call.function != glFunctionId(d.function)) continue;
            EXPECT_EQ(call.integers[d.count], 3) << d.function << " call " << i;
            if (d.instances < 0) continue;
            EXPECT_EQ(call.integers[d.instances], 1) << d.function << " call " << i;
            ++instanced;
        }
    }
    EXPECT_GT(instanced, 0);  // the bubbles
    EXPECT_EQ(readPixels(b.device, kWindowFramebuffer, kTestWidth, kTestHeight), window);
    EXPECT_EQ(readPixels(b.device, show->mainFramebuffer, kTestWidth, kTestHeight), main);
    EXPECT_EQ(surface.particles.lastTime, before.lastTime);
    EXPECT_EQ(surface.particles.current, before.current);
    EXPECT_EQ(surface.particles.initialised, before.initialised);
    EXPECT_FALSE(show->particleReplay.warmUp);
    GLint scissor = 1;
    gl.glGetIntegerv(GL_SCISSOR_TEST, &scissor);
    EXPECT_EQ(scissor, GL_FALSE);
}

TEST(FrameDriver, HandsTheShotsSceneItsTimeAndCamera) {
    Show& s = *builtShow().show;
    RecordingScene recorder;
    const struct {
        int32_t t, shot, sceneTime;
    } cases[] = {{113800, 15, 90397}, {163000, 24, 222000}, {5649, 0, 5649}, {5650, 1, 5650}};
    for (const auto& c : cases) {
        Shot& shot = s.shots.items[c.shot];
        Scene* scene = shot.scene;
        shot.scene = &recorder;
        renderFrame(&s, c.t);
        shot.scene = scene;
        EXPECT_EQ(recorder.sceneTime, c.sceneTime) << c.t;
        EXPECT_EQ(s.currentShot, &shot);
        const CameraState expected = evaluateShotCamera(shot, c.t - shot.start);
        EXPECT_EQ(recorder.camera.position.x, expected.position.x);
        EXPECT_EQ(recorder.camera.fovY, expected.fovY);
        EXPECT_EQ(recorder.target.framebuffer, s.mainFramebuffer);
        EXPECT_EQ(recorder.target.width, kTestWidth);
        EXPECT_EQ(recorder.target.height, kTestHeight);
    }
}

TEST(SceneTable, ListsEachSceneOnceInTheShowsTwoBuildOrders) {
    const int32_t constructed[kSceneCount] = {1, 5, 2, 7, 6, 4, 3};
    const int32_t initialised[kSceneCount] = {1, 7, 5, 2, 6, 4, 3};
    for (int32_t rank = 0; rank < kSceneCount; ++rank) {
        SCOPED_TRACE(rank);
        EXPECT_EQ(sceneConstructedAt(rank).number, constructed[rank]);
        EXPECT_EQ(sceneInitialisedAt(rank).number, initialised[rank]);
    }
    for (int32_t n = 1; n <= kSceneCount; ++n) EXPECT_EQ(sceneTableRow(n).number, n);
}

TEST(SceneTable, EveryScenesSharedResourcesAreTheShows) {
    Show& s = *builtShow().show;
    for (int32_t n = 1; n <= kSceneCount; ++n) {
        SCOPED_TRACE(sceneTableRow(n).name);
        const Scene& scene = *s.scenes[n - 1];
        EXPECT_EQ(scene.device, s.device);
        EXPECT_EQ(scene.queue, s.drawQueue);
        EXPECT_EQ(scene.programs, &s.programs);
        EXPECT_EQ(scene.mainDepth, s.mainDepth);
        EXPECT_EQ(scene.spareColourA, s.spareColourA);
        EXPECT_EQ(scene.spareDepthB, s.spareDepthB);
        EXPECT_EQ(scene.spareFramebufferB, s.spareFramebufferB);
        EXPECT_EQ(scene.renderWidth, kTestWidth);
        EXPECT_EQ(scene.shadowMaps, &s.shadowMaps);
        EXPECT_EQ(scene.lights.shadowMaps, s.shadowMaps.moments);
        EXPECT_EQ(scene.volumetric, &s.volumetric);
        EXPECT_EQ(scene.quad.vertexBuffer, s.quad.vertexBuffer);
        EXPECT_EQ(scene.particleReplay, &s.particleReplay);
        for (int32_t m = n + 1; m <= kSceneCount; ++m) EXPECT_NE(s.scenes[m - 1], &scene);
    }
}

}  // namespace
