// The show: the one object that owns everything the frame loop draws. The main sequence
// constructs it with the GPU device, builds all content once behind the loading bar, asks for
// one frame per show time and tears it down at the end.
#pragma once
#include <cstdint>

#include "core/array.h"
#include "gpu/camera.h"
#include "gpu/program.h"
#include "mesh/mesh.h"
#include "render/frame.h"
#include "render/lights.h"
#include "render/particles.h"
#include "render/post.h"
#include "render/queue.h"
#include "render/scene.h"
#include "render/display_config.h"

struct Scene;

struct Show {
    GpuDevice* device;
    DrawQueue* drawQueue;
    MeshPool meshPool;  // the 32 scratch meshes every object builder uses
    ProgramSet programs;
    int32_t renderWidth, renderHeight;
    Array<Shot> shots;
    CameraState camera;  // of the current frame
    Shot* currentShot;
    TextureHandle mainColour, mainDepth;
    FramebufferHandle mainFramebuffer;
    TextureHandle spareColourA, spareDepthA, spareColourB, spareDepthB;
    FramebufferHandle spareFramebufferA, spareFramebufferB;
    ShadowMaps shadowMaps;
    VolumetricPass volumetric;
    PostChain post;
    Scene* scenes[kSceneCount];  // by number: scenes[n - 1] is scene n
    GpuMesh quad;                // the full-screen quad
    DisplayConfig config;        // as handed to the build
    ParticleReplay particleReplay;  // a fresh start asked for the next frame (requestFreshStart)
};

// Stores the device and sets up the empty records; creates no GPU object. The show lives on
// the heap for the whole run.
Show* createShow(GpuDevice* device);
// The content build: 91 loading-bar ticks, every GPU object of the run, the scenes initialised.
Show* buildContent(Show* show, const DisplayConfig* config);
// What the show shares with every scene (after the build's targets, post chain, shadow maps and
// volumetric pass exist).
SceneResources sceneResources(Show* show);
// Draws the frame for show time t (ms) into the window (the main loop swaps).
void renderFrame(Show* show, int32_t t);
// Releases the uniform lists of the post chain, volumetric pass and shadow maps, the shot array,
// the scratch meshes, the scenes, the draw queue and the show itself. GPU objects stay with the
// device.
void destroyShow(Show* show);
