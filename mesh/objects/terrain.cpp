// Terrains from height functions over the unit square: the basin with its raised rim (two
// variants) and the valley landscape.
#include <cmath>

#include "mesh/objects/build_kit.h"
#include "mesh/objects/objects.h"
#include "texture/noise.h"

using namespace kit;

namespace {

float distance2(Vec2 a, Vec2 b) { return length(a - b); }

float basinHeight(float x, float z, const void* context) {
    // The context must point to a float. buildBasin passes 1 or -1, which raises or lowers the
    // outer land.
    const float sigma = *static_cast<const float*>(context);
    const Vec2 P = {x, z};
    const float d0 = distance2(P, Vec2{0.5f, 0.5f});
    const float A = cellFbm(P, 4.0f, 4, 2.857143f, -0.5f);
    const float B = cellFbm(P, 20.0f, 4, 2.2222223f, -0.5f);
    const CellResult cn = cellNoise(P * 10.0f, 3.0f, 1.0f, 2.5f);
    // Cell noise added to the distance makes the ring edges ragged instead of circular.
    const float r = d0 + 0.08f * cn.f3;
    const float f = d0 + 0.03f * cn.f1;
    // Reversed edges make a smoothstep fall with distance. Together with the next line this keeps
    // the B detail to a ring between about 0.1 and 0.15.
    float q = 1.5f * B * smoothstep(0.15f, 0.13f, f);
    q = q * smoothstep(0.1f, 0.13f, r);
    q = 0.19f * (smoothstep(0.13f, 0.07f, f) + q);
    q = q + 0.75f * sigma * A * smoothstep(0.35f, 0.44f, r);
    // Blends to a level spot of height 0.25 within 0.05 of its centre.
    const float p = lerpf(q, 0.25f, smoothstep(0.08f, 0.05f, distance2(P, Vec2{0.5f, 0.51f})));
    // Going outwards, the terms step down by 0.07, 0.2 and 0.3 in total near 0.38, 0.41 and 0.45,
    // then climb back to 0.1 below by 0.55.
    return p + 0.2f * smoothstep(0.45f, 0.55f, r) - 0.1f * smoothstep(0.43f, 0.45f, r) -
           0.13f * smoothstep(0.38f, 0.41f, r) - 0.07f * smoothstep(0.37f, 0.38f, r);
}

void buildBasin(Mesh& output, float sigma) {
    appendHeightGrid(output, basinHeight, 0.0f, 0.0f, 1.0f, 1.0f, 200, 200, &sigma);
    scaleMesh(output, 1500.0f, 250.0f, 1500.0f);
    mapVertices(output, [](Vertex v) {
        v.texCoord = v.texCoord * 80.0f;
        return v;
    });
    finish(output);
}

// The smoothstep carves a winding valley along x = 0.5 - n/2.
float valleyHeight(float x, float z, const void*) {
    // The same noise gives the height and the valley's course: n = 0.2 puts the valley line at x =
    // 0.4. Within 0.03 of it 8 percent of the height remains.
    const float n = cellFbm(Vec2{x, z}, 4.0f, 4, 2.5f, -0.5f);
    return n * lerpf(0.08f, 1.0f, smoothstep(0.03f, 0.1f, std::fabs(x + n / 2.0f - 0.5f)));
}

}  // namespace

void buildTerrainBasinLow(Mesh& output, MeshPool&) { buildBasin(output, -1.0f); }
void buildTerrainBasinHigh(Mesh& output, MeshPool&) { buildBasin(output, 1.0f); }

void buildValleyTerrain(Mesh& output, MeshPool&) {
    appendHeightGrid(output, valleyHeight, 0.2f, 0.2f, 0.8f, 0.8f, 250, 250);
    scaleMesh(output, 1000.0f, 200.0f, 1000.0f);
    translateMesh(output, -400.0f, 0.0f, -350.0f);
    mapVertices(output, [](Vertex v) {
        v.texCoord = v.texCoord * 40.0f;
        return v;
    });
    finish(output);
}
