// GPU particle systems: every particle's state lives in a floating-point texture (xyz position,
// w size factor or activity), advanced by a full-screen pass at a fixed 16 ms step and drawn as
// camera-facing instanced quads whose vertex program reads the state. Nothing about the
// particles lives on the CPU.
#pragma once
#include <cstdint>

#include "core/math.h"
#include "gpu/camera.h"
#include "gpu/draw.h"
#include "gpu/program.h"
#include "render/queue.h"

constexpr int32_t kParticleStateWidth = 512;
constexpr int32_t kParticleStepMs = 16;
// A simulate call never catches up more than this; beyond, it restarts from t.
constexpr int32_t kParticleCatchUpMs = 256;


// A frame that starts afresh: before it, each system goes back to its state at creation and
// the frame loop's simulate calls are replayed, at the sequence's frame rate, from the shot's
// first frame on. The frame driver fills it for the one frame it asks for.
struct ParticleReplay {
    bool pending;
    int32_t sceneTime;       // of the frame that replays
    int32_t showTime;
    int32_t shotStart;       // show time of the shot's first frame
    int32_t shotSceneStart;  // scene time of that frame
    int32_t fps;
    bool warmUp;  // frames that only prepare the driver: the systems' clocks keep their state
};

struct ParticleSystem {
    float radius;       // "_R", base particle size
    float phaseG;       // "_s", phase anisotropy of the particles' lighting
    float rise;         // per-step rise, second component of "m_"
    float spawnLevel;   // "_v": height above which bubbles are released
    // "_k": smallest on-screen diameter in pixels (0: none). A smaller sprite is drawn at this
    // size with its opacity scaled by the area it really covers, so sub-pixel particles read as
    // faint dots instead of flickering on and off between pixels.
    float minimumPixels;
    Material simulation;
    SurfaceMaterial draw;  // colour "_j" and opacity "_P"
    GpuDevice* device;
    int32_t width, rows;   // state texture size: 512 x ceil(capacity / 512)
    TextureHandle noise;   // texture set 0, slot 0
    GpuMesh quad;          // the full-screen quad of the simulation pass
    GpuMesh particles;     // the same quad with one instance per particle
    TextureHandle state[2];  // RGBA32F
    FramebufferHandle framebuffer[2];
    uint8_t initialised;   // the first step has run
    uint8_t current;       // which state texture holds the latest step
    int32_t step;          // ms
    int32_t lastTime;      // the simulation clock (ms)
    Vec3 centre;           // placement of the particle volume
    Vec3 extent;           // "I_": half-size of the default simulation's wrap box
    Material drawMaterial; // rebuilt by every draw
    const ParticleReplay* replay;  // the frame driver's request; null: the state always carries on
};

// Width 512, rows (capacity + 511) / 512, the two state textures and their framebuffers, the
// given programs (by default the drifting motes'; scene 1 has bubbles), rise 0.001, step 16,
// lastTime 0; replay is where the frame driver asks for fresh starts (may be null).
ParticleSystem& initParticles(ParticleSystem& system, int32_t capacity, GpuDevice* device,
                              const GpuMesh& quad, const ProgramSet& programs,
                              const ParticleReplay* replay,
                              ProgramId simulation = ProgramId::ParticleStep,
                              ProgramId draw = ProgramId::ParticleMotes);
ParticleSystem& setEmitter(ParticleSystem& system, Vec3 centre, Vec3 extent);

// Advances the state to scene time t in 16 ms steps. A clock more than two steps ahead of t
// (the scene time jumped back) restarts at t without a step; a clock behind by more than 256 ms
// restarts at t. Returns the number of steps run.
int32_t simulate(ParticleSystem& system, int32_t t);

// All particles, lit, alpha-blended without depth writes, into target.
void drawParticles(ParticleSystem& system, int32_t t, const RenderTarget& target,
                   const CameraMatrices& camera, const LightSet& lights, const FogParams& fog);

// ---- replay of a fresh start ----------------------------------------------------------------
//
// Particle state is the one thing a frame does not compute from its time alone. A frame at a
// single time (the offline renderer, a seek) is rendered as the frame of a sequence that started
// at the frame's shot; the frame driver asks for it (requestFreshStart) and the scenes' simulate
// calls go through advanceParticles, which carries the replay out.

// What a scene does with its system each frame before simulating: sets the emitter and the
// spawn level for scene time t. Called for every replayed frame too.
using ParticleFramePrepare = void (*)(ParticleSystem& system, int32_t t, const void* context);

// The scene's simulate: with system.replay pending for this scene time, first the state is reset and
// the earlier frames of the shot are replayed (prepare, simulate), then prepare and simulate at
// t as every frame does. Returns the steps run.
int32_t advanceParticles(ParticleSystem& system, int32_t t, ParticleFramePrepare prepare,
                         const void* context);

// Back to the state at creation: no step run, clock 0.
ParticleSystem& resetParticles(ParticleSystem& system);
