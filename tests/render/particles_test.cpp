// The GPU particle systems: the simulation clock with its catch-up and resynchronisation, the
// default and the bubble simulations read back from their state textures, the draw's state,
// and the replay the offline renderer uses for single frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "gpu/gl_recorder.h"
#include "render/frame.h"
#include "render/particles.h"
#include "show_fixture.h"

namespace {

constexpr int32_t kCapacity = 2048;  // four rows of 512

struct Particle {
    float x, y, z, w;
};

class Particles : public ::testing::Test {
protected:
    void SetUp() override {
        BuiltShow& b = builtShow();
        device = b.device;
        show = b.show;
        // One system per kind for the whole run: state textures are never freed.
        static ParticleSystem* motes = nullptr;
        static ParticleSystem* bubbles = nullptr;
        if (!motes) {
            motes = new ParticleSystem();
            initParticles(*motes, kCapacity, device, show->quad, show->programs, nullptr);
            bubbles = new ParticleSystem();
            initParticles(*bubbles, kCapacity, device, show->quad, show->programs, nullptr,
                          ProgramId::BubbleStep, ProgramId::Bubbles);
        }
        this->motes = motes;
        this->bubbles = bubbles;
        motes->replay = bubbles->replay = &replay;
        resetParticles(*motes);
        resetParticles(*bubbles);
        setEmitter(*motes, {0.0f, 0.0f, 0.0f}, {16.0f, 16.0f, 32.0f});
        motes->rise = 0.001f;
        setEmitter(*bubbles, {9.9f, 0.0f, 16.5f}, {0.0f, 0.0f, 0.0f});
        bubbles->spawnLevel = 5.0f;
    }
    void TearDown() override {
        glRecorderStop();
        motes->replay = bubbles->replay = nullptr;
    }

    std::vector<Particle> state(const ParticleSystem& s) const {
        std::vector<Particle> out(static_cast<size_t>(s.width) * s.rows);
        bindFramebuffer(device, {s.framebuffer[s.current], 0, 0, s.width, s.rows});
        gl.glPixelStorei(GL_PACK_ALIGNMENT, 4);
        gl.glReadPixels(0, 0, s.width, s.rows, GL_RGBA, GL_FLOAT, out.data());
        return out;
    }

    // simulate with the GL calls counted: returns the draws it made.
    int32_t drawsOf(ParticleSystem& s, int32_t t, int32_t* steps) {
        glRecorderStart();
        glRecorderClear();
        *steps = simulate(s, t);
        const int32_t draws = glRecorderCountOf("glDrawArrays");
        glRecorderStop();
        return draws;
    }

    GpuDevice* device = nullptr;
    Show* show = nullptr;
    ParticleSystem* motes = nullptr;
    ParticleSystem* bubbles = nullptr;
    ParticleReplay replay = {};  // what the frame driver would ask of the systems
};

TEST_F(Particles, InitialisationSizesTheStateAndKeepsTheClockAtZero) {
    EXPECT_EQ(motes->width, 512);
    EXPECT_EQ(motes->rows, 4);
    EXPECT_EQ(motes->particles.instanceCount, kCapacity);
    EXPECT_EQ(motes->particles.elementCount, 6);
    EXPECT_FLOAT_EQ(motes->rise, 0.001f);
    EXPECT_EQ(motes->step, 16);
    const Texture& t = device->textures.items[motes->state[1].index];
    EXPECT_EQ(t.width, 512);
    EXPECT_EQ(t.height, 4);
    EXPECT_EQ(motes->simulation.program, show->programs.programs[8]);
    EXPECT_EQ(motes->draw.colourProgram, show->programs.programs[9]);
    EXPECT_EQ(bubbles->simulation.program, show->programs.programs[10]);
    EXPECT_EQ(bubbles->draw.colourProgram, show->programs.programs[11]);
    // A partial last row still counts as a row.
    ParticleSystem odd;
    initParticles(odd, 513, device, show->quad, show->programs, nullptr);
    EXPECT_EQ(odd.rows, 2);
}

TEST_F(Particles, ClockStepsJumpsAndPauses) {
    // Start of the run: the clock runs one step ahead of t.
    int32_t steps = 0;
    EXPECT_EQ(drawsOf(*motes, 0, &steps), 2);
    EXPECT_EQ(steps, 2);
    EXPECT_EQ(motes->lastTime, 32);
    EXPECT_EQ(motes->initialised, 1);
    for (int32_t t = 16; t <= 1000; t += 16) simulate(*motes, t);
    const int32_t clock = motes->lastTime;
    ASSERT_EQ(clock, 992 + 32);

    struct Case {
        const char* what;
        int32_t t;
        int32_t steps;
        int32_t clockAfter;
    };
    const Case cases[] = {
        {"jump back by 33 ms: the clock follows t, no step", clock - 33, 0, clock - 33},
        {"jump back by 32 ms: nothing until t catches up", clock - 32, 0, clock},
        {"t two steps behind the clock: nothing yet", clock - 17, 0, clock},
        {"t one step behind the clock: one step", clock - 16, 1, clock + 16},
        {"a pause of 256 ms is caught up", clock + 256, 18, clock + 288},
        {"after a longer pause only the steps from t run", clock + 257, 2, clock + 257 + 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        motes->lastTime = clock;
        EXPECT_EQ(drawsOf(*motes, c.t, &steps), c.steps);
        EXPECT_EQ(steps, c.steps);
        EXPECT_EQ(motes->lastTime, c.clockAfter);
    }
}

TEST_F(Particles, TheFirstStepScattersTheMotesThroughTheBox) {
    simulate(*motes, 0);
    const std::vector<Particle> p = state(*motes);
    float lo[3] = {1e9f, 1e9f, 1e9f}, hi[3] = {-1e9f, -1e9f, -1e9f};
    for (const Particle& q : p) {
        ASSERT_TRUE(std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z));
        ASSERT_LE(std::fabs(q.x), 16.0f);
        ASSERT_LE(std::fabs(q.y), 16.0f);
        ASSERT_LE(std::fabs(q.z), 32.0f);
        ASSERT_EQ(q.w, 1.0f);
        const float v[3] = {q.x, q.y, q.z};
        for (int i = 0; i < 3; ++i) lo[i] = std::min(lo[i], v[i]), hi[i] = std::max(hi[i], v[i]);
    }
    // Spread over most of the box, not heaped in one place (x goes by rows: four here).
    EXPECT_GT(hi[0] - lo[0], 0.7f * 32.0f);
    EXPECT_GT(hi[1] - lo[1], 0.8f * 32.0f);
    EXPECT_GT(hi[2] - lo[2], 0.8f * 64.0f);
}

TEST_F(Particles, MotesRiseSwayAndWrapAroundTheBox) {
    simulate(*motes, 0);
    const std::vector<Particle> before = state(*motes);
    for (int32_t t = 16; t <= 160; t += 16) simulate(*motes, t);
    const std::vector<Particle> after = state(*motes);
    // Ten steps later: 0.01 higher, a sideways sway of at most 0.015 in x and z.
    int moved = 0;
    for (size_t i = 0; i < before.size(); ++i) {
        if (std::fabs(after[i].y - before[i].y) > 1.0f) continue;  // wrapped
        if (std::fabs(after[i].z - before[i].z) > 1.0f) continue;
        EXPECT_NEAR(after[i].y - before[i].y, 0.01f, 1e-4f);
        EXPECT_LE(std::fabs(after[i].x - before[i].x), 0.0151f);
        EXPECT_LE(std::fabs(after[i].z - before[i].z), 0.0151f);
        ++moved;
    }
    EXPECT_GT(moved, kCapacity * 9 / 10);

    // A flat box: particles keep leaving the top and coming back at the bottom.
    resetParticles(*motes);
    setEmitter(*motes, {0.0f, 0.0f, 0.0f}, {4.0f, 0.02f, 4.0f});
    int32_t t = 0;
    for (; t <= 40 * 16; t += 16) simulate(*motes, t);
    for (const Particle& q : state(*motes)) ASSERT_LE(std::fabs(q.y), 0.02f);
}

TEST_F(Particles, BubblesWaitAboveTheSurfaceAndRiseOnceTheObjectIsUnder) {
    // Spawn level above the water: every bubble is held in the seeding volume, inactive.
    for (int32_t t = 0; t <= 160; t += 16) simulate(*bubbles, t);
    for (const Particle& q : state(*bubbles)) {
        ASSERT_EQ(q.w, 0.0f);
        ASSERT_LE(q.y, 0.0f);
        ASSERT_GE(q.y, -5.0f);
        ASSERT_LE(std::fabs(q.x), 2.0f * 3.0f);  // spread by at most 1 + 2 / (1 - 0)
    }
    // Below: the bubbles above the level are released, rise and stay under the surface.
    bubbles->spawnLevel = -1.0f;
    simulate(*bubbles, 176);
    const std::vector<Particle> released = state(*bubbles);
    for (int32_t t = 192; t <= 176 + 100 * 16; t += 16) simulate(*bubbles, t);
    const std::vector<Particle> later = state(*bubbles);
    int active = 0, rose = 0;
    for (size_t i = 0; i < later.size(); ++i) {
        ASSERT_GE(later[i].w, 0.0f);
        ASSERT_LE(later[i].w, 1.25f);
        ASSERT_LE(later[i].y, 0.0f);
        if (released[i].w > 0.0f) {
            ++active;
            if (later[i].y > released[i].y + 0.01f) ++rose;
        }
        // Deep below the level nothing moves.
        if (released[i].y < -3.0f) {
            EXPECT_EQ(released[i].w, 0.0f);
        }
    }
    EXPECT_GT(active, kCapacity / 20);
    EXPECT_GT(rose, active * 3 / 4);
}

TEST_F(Particles, DrawBlendsOverTheSceneWithoutDepthWritesOneInstancePerParticle) {
    simulate(*motes, 0);
    setAlbedoColour(motes->draw, {0.5f, 0.5f, 0.5f});
    setOpacity(motes->draw, 0.5f);
    motes->radius = 0.04f;
    const CameraMatrices camera = buildCameraMatrices(
        {{0.0f, 0.0f, 40.0f}, {0.0f, 0.0f, 0.0f, 1.0f}, 1.0f}, 16.0f / 9.0f, 1.0f, 1000.0f);
    LightSet lights = {};
    const FogParams fog = {{0.2f, 0.6f, 0.8f}, 0.04f, 0.01f, 0.8f};
    const RenderTarget target = {show->mainFramebuffer, 0, 0, show->renderWidth, show->renderHeight};
    resetDeviceCache(device);
    glRecorderStart();
    glRecorderClear();
    drawParticles(*motes, 0, target, camera, lights, fog);
    glRecorderStop();
    ASSERT_EQ(glRecorderCountOf("glDrawArraysInstanced"), 1);
    bool blendFunc = false, noDepthWrite = false, depthLess = false;
    for (int32_t i = 0; i < glRecorderCount(); ++i) {
        const GlCall& c = glRecorderCall(i);
        const char* name = glFunctionName(c.function);
        if (!std::strcmp(name, "glDrawArraysInstanced")) {
            EXPECT_EQ(c.integers[2], 6);
            EXPECT_EQ(c.integers[3], kCapacity);
        }
        if (!std::strcmp(name, "glBlendFuncSeparate"))
            blendFunc = c.integers[0] == GL_SRC_ALPHA && c.integers[1] == GL_ONE_MINUS_SRC_ALPHA &&
                        c.integers[2] == GL_SRC_ALPHA && c.integers[3] == GL_ONE_MINUS_SRC_ALPHA;
        if (!std::strcmp(name, "glDepthMask")) noDepthWrite = c.integers[0] == GL_FALSE;
        if (!std::strcmp(name, "glDepthFunc")) depthLess = c.integers[0] == GL_LESS;
    }
    EXPECT_TRUE(blendFunc);
    EXPECT_TRUE(noDepthWrite);
    EXPECT_TRUE(depthLess);
    // The draw reads the latest state and the uniforms the sprites need.
    const UniformList& u = motes->drawMaterial.uniforms;
    bool state = false, grid = false, opacity = false;
    for (int32_t i = 0; i < u.count; ++i) {
        if (!std::strcmp(u.items[i].name, "s_")) state = u.items[i].value.i[0] == motes->state[motes->current].index;
        if (!std::strcmp(u.items[i].name, "_h")) grid = u.items[i].value.i[0] == 512 && u.items[i].value.i[1] == 4;
        if (!std::strcmp(u.items[i].name, "_P")) opacity = u.items[i].value.f[0] == 0.5f;
    }
    EXPECT_TRUE(state);
    EXPECT_TRUE(grid);
    EXPECT_TRUE(opacity);
}

// A bubble far smaller than a pixel, moved across a pixel in quarter steps over a white target:
// with a minimum on-screen size it darkens the frame by a similar amount wherever it lies;
// without one it lands on a pixel centre or vanishes, which made the released cloud flicker
// from frame to frame.
TEST_F(Particles, ASubPixelBubbleCoversTheSameAreaWhereverItLiesBetweenPixels) {
    const int32_t w = show->renderWidth, h = show->renderHeight;
    const RenderTarget target = {show->mainFramebuffer, 0, 0, w, h};
    const CameraMatrices camera = buildCameraMatrices(
        {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 1.0f}, 1.0f}, static_cast<float>(w) / h, 1.0f,
        1000.0f);
    const float depth = 40.0f;
    const float pixel = 2.0f * depth * std::tan(0.5f) / static_cast<float>(h);  // units per pixel
    bubbles->radius = 0.5f * pixel;  // particle 0 is drawn at half the radius: a quarter pixel
    setEmitter(*bubbles, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f});
    LightSet lights = {};  // unlit: the bubble is black and only its opacity shows
    const FogParams fog = {{1.0f, 1.0f, 1.0f}, 0.0f, 0.0f, 0.0f};

    auto darkening = [&](float minimumPixels, float offset) {
        std::vector<Particle> texels(static_cast<size_t>(bubbles->width) * bubbles->rows,
                                     Particle{0.0f, 0.0f, 0.0f, 0.0f});
        texels[0] = {offset * pixel, 0.0f, -depth, 1.0f};
        gl.glBindTexture(GL_TEXTURE_2D, device->textures.items[bubbles->state[bubbles->current].index].name);
        gl.glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA32F, bubbles->width, bubbles->rows, 0, GL_RGBA,
                        GL_FLOAT, texels.data());
        resetDeviceCache(device);
        bubbles->minimumPixels = minimumPixels;
        clearTarget(device, target, 1.0f, 1.0f, 1.0f);
        drawParticles(*bubbles, 0, target, camera, lights, fog);
        std::vector<float> rgba(static_cast<size_t>(w) * h * 4);
        bindFramebuffer(device, target);
        gl.glReadPixels(0, 0, w, h, GL_RGBA, GL_FLOAT, rgba.data());
        double sum = 0.0;
        for (size_t i = 0; i < rgba.size(); i += 4) sum += 1.0 - rgba[i + 1];
        return sum;
    };
    double lowest[2] = {1e9, 1e9}, highest[2] = {0.0, 0.0};
    const float minimums[2] = {0.0f, 3.0f};
    for (int m = 0; m < 2; ++m) {
        for (float offset : {0.0f, 0.25f, 0.5f, 0.75f}) {
            const double d = darkening(minimums[m], offset);
            lowest[m] = std::min(lowest[m], d);
            highest[m] = std::max(highest[m], d);
        }
    }
    bubbles->minimumPixels = 0.0f;
    EXPECT_LT(lowest[0], 0.5 * highest[0]);  // without the minimum the coverage jumps
    EXPECT_GT(lowest[1], 0.01);
    // The enlarged disc still lands on five to nine pixel centres: a third of variation is
    // left, against all of it.
    EXPECT_GT(lowest[1], 0.6 * highest[1]);
}

// The frame loop's calls: prepare and simulate at each frame time.
void moteFrame(ParticleSystem& s, int32_t, const void*) {
    setEmitter(s, {0.0f, 0.0f, 0.0f}, {16.0f, 16.0f, 32.0f});
}
void bubbleFrame(ParticleSystem& s, int32_t t, const void*) {
    s.spawnLevel = 1.0f - 0.004f * static_cast<float>(t);  // under the surface after 250 ms
}

TEST_F(Particles, AReplayedFrameEqualsTheSameFrameOfASequenceStartedAtItsShot) {
    struct Case {
        const char* what;
        ParticleSystem* system;
        ParticleFramePrepare prepare;
        int32_t fps;
    };
    const Case cases[] = {{"motes at 60 fps", motes, moteFrame, 60},
                          {"bubbles at 60 fps", bubbles, bubbleFrame, 60},
                          {"bubbles at 25 fps", bubbles, bubbleFrame, 25}};
    const int32_t t = 1000;  // a frame of both rates, in shot 0 (show time = scene time)
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ParticleSystem& s = *c.system;
        // A sequence from the start of the shot.
        resetParticles(s);
        for (int64_t i = 0;; ++i) {
            const int32_t frame = static_cast<int32_t>(i * 1000 / c.fps);
            if (frame > t) break;
            advanceParticles(s, frame, c.prepare, nullptr);
        }
        const int32_t clock = s.lastTime;
        const std::vector<Particle> sequence = state(s);
        // The same system left somewhere else, then the single frame at t.
        for (int32_t u = 3000; u < 3200; u += 16) advanceParticles(s, u, c.prepare, nullptr);
        replay = freshStartReplay(show->shots, t, c.fps);
        advanceParticles(s, t, c.prepare, nullptr);
        replay.pending = false;
        EXPECT_EQ(s.lastTime, clock);
        const std::vector<Particle> single = state(s);
        ASSERT_EQ(single.size(), sequence.size());
        EXPECT_EQ(0, std::memcmp(single.data(), sequence.data(), single.size() * sizeof(Particle)));
    }
}

TEST_F(Particles, WithoutAReplayTheStateCarriesOn) {
    for (int32_t u = 0; u <= 320; u += 16) advanceParticles(*motes, u, moteFrame, nullptr);
    const int32_t clock = motes->lastTime;
    // A request for another time does not touch this frame.
    replay = freshStartReplay(show->shots, 5000, 60);
    EXPECT_EQ(advanceParticles(*motes, 336, moteFrame, nullptr), 1);
    EXPECT_EQ(motes->lastTime, clock + 16);
}

TEST_F(Particles, TheFrameDriverAsksForAFreshStartOfTheFramesShotForOneFrame) {
    struct Case {
        const char* what;
        int32_t showTime, fps;
        ParticleReplay expected;
    };
    const Case cases[] = {
        {"first shot", 1000, 25, {true, 1000, 1000, 0, 0, 25, false}},
        // Shot 2 starts at 29400 with its scene at 30000.
        {"a shot whose scene time runs ahead", 30000, 60, {true, 30600, 30000, 29400, 30000, 60, false}},
        {"no rate given: 60", 30000, 0, {true, 30600, 30000, 29400, 30000, 60, false}},
        // Past the end the last shot (210900, scene 100000) goes on.
        {"past the end", 240000, 30, {true, 129100, 240000, 210900, 100000, 30, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ParticleReplay r = freshStartReplay(show->shots, c.showTime, c.fps);
        EXPECT_EQ(r.pending, c.expected.pending);
        EXPECT_EQ(r.sceneTime, c.expected.sceneTime);
        EXPECT_EQ(r.showTime, c.expected.showTime);
        EXPECT_EQ(r.shotStart, c.expected.shotStart);
        EXPECT_EQ(r.shotSceneStart, c.expected.shotSceneStart);
        EXPECT_EQ(r.fps, c.expected.fps);
    }
    // The request lives in the show for the next frame only, whatever that frame's time.
    requestFreshStart(show, 30000, 60);
    EXPECT_TRUE(show->particleReplay.pending);
    renderFrame(show, 31000);
    EXPECT_FALSE(show->particleReplay.pending);
}

}  // namespace
