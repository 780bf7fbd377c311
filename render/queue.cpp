/*
 * Turns surface descriptions into uniform lists and draws the queued objects that a camera can
 * see. The setters store a value and adjust the flags that say how to read it; queueAdd expands
 * the result into one colour and one shadow material per item. queueDraw then culls each item,
 * completes a working copy with the uniforms of the pass and draws it. One filled queue can serve
 * several passes with different cameras, and queueReset must come before the items of the next
 * frame.
 */
#include "render/queue.h"

#include <cmath>
#include <new>

#include "core/memory.h"
#include "render/loader.h"

// ---- surface materials ----------------------------------------------------------------------

SurfaceMaterial& setTextureSet(SurfaceMaterial& material, TextureSetId set) {
    // Leaves parallaxScale and roughness alone. On a new material the flags become 0x3e, which
    // appendSurfaceUniforms turns into "_n", "_l", "h_", "_N" and "_Q".
    material.albedo.texture = textureSetTexture(set, TextureOutput::Albedo);
    material.specular.texture = textureSetTexture(set, TextureOutput::SpecularRoughness);
    material.normalMap = textureSetTexture(set, TextureOutput::NormalHeight);
    material.flags |= kSurfaceAlbedoTexture | kSurfaceSpecularTexture |
                      kSurfaceRoughnessInSpecular | kSurfaceNormalMap | kSurfaceHeightMap;
    return material;
}

SurfaceMaterial& setEmissiveTexture(SurfaceMaterial& material, TextureHandle texture) {
    // Shares storage with the emissive colour, so the colour is overwritten and the flag must
    // change with it.
    material.emissive.texture = texture;
    material.flags |= kSurfaceEmissiveTexture;
    return material;
}

static void setColour(SurfaceSlot& slot, Vec3 rgb) {
    slot.colour[0] = rgb.x;
    slot.colour[1] = rgb.y;
    slot.colour[2] = rgb.z;
}

SurfaceMaterial& setAlbedoColour(SurfaceMaterial& material, Vec3 rgb) {
    setColour(material.albedo, rgb);
    // The slot now holds floats; with the flag still set they would be read as a texture handle.
    // The normal map stays in use.
    material.flags &= static_cast<uint16_t>(~kSurfaceAlbedoTexture);
    return material;
}

SurfaceMaterial& setSpecularGrey(SurfaceMaterial& material, float v) {
    setColour(material.specular, {v, v, v});
    // Both bits go, since without a specular texture there is no alpha to take roughness from. The
    // roughness field is sent instead.
    material.flags &=
        static_cast<uint16_t>(~(kSurfaceSpecularTexture | kSurfaceRoughnessInSpecular));
    return material;
}

SurfaceMaterial& setRoughness(SurfaceMaterial& material, float r) {
    material.roughness = r;
    // Keeps the specular texture but sends roughness as a number. Call it after setTextureSet,
    // which sets this bit again.
    material.flags &= static_cast<uint16_t>(~kSurfaceRoughnessInSpecular);
    return material;
}

SurfaceMaterial& setOpacity(SurfaceMaterial& material, float a) {
    material.opacity = a;
    // Only makes the "_P" uniform appear. Blending is set separately on the queued item.
    material.flags |= kSurfaceOpacity;
    return material;
}

static Uniform colourUniform(const char* name, const SurfaceSlot& slot) {
    return uniformVec3(name, slot.colour[0], slot.colour[1], slot.colour[2]);
}

// Each alternative has its own uniform name, so the flags have to suit the program in use.
// Clearing kSurfaceRoughnessInSpecular, for example, replaces "h_" with "l_" and "b_".
UniformList& appendSurfaceUniforms(UniformList& list, const SurfaceMaterial& m) {
    const uint16_t f = m.flags;
    if (f & kSurfaceEmissiveTexture)
        appendUniform(list, uniformTexture("_p", m.emissive.texture));
    else
        appendUniform(list, colourUniform("_n", m.emissive));

    if (f & kSurfaceAlbedoTexture)
        appendUniform(list, uniformTexture("_l", m.albedo.texture));
    else
        appendUniform(list, colourUniform("_j", m.albedo));

    if (f & kSurfaceSpecularTexture) {
        if (f & kSurfaceRoughnessInSpecular) {
            appendUniform(list, uniformTexture("h_", m.specular.texture));
        } else {
            appendUniform(list, uniformTexture("l_", m.specular.texture));
            appendUniform(list, uniformFloat("b_", m.roughness));
        }
    } else {
        appendUniform(list, colourUniform("j_", m.specular));
        appendUniform(list, uniformFloat("b_", m.roughness));
    }

    if (f & kSurfaceNormalMap) {
        if (f & kSurfaceHeightMap) {
            appendUniform(list, uniformTexture("_N", m.normalMap));
            appendUniform(list, uniformFloat("_Q", m.parallaxScale));
        } else {
            appendUniform(list, uniformTexture("_O", m.normalMap));
        }
    }

    if (f & kSurfaceOpacity) appendUniform(list, uniformFloat("_P", m.opacity));
    return list;
}

// ---- draw queue -----------------------------------------------------------------------------

DrawQueue* createDrawQueue(GpuDevice* device) {
    void* block = heapAllocate(sizeof(DrawQueue));
    // Constructing in place leaves plain fields such as count without a value, so the device is
    // set and queueReset called before the queue is handed out.
    auto* queue = new (block) DrawQueue;  // every material starts empty
    queue->device = device;
    return queueReset(queue);
}

DrawQueue* queueReset(DrawQueue* queue) {
    // Old items stay in memory; queueAdd rebuilds a slot when it is used again.
    queue->count = 0;
    return queue;
}

static void buildItemMaterial(Material& out, const SurfaceMaterial& surface,
                              ProgramHandle program) {
    out.uniforms.count = 0;
    out.program = program;
    // Slots are reused from frame to frame and scene to scene: a blend set on an earlier item
    // in this slot must not carry over.
    out.blend = kBlendOff;
    appendSurfaceUniforms(out.uniforms, surface);
}

int32_t queueAdd(DrawQueue* queue, const SurfaceMaterial& material, const MeshSlot& mesh,
                 const Mat4& model) {
    const int32_t i = queue->count;
    // Both materials are built even when a program is kNoProgram; queueDraw skips those later.
    buildItemMaterial(queue->colour[i], material, material.colourProgram);
    buildItemMaterial(queue->shadow[i], material, material.shadowProgram);
    queue->meshes[i] = mesh;
    queue->models[i] = model;
    ++queue->count;
    return i;
}

// Row r of a column-major matrix.
static Vec4 matrixRow(const Mat4& m, int r) { return {m.m[r], m.m[4 + r], m.m[8 + r], m.m[12 + r]}; }

// Works in object space, because mvp includes the model matrix. A box outside the frustum but not
// wholly beyond a single plane still passes, which costs a draw but loses no visible object.
bool boxInFrustum(const Mat4& mvp, Vec3 boxMin, Vec3 boxMax) {
    const Vec4 w = matrixRow(mvp, 3);
    for (int axis = 0; axis < 3; ++axis) {
        const Vec4 r = matrixRow(mvp, axis);
        for (int side = 0; side < 2; ++side) {
            // The sum gives the plane at -w and the difference the one at +w. With an identity mvp
            // and a box from x = 2 to 3, the second is (-1, 0, 0, 1); its corner has x = 2, giving
            // -2 + 1 = -1, so the box is rejected.
            Vec4 plane = side == 0 ? w + r : w - r;
            const float len = length(xyz(plane));
            plane = plane / len;
            const Vec3 corner = {plane.x > 0.0f ? boxMax.x : boxMin.x,
                                 plane.y > 0.0f ? boxMax.y : boxMin.y,
                                 plane.z > 0.0f ? boxMax.z : boxMin.z};
            if (dot(xyz(plane), corner) + plane.w < 0.0f) return false;
        }
    }
    return true;
}

void queueDraw(DrawQueue* queue, int32_t timeMs, const RenderTarget& target,
               const RenderState& state, const CameraMatrices& camera, const Vec4* clipPlane,
               const LightSet& lights, const FogParams& fog, bool shadowPass) {
    Material& working = queue->working;
    for (int32_t i = 0; i < queue->count; ++i) {
        // The uniforms below go onto the working material, so the queued item's list does not grow
        // and can be drawn again by another pass.
        working = shadowPass ? queue->shadow[i] : queue->colour[i];
        if (working.program == kNoProgram) continue;
        const MeshSlot& slot = queue->meshes[i];
        const Mat4& model = queue->models[i];
        // Uses this pass's camera, so an object hidden from the viewer can still cast a shadow.
        if (!boxInFrustum(camera.viewProjection * model, slot.boundsMin, slot.boundsMax)) continue;

        UniformList& u = working.uniforms;
        appendTimeUniforms(u, timeMs);
        appendObjectCameraUniforms(u, camera, model);
        if (!shadowPass)
            appendLightUniforms(u, lights.ambient, lights.lights, lights.lightCameras,
                                lights.shadowMaps, model);
        appendFogUniforms(u, fog.colour, fog.density);
        // Without a plane the clip distance is switched off, but llvmpipe still clips by the
        // last "_g" a program was given; a plane that keeps everything makes that harmless.
        appendUniform(u, uniformVec4("_g", clipPlane ? *clipPlane : kKeepEverything));
        drawMesh(queue->device, working, target, state, slot.mesh);
    }
}

// ---- object group ---------------------------------------------------------------------------

void drawObjectGroup(const ObjectGroup& group, Vec3 emissive, DrawQueue* queue,
                     const Mat4& model) {
    int32_t last = 0;
    for (const ObjectPart& part : group.parts) last = queueAdd(queue, part.material, *part.mesh, model);
    // Must follow queueAdd, which empties the list. The shadow material does not get this uniform.
    appendUniform(queue->colour[last].uniforms, uniformVec3("_o", emissive));
}
