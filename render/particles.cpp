/*
 * Keeps particle state in a pair of textures that take turns: simulate reads the one that current
 * names, writes the other and flips the index, and drawParticles reads the newest. initParticles
 * leaves the emitter, radius, phaseG and spawnLevel alone, so they need values before the first
 * step or draw. advanceParticles wraps simulate so that one frame can replay its shot first.
 */
#include "render/particles.h"

#include "gpu/texture.h"
#include "render/loader.h"

ParticleSystem& initParticles(ParticleSystem& system, int32_t capacity, GpuDevice* device,
                              const GpuMesh& quad, const ProgramSet& programs,
                              const ParticleReplay* replay, ProgramId simulation, ProgramId draw) {
    system.device = device;
    system.width = kParticleStateWidth;
    // Rounds up to whole rows: a capacity of 1000 gives 2 rows, or 1024 texels. The spare 24 are
    // simulated but not drawn, since instanceCount is the capacity itself.
    system.rows = (capacity + kParticleStateWidth - 1) / kParticleStateWidth;
    system.noise = textureSetTexture(TextureSetId::Noise, TextureOutput::Albedo);
    system.quad = quad;
    system.particles = quad;
    system.particles.instanceCount = capacity;
    for (int i = 0; i < 2; ++i) {
        system.state[i] =
            createRenderTargetTexture(device, system.width, system.rows, kFormatRgba32f);
        system.framebuffer[i] = createFramebuffer(device, &system.state[i], 1);
    }
    system.simulation.program = program(programs, simulation);
    system.draw = SurfaceMaterial{};
    system.draw.colourProgram = program(programs, draw);
    system.rise = 0.001f;
    system.minimumPixels = 0.0f;
    system.step = kParticleStepMs;
    system.initialised = 0;
    system.current = 0;
    system.lastTime = 0;
    system.replay = replay;
    return system;
}

ParticleSystem& setEmitter(ParticleSystem& system, Vec3 centre, Vec3 extent) {
    system.centre = centre;
    system.extent = extent;
    return system;
}

// The textures keep their old contents; with initialised at 0 the next simulate call that steps
// passes _w as 1 throughout.
ParticleSystem& resetParticles(ParticleSystem& system) {
    system.initialised = 0;
    system.current = 0;
    system.lastTime = 0;
    return system;
}

// After stepping, the clock is more than one and at most two steps ahead of t, so calling again
// with the same t runs nothing. That normal lead is why only a larger one counts as a jump back.
int32_t simulate(ParticleSystem& system, int32_t t) {
    // The scene time jumped back (a new shot): follow it without a step.
    if (t + 2 * system.step < system.lastTime) {
        system.lastTime = t;
        return 0;
    }
    // What every step of this call shares; the first call's steps all initialise.
    const float firstStep = system.initialised ? 0.0f : 1.0f;
    // Never catch up more than 256 ms.
    int32_t b = system.lastTime;
    // A lag of exactly 256 is still worked off, in 18 steps; at 257 the clock moves to t and only
    // two steps run.
    if (b + kParticleCatchUpMs < t) b = t;
    const RenderTarget target0 = {system.framebuffer[0], 0, 0, system.width, system.rows};
    const RenderTarget target1 = {system.framebuffer[1], 0, 0, system.width, system.rows};
    int32_t steps = 0;
    Material& m = system.simulation;
    while (t + system.step >= b) {
        const TextureHandle source = system.state[system.current];
        // Flipped before the draw, so the pass samples the previous state and never the texture it
        // is writing.
        system.current ^= 1;
        m.uniforms.count = 0;
        UniformList& u = m.uniforms;
        appendScreenQuadUniforms(u);
        appendTargetSizeUniforms(u, system.width, system.rows);
        appendTimeUniforms(u, b);
        appendUniform(u, uniformFloat("_w", firstStep));
        appendUniform(u, uniformFloat("_c", 0.5f));
        appendUniform(u, uniformFloat("_v", system.spawnLevel));
        appendUniform(u, uniformVec2("m_", 0.0015f, system.rise));
        appendUniform(u, uniformVec3("I_", system.extent));
        appendUniform(u, uniformTexture("_V", system.noise));
        appendUniform(u, uniformTexture("s_", source));
        drawMesh(system.device, m, system.current ? target1 : target0, kStateOverlay, system.quad);
        system.initialised = 1;
        b += system.step;
        ++steps;
    }
    system.lastTime = b;
    return steps;
}

void drawParticles(ParticleSystem& system, int32_t t, const RenderTarget& target,
                   const CameraMatrices& camera, const LightSet& lights, const FogParams& fog) {
    Material& m = system.drawMaterial;
    m.program = system.draw.colourProgram;
    m.uniforms.count = 0;
    UniformList& u = m.uniforms;
    appendSurfaceUniforms(u, system.draw);
    // The simulation is not given the centre, so moving the emitter shifts the whole volume
    // without touching the stored state.
    const Mat4 model = mat4Translation(system.centre.x, system.centre.y, system.centre.z);
    appendObjectCameraUniforms(u, camera, model);
    appendLightUniforms(u, lights.ambient, lights.lights, lights.lightCameras, lights.shadowMaps,
                        model);
    appendFogUniforms(u, fog.colour, fog.density);
    appendTimeUniforms(u, t);
    appendUniform(u, uniformFloat("_R", system.radius));
    appendUniform(u, uniformFloat("_k", system.minimumPixels));
    appendTargetSizeUniforms(u, target.width, target.height);
    appendUniform(u, uniformFloat("_s", system.phaseG));
    appendUniform(u, uniformIvec2("_h", system.width, system.rows));
    appendUniform(u, uniformTexture("s_", system.state[system.current]));
    m.blend = {GL_FUNC_ADD, GL_FUNC_ADD, GL_SRC_ALPHA, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA,
               GL_ONE_MINUS_SRC_ALPHA};
    // Nearer geometry still hides particles, but they write no depth, so one sprite's transparent
    // edge cannot cut out another drawn later.
    const RenderState state = {0, GL_LESS, false, false};
    drawMesh(system.device, m, target, state, system.particles);
}

// ---- replay ---------------------------------------------------------------------------------

int32_t advanceParticles(ParticleSystem& system, int32_t t, ParticleFramePrepare prepare,
                         const void* context) {
    int32_t steps = 0;
    const ParticleReplay* replay = system.replay;
    if (replay != nullptr && replay->warmUp) {
        // The passes of a frame run, the state stays as it was.
        const uint8_t initialised = system.initialised, current = system.current;
        const int32_t lastTime = system.lastTime;
        prepare(system, t, context);
        steps = simulate(system, t);
        // Only these three fields are put back, so anything else simulate came to carry from call
        // to call would need saving as well.
        system.initialised = initialised;
        system.current = current;
        system.lastTime = lastTime;
        return steps;
    }
    // The request is read-only here and pending stays set, so a second call for the same t would
    // replay the shot again.
    if (replay != nullptr && replay->pending && replay->sceneTime == t) {
        resetParticles(system);
        // The sequence's frame times, from the frame index so rounding never accumulates.
        for (int64_t i = 0;; ++i) {
            // At 60 fps the offsets are 0, 16, 33, 50 and, at i = 60, exactly 1000, where adding a
            // rounded 16 each time would reach only 960. fps must not be zero.
            const int64_t shown = replay->shotStart + i * 1000 / replay->fps;
            if (shown >= replay->showTime) break;
            const int32_t tau = replay->shotSceneStart + static_cast<int32_t>(shown - replay->shotStart);
            prepare(system, tau, context);
            steps += simulate(system, tau);
        }
    }
    // prepare goes first because simulate reads the spawn level and extent it sets.
    prepare(system, t, context);
    return steps + simulate(system, t);
}
