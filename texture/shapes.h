// Shape functions shared by the texture recipes: bevels, banded noise, grain, stone domes, the
// domain-warped stone colours, the stone surface record and the signed-distance glyphs and
// star of the emblem texture. Pure functions of their arguments, safe on the texture workers.
#pragma once

#include <cstdint>

#include "core/math.h"
#include "texture/noise.h"

// The channels a 12-channel recipe writes (normals are derived later from the height).
struct SurfaceRecord {
    Vec3 albedo;
    float alpha;
    Vec3 specular;
    float roughness;
    float height;
};

// 0 in the middle of every unit tile, rising to exactly 1 where |2 fract - 1| >= 1/1.1 in
// either component.
float tileBevel(Vec2 p);

// Noise in horizontal bands of unit width in x, with a ridge at each band's upper edge.
float bandNoise(float x, Vec2 p);

// Coarse noise plus two thresholds of a cell pattern whose cells are shifted by a finer one.
float cellGrain(Vec2 p, float cellScale, float subCellFactor, float jitterShift);

// Rounded top of a stone brick: 0.15 at the brick centre, falling towards its sides.
float stoneDome(Vec2 p, const BrickResult& brick);

// Domain-warped stone colours: dark red-brown veined stone and pale blue-grey marble.
Vec3 warpColourDark(Vec2 p);
Vec3 warpColourLight(Vec2 p);

// Stone of either colour blended towards a copper-like metal by mix.
SurfaceRecord stoneSurface(Vec2 p, float height, float random, bool light, float mix);

// Signed distances (negative inside) of the emblem's glyph, its pair per ring cell, the
// ornamental grid across the ring and the eight-pointed star.
float glyphShape(Vec2 p);
float glyphPair(Vec2 p);
float glyphGrid(Vec2 p);
float starEmblem(Vec2 p);
