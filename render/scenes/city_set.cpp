/*
 * Queues the city's draws at the placement the caller passes, rebuilding the same layout on each
 * call. initCitySet must run first, since it fills in the materials and mesh slot addresses that
 * the two queueing functions use. queueCity places the centre piece, then gives queueCityBlock a
 * ring position and one generator shared by both rings, so the props on a block depend on how many
 * draws the blocks before it used.
 */
#include "render/scenes/city_set.h"

#include "render/loader.h"
#include "render/scenes/scene_helpers.h"

namespace {

RigidTransform T(float x, float y, float z) { return rigidFromTranslation({x, y, z}); }
RigidTransform Ry(float a) { return rigidFromAxisAngle(a, 0.0f, 1.0f, 0.0f); }
RigidTransform Rz(float a) { return rigidFromAxisAngle(a, 0.0f, 0.0f, 1.0f); }

// a o b, b applied first.
RigidTransform operator*(RigidTransform a, const RigidTransform& b) { return compose(a, b); }

void add(DrawQueue* queue, const SurfaceMaterial& material, const MeshSlot* mesh,
         const RigidTransform& placement) {
    queueAdd(queue, material, *mesh, toMatrix(placement));
}

}  // namespace

CitySet& initCitySet(CitySet& set, const ProgramSet& programs) {
    // Every city material casts its shadow with the moments program.
    const auto material = [&programs](ProgramId colour, TextureSetId texture, float parallax) {
        return texturedMaterial(programs, colour, ProgramId::Moments, texture, parallax);
    };
    set.baseMaterial = material(ProgramId::LitTextured, TextureSetId::CellStone, 0.0125f);
    set.trimMaterial = material(ProgramId::LitTextured, TextureSetId::Fluted, 0.02f);
    set.greenMaterial = material(ProgramId::LitTextured, TextureSetId::Gold, 0.02f);
    set.stoneMaterial = material(ProgramId::LitTextured, TextureSetId::StoneBricks, 0.02f);
    set.glowMaterial = material(ProgramId::LitGlow, TextureSetId::FlutedGlow, 0.0f);
    set.blockMaterial = material(ProgramId::LitTextured, TextureSetId::Bricks, 0.025f);
    set.pedestal = &meshSlot(MeshId::StackedPedestal);
    set.platform = &meshSlot(MeshId::SteppedPlatform);
    set.vessels = &meshSlot(MeshId::TurnedVessels);
    set.building = &meshSlot(MeshId::Building);
    set.postRectangle = &meshSlot(MeshId::PostRectangle);
    set.railings = &meshSlot(MeshId::RailingRow);
    set.plantRing = &meshSlot(MeshId::PlantRing);
    set.village = &meshSlot(MeshId::Village);
    set.base = &meshSlot(MeshId::Barrel);
    set.staircase = &meshSlot(MeshId::Staircase);
    set.plantRow = &meshSlot(MeshId::PlantRow);
    set.column = &meshSlot(MeshId::TallColumnShort);
    set.arcade = &meshSlot(MeshId::Arcade);
    set.block = &meshSlot(MeshId::CityBlock);
    set.blockPosts = &meshSlot(MeshId::CityBlockPosts);
    set.noise = textureSetTexture(TextureSetId::Noise, TextureOutput::Albedo);
    return set;
}

// The number of draws varies: a temple forced by templeFlag takes none, a temple by chance stops
// after the first, and without ringFlag the && skips the platform draw. Adding, dropping or
// reordering an rngChance call therefore changes later blocks as well as this one.
void queueCityBlock(const CitySet& set, DrawQueue* queue, const RigidTransform& k, Rng& rng,
                    bool ringFlag, bool templeFlag) {
    RigidTransform q;
    if (templeFlag) {
        // The turn of pi / 4 is applied first and the shift second, so the temple turns about its
        // own origin and lands at (20, 0, -40) in the block's frame.
        q = T(20.0f, 0.0f, -40.0f) * Ry(kPi / 4.0f);
    } else if (rngChance(rng, 0.01f)) {
        q = T(30.0f, 0.0f, -40.0f);
    } else {
        add(queue, set.blockMaterial, set.village, k);
        if (ringFlag && !rngChance(rng, 0.9f))
            add(queue, set.stoneMaterial, set.platform, k * T(90.0f, 0.0f, 72.0f));
        if (rngChance(rng, 0.4f)) {
            add(queue, set.blockMaterial, set.railings, k * T(60.0f, 0.7f, 6.0f));
            add(queue, set.blockMaterial, set.railings, k * T(60.0f, 0.7f, 10.0f));
        }
        if (rngChance(rng, 0.6f)) {
            add(queue, set.stoneMaterial, set.vessels, k * T(80.0f, 0.0f, 20.0f) * Ry(kPi));
            add(queue, set.stoneMaterial, set.plantRing, k * T(80.0f, 2.55f, 20.0f));
        }
        if (rngChance(rng, 1.0f))
            add(queue, set.stoneMaterial, set.pedestal, k * T(103.0f, 0.0f, 13.0f));
        return;
    }
    add(queue, set.stoneMaterial, set.building, k * q);
    add(queue, set.trimMaterial, set.postRectangle, k * q);
}

void queueCity(const CitySet& set, DrawQueue* queue, const RigidTransform& b) {
    const RigidTransform centre = b * T(33.0f, 61.5f, 80.0f) * Ry(kPi);
    add(queue, set.stoneMaterial, set.block, centre);
    // queueAdd returns the entry's position in queue->colour, which is how the uniform below
    // reaches this one draw without touching the shared glow material.
    const int32_t posts = queueAdd(queue, set.glowMaterial, *set.blockPosts, toMatrix(centre));
    // The glow reads the noise table; without it the sampler would fall back to unit 0.
    appendUniform(queue->colour[posts].uniforms, uniformTexture("_V", set.noise));

    add(queue, set.greenMaterial, set.plantRow, b * T(-3.0f, 85.75f, 68.75f) * Ry(kPi / 2.0f));
    add(queue, set.greenMaterial, set.column, b * T(-4.5f, 92.25f, 69.375f) * Rz(0.69813174f));
    add(queue, set.greenMaterial, set.column, b * T(-2.5f, 92.25f, 69.25f) * Rz(-0.69813174f));
    add(queue, set.stoneMaterial, set.staircase, b * T(-40.0f, 0.25f, 190.0f) * Ry(-0.2617994f));

    const RigidTransform p = b * T(0.0f, -0.25f, 0.0f);
    // Seeding inside the call gives the same city each time; a generator kept between calls would
    // reshuffle the blocks from frame to frame.
    Rng rng{0};
    for (int32_t i = 0; i < kCityInnerBlocks; ++i) {
        // Twelve steps of 30 degrees, offset by 0.21 rad: block 3 stands at 1.571 + 0.21 = 1.781
        // rad. The shift along x is applied before the turn, which puts the blocks on a circle of
        // radius 200 with their x axes pointing outwards.
        const float angle = static_cast<float>(i) * 2.0f * kPi / 12.0f + 0.21f;
        queueCityBlock(set, queue, p * Ry(angle) * T(200.0f, 0.0f, 0.0f), rng, true, false);
    }
    for (int32_t i = 0; i < kCityOuterBlocks; ++i) {
        const float angle = static_cast<float>(i) * 2.0f * kPi / 18.0f;
        // The forced temple at index 12 stands at 240 degrees and uses no draw, so block 13 starts
        // on the number block 12 would have taken.
        queueCityBlock(set, queue, p * Ry(angle) * T(310.0f, 0.0f, 0.0f), rng, false,
                       i == kCityTempleBlock);
    }
    for (int32_t i = 0; i < kCityArcades; ++i) {
        const float angle = static_cast<float>(i) * 2.0f * kPi / 7.0f;
        add(queue, set.blockMaterial, set.arcade, p * Ry(angle) * T(0.0f, 0.0f, 550.0f));
    }
    add(queue, set.baseMaterial, set.base, b * T(0.0f, -0.1f, 0.0f));
}
