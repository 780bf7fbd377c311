// The abstract scene: each of the seven scene classes derives from it and renders the complete
// 3D image of one frame into the target. Every scene holds the resources the content build
// shares with all scenes (SceneResources, filled in one place by the scene table) and its own
// lights and medium of the frame.
#pragma once
#include <cstdint>

#include "gpu/camera.h"
#include "gpu/draw.h"
#include "gpu/program.h"
#include "gpu/texture.h"
#include "render/display_config.h"
#include "render/lights.h"
#include "render/particles.h"
#include "render/post.h"
#include "render/queue.h"

// What the content build hands every scene: the device, the draw queue, the programs, the
// targets, the shadow maps, the volumetric pass, the full-screen quad, the noise texture and
// the frame driver's fresh-start request.
struct SceneResources {
    GpuDevice* device = nullptr;
    const DisplayConfig* config = nullptr;
    const ProgramSet* programs = nullptr;
    DrawQueue* queue = nullptr;
    int32_t renderWidth = 0, renderHeight = 0;
    TextureHandle mainDepth = kNoTexture;
    // The two spare colour and depth pairs at the render size, for the water scenes' side passes.
    TextureHandle spareColourA = kNoTexture, spareDepthA = kNoTexture;
    TextureHandle spareColourB = kNoTexture, spareDepthB = kNoTexture;
    FramebufferHandle spareFramebufferA = kWindowFramebuffer;
    FramebufferHandle spareFramebufferB = kWindowFramebuffer;
    ShadowMaps* shadowMaps = nullptr;
    VolumetricPass* volumetric = nullptr;
    GpuMesh quad = {kNoVertexBuffer, 0, 0};  // the full-screen quad
    TextureHandle noise = kNoTexture;  // texture set 0, first texture ("_V")
    const ParticleReplay* particleReplay = nullptr;
};

struct Scene : SceneResources {
    LightSet lights = {};  // of the frame; its shadow maps are the show's moment textures
    FogParams fog = {};    // the medium of the last frame, for whoever looks

    virtual ~Scene() = default;
    // Not meant to be called on the base: ends the process with exit code -1.
    virtual void render(int32_t sceneTime, const CameraState* camera, const RenderTarget* target);
    // The particle part of a frame at sceneTime, nothing drawn: what render does to the
    // scene's particle systems. A sequence's earlier frames replay through it.
    virtual void advanceSceneParticles(int32_t) {}
};

// Hands a scene the shared resources (before its own initialiser runs).
Scene& shareSceneResources(Scene& scene, const SceneResources& resources);
