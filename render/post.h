// Post-processing: the separable blur chain (bloom, shadow maps, volumetric light), light
// streaks, the composite with tone curve and grading, antialiasing with dither, the stretched
// copy to the window, and the volumetric light pass scenes add before they return.
#pragma once
#include <cstdint>

#include "gpu/draw.h"
#include "gpu/program.h"
#include "render/queue.h"

// Two textures and their framebuffers; a blur ping-pongs between them and ends in texture A.
struct BlurChain {
    GpuDevice* device;
    int32_t width, height;
    GpuMesh quad;
    Material material;  // the blur program
    TextureHandle textureA, textureB;
    FramebufferHandle framebufferA, framebufferB;
};

// Each texture is taken as given, or created (width x height of `kind`) when it is kNoTexture.
BlurChain& initBlurChain(BlurChain& chain, GpuDevice* device, int32_t width, int32_t height,
                         const GpuMesh& quad, ProgramHandle program, TextureHandle textureA,
                         TextureHandle textureB, int32_t kind);
// Iteration i blurs horizontally into B (from source when i = 0, else from A) with a step of
// i + 1 texels while i < countH, then vertically back into A while i < countV (a step of 0
// otherwise). The result is in texture A; a source equal to A blurs in place. Passes of step 0
// after the first only copy and are skipped (the same picture up to the rounding of a copy).
BlurChain& blurIterations(BlurChain& chain, TextureHandle source, int32_t countH,
                          int32_t countV);
// The same with further uniforms added to every pass (the depth-aware blur's depth and planes).
BlurChain& blurIterations(BlurChain& chain, TextureHandle source, int32_t countH,
                          int32_t countV, const UniformList* extra);

// Three pairs: H (horizontal result), V (vertical result), T (scratch).
constexpr int kStreakPairH = 0;
constexpr int kStreakPairV = 1;
constexpr int kStreakPairT = 2;

struct StreakPass {
    GpuDevice* device;
    int32_t width, height;  // half the render size
    int32_t levels;
    GpuMesh quad;
    Material material;
    TextureHandle first[3], second[3];  // colour attachments 0 and 1 of each pair
    FramebufferHandle framebuffer[3];
};

struct CompositePass {
    GpuDevice* device;
    int32_t width, height;
    GpuMesh quad;
    Material material;
    TextureHandle texture;  // RGBA8, luma in alpha
    FramebufferHandle framebuffer;
};

struct AntialiasPass {
    GpuDevice* device;
    int32_t width, height;
    GpuMesh quad;
    Material material;
    TextureHandle texture;
    FramebufferHandle framebuffer;
    TextureHandle noise;  // texture set 0, slot 0
};

struct PostChain {
    GpuDevice* device;
    int32_t windowWidth, windowHeight;
    BlurChain bloom;  // half size
    StreakPass streaks;
    CompositePass composite;
    AntialiasPass antialias;
    GpuMesh quad;
    Material copy;
};

// Smallest n >= 1 with 4^n >= halfWidth: each streak level reaches four times farther.
int32_t streakLevels(int32_t halfWidth);

PostChain& initPostChain(PostChain& post, GpuDevice* device, const GpuMesh& quad,
                         const ProgramSet& programs, int32_t width, int32_t height,
                         int32_t windowWidth, int32_t windowHeight);
// Bloom, streaks, composite, antialias, then the copy stretched over the window.
void runPostChain(PostChain& post, int32_t timeMs, TextureHandle sceneColour, Vec3 bloomWeight,
                  Vec3 tintH, Vec3 tintV, Vec3 streakWeight, Vec3 lift, Vec3 gamma, Vec3 gain);

// ---- volumetric light -----------------------------------------------------------------------

struct VolumetricPass {
    GpuDevice* device;
    int32_t width, height;  // full render size
    int32_t steps;
    TextureHandle noise;
    GpuMesh quad;
    Material march;
    Material add;  // additive copy
    TextureHandle lightTexture;  // half size
    FramebufferHandle lightFramebuffer;
    BlurChain blur;  // depth-aware, texture A = the light texture
};

VolumetricPass& initVolumetric(VolumetricPass& vol, GpuDevice* device, int32_t width,
                               int32_t height, int32_t steps, const GpuMesh& quad,
                               const ProgramSet& programs);
// Marches the five lights at half size, blurs depth-aware and adds the result onto target.
void renderVolumetric(const LightSet& lights, VolumetricPass& vol, int32_t timeMs,
                      const RenderTarget& target, TextureHandle sceneDepth,
                      const CameraMatrices& camera, float farPlane, const FogParams& fog);
