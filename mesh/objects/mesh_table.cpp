/*
 * Maps a slot number to the builder that makes its mesh and to the vertex format the result is
 * packed into. The rows are constant data, and looking one up runs no builder; the caller invokes
 * the builder from the row it gets back. Attribute count and stride are derived from the layout in
 * each row, so the three cannot disagree.
 */
#include "mesh/objects/objects.h"

namespace {

// Short names keep the rows narrow, and ROW compares against kFull to choose the sizes.
constexpr VertexLayout kFull = VertexLayout::Full;
constexpr VertexLayout kCompact = VertexLayout::Compact;

// Full: position, normal, tangent, texCoord (48 bytes); compact drops the tangent (32 bytes).
#define ROW(builder, layout, name) \
    {builder, layout, layout == kFull ? 4 : 3, layout == kFull ? 48 : 32, name}

// Position in the list is the slot number, so the order must match MeshId: buildBarrel stands at
// index 19, the value of MeshId::Barrel. Inserting or swapping rows without changing the enum
// gives slots the wrong mesh. The array size rejects a surplus row at compile time, but a missing
// one would only leave a zeroed row at the end. Compact suits meshes that need no tangents, such
// as the ground disc, whose builder never computes them; it saves 16 bytes a vertex.
const MeshTableRow kMeshTable[kMeshSlotCount] = {
    ROW(buildGroundDisc, kCompact, "ground disc of radius 512"),
    ROW(buildVesselBody, kFull, "elongated body from three height-field strips"),
    ROW(buildDetailPartsA, kFull, "detail parts, set A"),
    ROW(buildDetailPartsB, kFull, "detail parts, set B"),
    ROW(buildCylindersAndArm, kCompact, "two cylinders and an extruded box part"),
    ROW(buildRoundedBody, kFull, "rounded box-modelled body with sphere, capsules and caps"),
    ROW(buildTubes, kCompact, "four thin tubes along fixed paths"),
    ROW(buildTurnedParts, kFull, "three copies of a small turned part"),
    ROW(buildPoolDisc, kCompact, "flat disc of radius 8"),
    ROW(buildStackedPedestal, kFull, "stacked pedestal"),
    ROW(buildSteppedPlatform, kFull, "circular stepped platform ringed by 26 posts"),
    ROW(buildTurnedVessels, kFull, "two turned vessels"),
    ROW(buildTerrainBasinLow, kFull, "terrain 1500 x 1500, sign -1"),
    ROW(buildArmedObject, kFull, "small extruded object with two mirrored arms"),
    ROW(buildBuilding, kFull, "building: stepped plinths, walls and a gabled roof"),
    ROW(buildPostRectangle, kFull, "posts around a rectangle"),
    ROW(buildRailingRow, kFull, "four railing sections in a row"),
    ROW(buildPlantRing, kFull, "ring of 23 branched plants"),
    ROW(buildVillage, kFull, "village of small houses in 20 clusters"),
    ROW(buildBarrel, kFull, "barrel shape 440 x 0.25 x 440"),
    ROW(buildStaircase, kFull, "staircase of 150 steps with walls and pedestals"),
    ROW(buildPlantRow, kFull, "row of branched plants and two large plants"),
    ROW(buildTallColumnShort, kFull, "tall column with head, arms and finial, 100"),
    ROW(buildArcade, kFull, "ruined arcade in two tiers"),
    ROW(buildCityBlock, kFull, "city block: walls, tower, beams, roofs, window ledges"),
    ROW(buildCityBlockPosts, kFull, "post arrays of the city block"),
    ROW(buildTerrainBasinHigh, kFull, "terrain 1500 x 1500, sign +1"),
    ROW(buildSlab, kFull, "thin slab 21 x 0.06 x 33"),
    ROW(buildRimmedDisc, kFull, "flat disc with a sloped rim"),
    ROW(buildRailing, kFull, "one railing section"),
    ROW(buildFigure, kFull, "figure of tapered segments from a distance function"),
    ROW(buildDoubleCube, kFull, "small subdivided double cube"),
    ROW(buildTallColumnLong, kFull, "tall column with head, arms and finial, 180"),
    ROW(buildRocks, kFull, "ten noisy subdivided blocks in a row"),
    ROW(buildValleyTerrain, kFull, "terrain 1000 x 200 x 1000"),
    ROW(buildColumn, kFull, "column with base and capital"),
    ROW(buildShardsDense, kFull, "100 scattered shard clusters, spread 2"),
    ROW(buildShardsWide, kFull, "50 scattered shard clusters, spread 4"),
    ROW(buildLongSlab, kFull, "long noisy slab 10 x 1 x 200"),
};

#undef ROW

}  // namespace

// The slot is used directly as the index, so a MeshId has to be cast to int32_t first. The
// reference points into static storage and stays valid for the whole run.
const MeshTableRow& meshTableRow(int32_t slot) { return kMeshTable[slot]; }
