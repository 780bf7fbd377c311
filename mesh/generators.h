// Raw quad geometry for builders to shape: swept surfaces (turned objects, spheres, cylinders,
// discs, tubes), the unit cube in two variants and height-field grids. Positions and texture
// coordinates only; normals and tangents stay zero. Quads wind so computeNormals points out.
#pragma once

#include <cstdint>

#include "core/math.h"
#include "mesh/mesh.h"
#include "mesh/spline.h"

// Both functions get the shape's context pointer, so a path can read a caller's spline.
using SweepPathFunction = Vec3 (*)(float t, const void* context);
using SweepRadiusFunction = float (*)(float t, const void* context);

struct SweepShape {
    SweepPathFunction pathFunction = nullptr;      // absent: (0, profile(t)[0], 0)
    SweepRadiusFunction radiusFunction = nullptr;  // absent: profile(t)[1] + 0.000001
    const Spline* profile = nullptr;               // two values per key; for what is absent
    const void* context = nullptr;                 // handed to both functions
};

// Radius 1 along (0, t, 0).
SweepShape cylinderShape();
// Unit sphere around the origin, poles at y = -1 and +1.
SweepShape sphereShape();
// Flat bottom disc at y = -0.5, side bulging from 0.8 to 1.0, flat top disc at y = 0.5.
SweepShape barrelShape();

// Sweep into an empty mesh (indices count from 0). segments < 0 asks for -segments flat facets.
// Smooth: (rings + 1)(segments + 1) vertices, rings * segments quads; faceted with n facets:
// (rings + 1)(2n + 1) vertices and rings * 2n quads (every second column a 0.0001-wide sliver).
Mesh& buildSweep(Mesh& mesh, const SweepShape& shape, int32_t segments, int32_t rings);

// Unit cube [0,1]^3. Face bits: 0 x=0, 1 x=1, 2 y=0, 3 y=1, 4 z=0, 5 z=1 (63 selects all).
constexpr int32_t kBoxAllFaces = 63;

// Eight shared corners and one quad per selected face, indices offset by the previous count.
Mesh& appendBox(Mesh& mesh, int32_t faceMask);
// Into an empty mesh: four own vertices per selected face (hard edges), indices from 0.
Mesh& buildBoxFaces(Mesh& mesh, int32_t faceMask);

using HeightFunction = float (*)(float x, float z, const void* context);

// (nx + 1)(nz + 1) vertices at (x, h(x, z), z), rows along +z, columns along +x, texCoord
// (j / nx, 1 - i / nz); nx * nz quads facing +y on flat ground.
Mesh& appendHeightGrid(Mesh& mesh, HeightFunction h, float x0, float z0, float x1, float z1,
                       int32_t nx, int32_t nz, const void* context = nullptr);
