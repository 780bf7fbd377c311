// The scene pass: surface materials, the shared draw queue with its frustum cull, the fog and
// light records every pass reads, and the three-part object group.
#pragma once
#include <cstdint>

#include "core/math.h"
#include "gpu/camera.h"
#include "gpu/draw.h"
#include "render/texture_sets.h"

// ---- surface materials ----------------------------------------------------------------------

constexpr uint16_t kSurfaceEmissiveTexture = 0x01;
constexpr uint16_t kSurfaceAlbedoTexture = 0x02;
constexpr uint16_t kSurfaceSpecularTexture = 0x04;
constexpr uint16_t kSurfaceRoughnessInSpecular = 0x08;  // with 0x04: roughness in its alpha
constexpr uint16_t kSurfaceNormalMap = 0x10;
constexpr uint16_t kSurfaceHeightMap = 0x20;  // with 0x10: height in the normal map's alpha
constexpr uint16_t kSurfaceOpacity = 0x40;

// A colour, or a texture when the slot's flag is set.
union SurfaceSlot {
    float colour[3];
    TextureHandle texture;
};

// One per kind of object, owned by a scene. A new one is all zero with both programs kNoProgram.
// The fields keep their natural alignment (two bytes of padding after the flags) so that
// references to them stay aligned.
struct SurfaceMaterial {
    SurfaceSlot emissive{};
    SurfaceSlot albedo{};
    SurfaceSlot specular{};
    float roughness = 0.0f;
    TextureHandle normalMap{0};
    float parallaxScale = 0.0f;
    float opacity = 0.0f;
    uint16_t flags = 0;
    ProgramHandle colourProgram = kNoProgram;  // of the colour pass; kNoProgram: not drawn there
    ProgramHandle shadowProgram = kNoProgram;  // of the shadow pass; kNoProgram: casts no shadow
};
static_assert(sizeof(SurfaceMaterial) == 64);

// Albedo, specular-and-roughness and normal-and-height textures of texture set k.
SurfaceMaterial& setTextureSet(SurfaceMaterial& material, TextureSetId set);
SurfaceMaterial& setEmissiveTexture(SurfaceMaterial& material, TextureHandle texture);
SurfaceMaterial& setAlbedoColour(SurfaceMaterial& material, Vec3 rgb);
SurfaceMaterial& setSpecularGrey(SurfaceMaterial& material, float v);
SurfaceMaterial& setRoughness(SurfaceMaterial& material, float r);
SurfaceMaterial& setOpacity(SurfaceMaterial& material, float a);

// The uniforms of the flags' alternatives, in slot order: emissive, albedo, specular (with
// roughness), normal (with parallax depth), opacity.
UniformList& appendSurfaceUniforms(UniformList& list, const SurfaceMaterial& material);

// ---- meshes, fog and lights -----------------------------------------------------------------

// One row of the mesh table: the drawable and its object-space bounding box.
struct MeshSlot {
    GpuMesh mesh;
    Vec3 boundsMin;
    Vec3 boundsMax;
};

// One per scene. colour is also the per-unit transmittance of the medium.
struct FogParams {
    Vec3 colour;
    float density;
    float volumetricIntensity;
    float phaseG;
};

// One per scene: filled by setLights and renderShadowMaps.
struct LightSet {
    Vec3 ambient;
    Light lights[kLightCount];
    CameraMatrices lightCameras[kLightCount];
    const TextureHandle* shadowMaps;  // the five moment textures
};

// ---- draw queue -----------------------------------------------------------------------------

constexpr int32_t kDrawQueueCapacity = 512;

struct DrawQueue {
    GpuDevice* device;
    int32_t count;
    MeshSlot meshes[kDrawQueueCapacity];
    Mat4 models[kDrawQueueCapacity];
    Material colour[kDrawQueueCapacity];
    Material shadow[kDrawQueueCapacity];
    Material working;
};

// One heap block, constructed and reset (device set, count 0, every material emptied); the
// show frees it at teardown.
DrawQueue* createDrawQueue(GpuDevice* device);
DrawQueue* queueReset(DrawQueue* queue);
// Builds the item's colour and shadow materials from the surface (not blended; a caller may
// set a blend on the item afterwards, for that item only), copies mesh and matrix and returns
// the item's index. At most kDrawQueueCapacity items per frame (not checked).
int32_t queueAdd(DrawQueue* queue, const SurfaceMaterial& material, const MeshSlot& mesh,
                 const Mat4& model);
// The "_g" of a pass without a clip plane: dot(v, 0) + 1 > 0 keeps every vertex.
constexpr Vec4 kKeepEverything = {0.0f, 0.0f, 0.0f, -1.0f};

// Draws every item in queue order: skipped when its material for the pass has no program or its
// box lies outside the camera's frustum.
void queueDraw(DrawQueue* queue, int32_t timeMs, const RenderTarget& target,
               const RenderState& state, const CameraMatrices& camera, const Vec4* clipPlane,
               const LightSet& lights, const FogParams& fog, bool shadowPass);

// The frustum test of queueDraw: false when the box lies wholly outside one of the six planes of
// mvp (normalised, tested at the box corner farthest along each plane's normal).
bool boxInFrustum(const Mat4& mvp, Vec3 boxMin, Vec3 boxMax);

// ---- object group ---------------------------------------------------------------------------

struct ObjectPart {
    const MeshSlot* mesh;
    SurfaceMaterial material;
};

// Three meshes with three materials under one model matrix (the vessel with its lamps).
struct ObjectGroup {
    ObjectPart parts[3];
};

// Queues the three parts in order and adds "_o" = emissive to the third item's colour material.
void drawObjectGroup(const ObjectGroup& group, Vec3 emissive, DrawQueue* queue,
                     const Mat4& model);
