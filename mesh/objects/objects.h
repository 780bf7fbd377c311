// The 39 mesh slots of the show: one builder per slot (output mesh, scratch pool) and the mesh
// table the loader walks, with the GPU vertex layout of each row.
#pragma once

#include <cstdint>

#include "core/random.h"
#include "mesh/mesh.h"

constexpr int32_t kMeshSlotCount = 39;

// The mesh slots by name (the slot numbers of the mesh table), after their builders below.
enum class MeshId : int32_t {
    GroundDisc, VesselBody, DetailPartsA, DetailPartsB, CylindersAndArm,   // 0-4
    RoundedBody, Tubes, TurnedParts, PoolDisc, StackedPedestal,            // 5-9
    SteppedPlatform, TurnedVessels, TerrainBasinLow, ArmedObject, Building,  // 10-14
    PostRectangle, RailingRow, PlantRing, Village, Barrel,                 // 15-19
    Staircase, PlantRow, TallColumnShort, Arcade, CityBlock,               // 20-24
    CityBlockPosts, TerrainBasinHigh, Slab, RimmedDisc, Railing,           // 25-29
    Figure, DoubleCube, TallColumnLong, Rocks, ValleyTerrain,              // 30-34
    Column, ShardsDense, ShardsWide, LongSlab,                             // 35-38
};
static_assert(static_cast<int32_t>(MeshId::LongSlab) + 1 == kMeshSlotCount);

// One row of the mesh table: the builder, the layout its vertices are packed into, the number
// of vertex attributes of that layout and its stride in bytes.
struct MeshTableRow {
    MeshBuilder builder;
    VertexLayout layout;
    int32_t attributeCount;
    int32_t vertexStride;
    const char* name;  // what the slot holds, for tools and logs
};

// Row of slot 0..38.
const MeshTableRow& meshTableRow(int32_t slot);

// Builders, one per slot; shared parameterised builders appear once per slot.
void buildGroundDisc(Mesh& output, MeshPool& pool);          // 0
void buildVesselBody(Mesh& output, MeshPool& pool);          // 1
void buildDetailPartsA(Mesh& output, MeshPool& pool);        // 2
void buildDetailPartsB(Mesh& output, MeshPool& pool);        // 3
void buildCylindersAndArm(Mesh& output, MeshPool& pool);     // 4
void buildRoundedBody(Mesh& output, MeshPool& pool);         // 5
void buildTubes(Mesh& output, MeshPool& pool);               // 6
void buildTurnedParts(Mesh& output, MeshPool& pool);         // 7
void buildPoolDisc(Mesh& output, MeshPool& pool);            // 8
void buildStackedPedestal(Mesh& output, MeshPool& pool);     // 9
void buildSteppedPlatform(Mesh& output, MeshPool& pool);     // 10
void buildTurnedVessels(Mesh& output, MeshPool& pool);       // 11
void buildTerrainBasinLow(Mesh& output, MeshPool& pool);     // 12
void buildArmedObject(Mesh& output, MeshPool& pool);         // 13
void buildBuilding(Mesh& output, MeshPool& pool);            // 14
void buildPostRectangle(Mesh& output, MeshPool& pool);       // 15
void buildRailingRow(Mesh& output, MeshPool& pool);          // 16
void buildPlantRing(Mesh& output, MeshPool& pool);           // 17
void buildVillage(Mesh& output, MeshPool& pool);             // 18
void buildBarrel(Mesh& output, MeshPool& pool);              // 19
void buildStaircase(Mesh& output, MeshPool& pool);           // 20
void buildPlantRow(Mesh& output, MeshPool& pool);            // 21
void buildTallColumnShort(Mesh& output, MeshPool& pool);     // 22
void buildArcade(Mesh& output, MeshPool& pool);              // 23
void buildCityBlock(Mesh& output, MeshPool& pool);           // 24
void buildCityBlockPosts(Mesh& output, MeshPool& pool);      // 25
void buildTerrainBasinHigh(Mesh& output, MeshPool& pool);    // 26
void buildSlab(Mesh& output, MeshPool& pool);                // 27
void buildRimmedDisc(Mesh& output, MeshPool& pool);          // 28
void buildRailing(Mesh& output, MeshPool& pool);             // 29
void buildFigure(Mesh& output, MeshPool& pool);              // 30
void buildDoubleCube(Mesh& output, MeshPool& pool);          // 31
void buildTallColumnLong(Mesh& output, MeshPool& pool);      // 32
void buildRocks(Mesh& output, MeshPool& pool);               // 33
void buildValleyTerrain(Mesh& output, MeshPool& pool);       // 34
void buildColumn(Mesh& output, MeshPool& pool);              // 35
void buildShardsDense(Mesh& output, MeshPool& pool);         // 36
void buildShardsWide(Mesh& output, MeshPool& pool);          // 37
void buildLongSlab(Mesh& output, MeshPool& pool);            // 38

// Shared parts, exposed for the tests that measure them. Builders that take an emptied mesh
// say "into"; the others append to target, using scratch for their parts.
// Pedestal into part: 1 wide, 2 high, standing on the origin; unwelded.
Mesh& buildPedestal(Mesh& part);
// Stepped plinth of `levels` faces boxes without bottom, each `inset` smaller on every side than
// the one below; returns the plinth height (levels * levelHeight).
float appendSteppedPlinth(Mesh& target, Mesh& scratch, int32_t levels, float levelHeight,
                          float inset, float width, float depth);
// Railing of railingBalusterCount(length, width) balusters between pedestals.
Mesh& appendRailing(Mesh& target, Mesh& scratch, float length, float height, float width,
                    float balusterD, float balusterE, bool endPedestal);
int32_t railingBalusterCount(float length, float width);

// A village house of about ha x hb x hc built in scratch and appended to target, with its
// random size and roof from rng; a house left out (one in five) takes a single draw.
void appendHouse(Mesh& target, Mesh& scratch, Rng& rng, float ha, float hb, float hc);

// Arcade of bays along z; exposed counts for the tests.
struct ArcadeShape {
    int32_t narrowingSteps;  // D
    int32_t flaringSteps;
    int32_t bays;
};
ArcadeShape arcadeShape(float w, float ht, float e, float wn, float wp, float Z, float k,
                        int32_t steps);
