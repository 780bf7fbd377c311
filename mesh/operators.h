// Box-modelling operators: extrude and move faces, refine by subdivision, split shared vertices
// for hard edges, roughen positions, project texture coordinates. All work on quads, in place.
#pragma once

#include <cstdint>

#include "core/math.h"
#include "core/random.h"
#include "mesh/mesh.h"

// New face on top of face k (same slot k..k+3) plus four zero-area side faces; move it with
// transformQuad to pull the walls out.
Mesh& extrudeQuad(Mesh& mesh, int32_t firstIndex);
// Average of the four corner positions.
Vec3 quadCentre(const Mesh& mesh, int32_t firstIndex);
// The face's corners through T(m) A T(-m), m its centre: A applied about the face's centre.
Mesh& transformQuad(Mesh& mesh, int32_t firstIndex, const Mat4& a);
// Every index gets its own vertex (vertex count = index count, faces shade flat).
Mesh& unweldVertices(Mesh& mesh);

// Inputs of subdivide: at most this many output vertices (F + V + E) and distinct edges.
constexpr int32_t kSubdivideMaxVertices = 5000;
constexpr int32_t kSubdivideMaxEdges = 2500;

// One refinement step with Catmull-Clark-style weights, four faces per face; positions only
// (normals, tangents and texture coordinates of the result are zero). Output vertices: face
// points, then vertex points, then edge points in order of first appearance.
Mesh& subdivide(Mesh& mesh);
// Adds amount * r to x, y and z of every vertex, r = 2 * draw / 32767 - 1, vertex by vertex.
Mesh& displaceRandomly(Mesh& mesh, Rng& rng, float amount);
// Texture coordinates projected along the dominant normal axis (ties go to x, then y); needs
// normals.
Mesh& boxMapTexCoords(Mesh& mesh, float scale);
