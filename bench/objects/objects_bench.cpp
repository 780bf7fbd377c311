// Building the 39 mesh slots as the loader does: builder, bounds, compaction and packing into
// the row's layout with the quads split into triangles (buildPackedMesh). One benchmark per
// slot with its vertex and triangle counts, and all 39 in one go.
#include <benchmark/benchmark.h>

#include "mesh/objects/objects.h"

namespace {

MeshPool& pool() {
    static MeshPool* p = [] {
        MeshPool* m = new MeshPool;
        createMeshPool(*m);
        return m;
    }();
    return *p;
}

void BM_BuildSlot(benchmark::State& state) {
    const int32_t slot = int32_t(state.range(0));
    const MeshTableRow& row = meshTableRow(slot);
    int32_t vertices = 0, triangles = 0;
    for (auto _ : state) {
        PackedMesh packed = buildPackedMesh(row.builder, pool(), row.layout);
        vertices = packed.vertexCount;
        triangles = packed.elementCount / 3;
        benchmark::DoNotOptimize(packed.vertices);
        destroyPackedMesh(packed);
    }
    state.counters["vertices"] = vertices;
    state.counters["quads"] = triangles / 2;
    state.counters["scratch"] = pool().taken;
    state.SetLabel(row.name);
}
BENCHMARK(BM_BuildSlot)->DenseRange(0, kMeshSlotCount - 1)->Unit(benchmark::kMillisecond);

void BM_BuildAllSlots(benchmark::State& state) {
    int64_t vertices = 0, triangles = 0;
    for (auto _ : state) {
        vertices = triangles = 0;
        for (int32_t slot = 0; slot < kMeshSlotCount; ++slot) {
            const MeshTableRow& row = meshTableRow(slot);
            PackedMesh packed = buildPackedMesh(row.builder, pool(), row.layout);
            vertices += packed.vertexCount;
            triangles += packed.elementCount / 3;
            destroyPackedMesh(packed);
        }
    }
    state.counters["vertices"] = double(vertices);
    state.counters["quads"] = double(triangles / 2);
}
BENCHMARK(BM_BuildAllSlots)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
