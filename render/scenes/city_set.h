// The city layout shared by scene 5 (the city) and scene 7 (the rising city): a central block
// with towers and glowing posts, two rings of blocks laid out by one generator seeded 0, seven
// arcades and the circular base.
#pragma once
#include <cstdint>

#include "core/math.h"
#include "core/random.h"
#include "gpu/program.h"
#include "render/queue.h"

struct CitySet {
    SurfaceMaterial baseMaterial;   // texture set 9
    SurfaceMaterial trimMaterial;   // texture set 10
    SurfaceMaterial greenMaterial;  // texture set 11
    SurfaceMaterial stoneMaterial;  // texture set 7
    SurfaceMaterial glowMaterial;   // texture set 12, the glow program
    SurfaceMaterial blockMaterial;  // texture set 13
    const MeshSlot* pedestal;       // stacked pedestal
    const MeshSlot* platform;       // circular stepped platform ringed by posts
    const MeshSlot* vessels;        // two turned vessels
    const MeshSlot* building;       // the temple's building
    const MeshSlot* postRectangle;  // the temple's posts
    const MeshSlot* railings;       // four railing sections in a row
    const MeshSlot* plantRing;
    const MeshSlot* village;        // small houses in 20 clusters
    const MeshSlot* base;           // barrel 440 x 0.25 x 440
    const MeshSlot* staircase;
    const MeshSlot* plantRow;
    const MeshSlot* column;         // tall column, parameter 100
    const MeshSlot* arcade;         // ruined arcade in two tiers
    const MeshSlot* block;          // the central city block
    const MeshSlot* blockPosts;     // its post arrays (drawn with the glow)
    TextureHandle noise;            // texture set 0, first texture: "_V" of the glow program
};

CitySet& initCitySet(CitySet& set, const ProgramSet& programs);

// The whole city at placement b, in queue order: the central block and its posts, the plants and
// columns on it, the staircase, 12 inner and 18 outer blocks from one generator seeded 0, the
// arcades and the base.
void queueCity(const CitySet& set, DrawQueue* queue, const RigidTransform& b);

// One block at placement k. A temple (building and posts) when templeFlag is set or, for the
// others, when the first draw is below 0.01; otherwise the village with the platform (ring
// blocks only), railings, vessels with plants and a pedestal as the draws decide.
void queueCityBlock(const CitySet& set, DrawQueue* queue, const RigidTransform& k, Rng& rng,
                    bool ringFlag, bool templeFlag);

constexpr int32_t kCityInnerBlocks = 12;
constexpr int32_t kCityOuterBlocks = 18;
constexpr int32_t kCityTempleBlock = 12;  // outer block that is always a temple
constexpr int32_t kCityArcades = 7;
