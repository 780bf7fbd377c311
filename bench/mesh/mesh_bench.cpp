// Finishing and refinement costs at the sizes builders reach: a 250 x 250 terrain grid (63001
// vertices, 62500 faces) and a box refined by subdivision.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "mesh/generators.h"
#include "mesh/mesh.h"
#include "mesh/operators.h"

namespace {

// Times normals, tangents, subdivision and vertex compaction on meshes prepared before the loop.
// Benchmarks that change the shape of their input keep an untouched base mesh and refill a work
// mesh from it with the timer paused, so each pass starts from the same data. The last benchmark
// also checks its hand-written compaction against compactVertices. The capacity leaves room for
// the largest grid: 251 * 251 = 63001 vertices and 62500 * 4 = 250000 quad corners.
constexpr int32_t kCapacity = 262144;

// Heights stay within -0.4 to 0.4, the sum of the two amplitudes. The unnamed pointer is there
// only to fit the callback signature of appendHeightGrid.
float terrain(float x, float z, const void*) {
    return 0.3f * std::sin(3.1f * x) * std::cos(2.3f * z) + 0.1f * std::sin(11.0f * x + 7.0f * z);
}

// Ties the mesh's storage to a scope: allocated once before the timed loop and released when the
// benchmark returns.
struct Scratch {
    Mesh mesh;
    Scratch() { createMesh(mesh, kCapacity, kCapacity); }
    ~Scratch() { destroyMesh(mesh); }
};

void buildGrid(Mesh& m) {
    clearMesh(m);
    appendHeightGrid(m, terrain, -1, -1, 1, 1, 250, 250);
}

// Replaces the contents of the target, which must have room for them. The compaction flag is
// carried over by hand so that the copy starts in the same state as its source.
void copyMesh(Mesh& to, const Mesh& from) {
    clearMesh(to);
    appendMesh(to, from);
    to.needsCompaction = from.needsCompaction;
}

void BM_ComputeNormalsGrid250(benchmark::State& state) {
    Scratch s;
    buildGrid(s.mesh);
    for (auto _ : state) {
        computeNormals(s.mesh);
        benchmark::DoNotOptimize(s.mesh.vertices.items[0].normal);
    }
    state.counters["vertices"] = s.mesh.vertices.count;
    state.counters["faces"] = faceCount(s.mesh);
}
BENCHMARK(BM_ComputeNormalsGrid250)->Unit(benchmark::kMillisecond);

void BM_ComputeTangentsGrid250(benchmark::State& state) {
    Scratch s;
    buildGrid(s.mesh);
    // Done before the loop so that the tangent pass has finished normals and their cost is not
    // timed.
    computeNormals(s.mesh);
    for (auto _ : state) {
        computeTangents(s.mesh);
        benchmark::DoNotOptimize(s.mesh.vertices.items[0].tangent);
    }
    state.counters["vertices"] = s.mesh.vertices.count;
}
BENCHMARK(BM_ComputeTangentsGrid250)->Unit(benchmark::kMillisecond);

// One step on a box already refined state.range(0) times (the heaviest builders go to 3).
void BM_SubdivideBox(benchmark::State& state) {
    Scratch base, work;
    appendBox(base.mesh, 63);
    for (int64_t i = 0; i < state.range(0); ++i) subdivide(base.mesh);
    for (auto _ : state) {
        state.PauseTiming();
        // subdivide works in place, so without a fresh copy each pass would refine the result of
        // the one before and grow the mesh.
        copyMesh(work.mesh, base.mesh);
        state.ResumeTiming();
        subdivide(work.mesh);
        benchmark::DoNotOptimize(work.mesh.vertices.items[0].position);
    }
    state.counters["in_faces"] = faceCount(base.mesh);
    state.counters["out_vertices"] = work.mesh.vertices.count;
}
BENCHMARK(BM_SubdivideBox)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);

// The grid with every face below y = -0.5 removed: how a terrain strip is trimmed.
void trimmedGrid(Mesh& m) {
    clearMesh(m);
    m.needsCompaction = false;
    // A sloping plane with heights from -1.6 to 1.6, so the cut removes only part of the grid:
    // along z = 0 it falls near x = -0.42.
    appendHeightGrid(m, [](float x, float z, const void*) { return 1.2f * x + 0.4f * z; }, -1,
                     -1, 1, 1, 250, 250);
    removeQuadsBelow(m);
}

void BM_CompactVerticesGrid250(benchmark::State& state) {
    Scratch base, work;
    trimmedGrid(base.mesh);
    for (auto _ : state) {
        state.PauseTiming();
        copyMesh(work.mesh, base.mesh);
        state.ResumeTiming();
        compactVertices(work.mesh);
        benchmark::DoNotOptimize(work.mesh.vertices.items[0].position);
    }
    state.counters["in_vertices"] = base.mesh.vertices.count;
    state.counters["out_vertices"] = work.mesh.vertices.count;
}
BENCHMARK(BM_CompactVerticesGrid250)->Unit(benchmark::kMillisecond);

// The same compaction rewriting the index list once per moved vertex, for comparison with the
// single remapping pass compactVertices makes.
void compactRewritingPerMove(Mesh& mesh) {
    int32_t n = mesh.vertices.count;
    int32_t* map = static_cast<int32_t*>(std::malloc(sizeof(int32_t) * n));
    for (int32_t i = 0; i < n; ++i) map[i] = -1;
    // The map serves only as a used flag: -1 marks a vertex that no index refers to.
    for (int32_t k = 0; k < mesh.indices.count; ++k) map[mesh.indices.items[k]] = mesh.indices.items[k];
    // Fills each hole with the last used vertex. With 5 vertices of which 0, 2 and 4 are used,
    // hole 1 takes vertex 4 and n becomes 4; hole 3 is then the last entry, so n drops to 3 and
    // nothing moves.
    for (int32_t j = 0; j < n; ++j) {
        if (map[j] != -1) continue;
        while (j < n - 1 && map[n - 1] == -1) --n;
        --n;
        // When j equals n the hole was itself the last entry, and shrinking the count has already
        // removed it.
        if (j < n) {
            for (int32_t k = 0; k < mesh.indices.count; ++k)
                if (mesh.indices.items[k] == n) mesh.indices.items[k] = j;
            mesh.vertices.items[j] = mesh.vertices.items[n];
        }
    }
    mesh.vertices.count = n;
    mesh.needsCompaction = false;
    std::free(map);
}

void BM_CompactVerticesGrid250RewritePerMove(benchmark::State& state) {
    Scratch base, work, check;
    trimmedGrid(base.mesh);
    copyMesh(check.mesh, base.mesh);
    // The reference result, made once and untimed, from the same input.
    compactVertices(check.mesh);
    for (auto _ : state) {
        state.PauseTiming();
        copyMesh(work.mesh, base.mesh);
        state.ResumeTiming();
        compactRewritingPerMove(work.mesh);
        benchmark::DoNotOptimize(work.mesh.vertices.items[0].position);
    }
    // Both ways must give the same mesh.
    bool same = work.mesh.vertices.count == check.mesh.vertices.count &&
                std::memcmp(work.mesh.indices.items, check.mesh.indices.items,
                            sizeof(int32_t) * work.mesh.indices.count) == 0 &&
                std::memcmp(work.mesh.vertices.items, check.mesh.vertices.items,
                            sizeof(Vertex) * work.mesh.vertices.count) == 0;
    if (!same) state.SkipWithError("per-move rewrite differs from compactVertices");
}
// The pass count is fixed at three because the cost grows with moved vertices times indices.
BENCHMARK(BM_CompactVerticesGrid250RewritePerMove)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
