// Where the seven scene classes plug into the content build: construction of scene number 1..7
// and its initialiser with what the build hands every scene.
#pragma once
#include <cstdint>

#include "gpu/draw.h"
#include "gpu/program.h"
#include "render/lights.h"
#include "render/particles.h"
#include "render/post.h"
#include "render/queue.h"
#include "render/display_config.h"

struct Scene;

// What the content build hands the scene initialisers. Scenes 1 and 7 also take the config,
// the spare pairs (colour index followed by depth index) and their framebuffers.
struct SceneInit {
    const DisplayConfig* config;
    DrawQueue* queue;
    const ProgramSet* programs;
    int32_t mainDepth;
    ShadowMaps* shadowMaps;
    VolumetricPass* volumetric;
    const GpuMesh* quad;
    GpuDevice* device;
    const int32_t* pairA;
    const int32_t* pairB;
    int32_t framebufferA, framebufferB;
    const ParticleReplay* particleReplay;  // the frame driver's fresh-start request
};

// A new heap object of the scene's own class (a stand-in until the class lands).
Scene* constructScene(int32_t sceneNumber, GpuDevice* device);
// Runs the scene class's initialiser.
void initScene(int32_t sceneNumber, Scene* scene, const SceneInit& init);
