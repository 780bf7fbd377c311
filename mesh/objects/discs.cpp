// Discs and the barrel: single sweeps of plain functions.
#include "mesh/objects/build_kit.h"
#include "mesh/objects/objects.h"

using namespace kit;

namespace {

Vec3 originPath(float, const void*) { return {0.0f, 0.0f, 0.0f}; }
float groundRadius(float t, const void*) { return 512.0f * t * t * t; }
float poolRadius(float t, const void*) { return lerpf(0.015625f, 8.0f, t); }
// The rim climbs over the first eighth of the sweep, then the disc stays flat.
Vec3 rimPath(float t, const void*) { return {0.0f, linstep(0.0f, 0.125f, t), 0.0f}; }
float rimRadius(float t, const void*) { return 1.0f - t; }

}  // namespace

// Rings crowd towards the centre, where the camera is; texture coordinates are world x, -z.
// Drawn unlit, so normals and tangents stay zero.
void buildGroundDisc(Mesh& output, MeshPool&) {
    sweep(output, originPath, groundRadius, 192, 256);
    mapVertices(output, [](Vertex v) {
        v.texCoord = Vec2{v.position.x, -v.position.z};
        return v;
    });
}

void buildPoolDisc(Mesh& output, MeshPool&) { sweep(output, originPath, poolRadius, 36, 8); }

void buildBarrel(Mesh& output, MeshPool&) {
    sweepShape(output, barrelShape(), 20, 3);
    scaleMesh(output, 440.0f, 0.25f, 440.0f);
    finishBoxMapped(output, 0.08f);
}

void buildRimmedDisc(Mesh& output, MeshPool&) {
    sweep(output, rimPath, rimRadius, 48, 6);
    mapVertices(output, [](Vertex v) {
        v.texCoord = Vec2{(v.position.x + 1.0f) * 0.5f, (v.position.z + 1.0f) * 0.5f};
        v.position.x *= 3.8f;
        v.position.y *= 0.05f;
        v.position.z *= 3.8f;
        return v;
    });
    finish(output);
}
